#include "core/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CReplacingFile::CReplacingFile(std::string path) : m_path(std::move(path)) {}

CReplacingFile::~CReplacingFile()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
    if (!m_done && !m_temp.empty()) {
        unlink(m_temp.c_str());
    }
}

bool CReplacingFile::Fail()
{
    m_error = errno;
    return false;
}

bool CReplacingFile::Open()
{
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".part-%08x%08x", random(), random());
        const std::string temp = m_path + suffix;
        m_fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temp = temp;
            return true;
        }
        if (errno != EEXIST) {
            return Fail();
        }
    }
    return Fail();
}

std::string CReplacingFile::WriterPath() const
{
    const std::string own = "/proc/self/fd/" + std::to_string(m_fd);
    return access(own.c_str(), F_OK) == 0 ? own : m_temp;
}

bool CReplacingFile::Write(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail();
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CReplacingFile::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return Fail();
    }
    struct stat replaced {};
    if (lstat(m_path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        fchmod(m_fd, replaced.st_mode & 07777);
    }
    // A failed flush is the one to tell, even when the close after it succeeds.
    bool stored = fsync(m_fd) == 0 || Fail();
    if (close(m_fd) != 0 && stored) {
        stored = Fail();
    }
    m_fd = -1;
    if (!stored) {
        return false;
    }
    if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        return Fail();
    }
    m_done = true;
    return true;
}
