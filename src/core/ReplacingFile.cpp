#include "core/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<CReplacingFile::BeforeRenameHook> g_beforeRename{nullptr};

// The longest name the folder's file system takes, in bytes.
size_t ReplacingNameLimit(int folderFd)
{
    const long limit = ::fpathconf(folderFd, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The final name with the suffix, the name cut short (never inside a UTF-8 character) so the whole fits the limit.
std::string ReplacingTempName(const std::string& name, const std::string& suffix, size_t limit)
{
    size_t keep = name.size();
    if (keep + suffix.size() > limit) {
        keep = limit > suffix.size() ? limit - suffix.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    return name.substr(0, keep) + suffix;
}

// True when the name holds a regular file of this user's: only then are its permissions taken over.
bool ReplacingOwnFile(int folderFd, const std::string& name, struct stat& info)
{
    return ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid();
}

}  // namespace

CReplacingFile::CReplacingFile(std::string path, Access access) : m_path(std::move(path)), m_access(access) {}

CReplacingFile::~CReplacingFile()
{
    Discard();
}

void CReplacingFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlinkat(m_folderFd, m_temp.c_str(), 0);
        m_temp.clear();
    }
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
}

bool CReplacingFile::Fail(int error)
{
    // The first failure is the one to tell: later steps fail only because of it.
    if (m_error == 0) {
        m_error = error;
    }
    Discard();
    return false;
}

bool CReplacingFile::Open()
{
    if (m_fd >= 0) {
        return true;
    }
    if (m_error != 0) {
        return false;
    }
    const std::filesystem::path path(m_path);
    m_name = path.filename().string();
    if (m_name.empty()) {
        return Fail(m_path.empty() ? ENOENT : EISDIR);
    }
    // The folder's own path is the caller's choice and may pass through links; the name in it never does.
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    m_folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        return Fail(errno);
    }
    struct stat replaced {};
    // A file kept from others is not opened to them through its replacement while that is written.
    const mode_t mode = m_access == Access::OwnerProgram ? 0700
                        : m_access == Access::OwnerOnly || ReplacingOwnFile(m_folderFd, m_name, replaced) ? 0600
                                                                                                           : 0666;
    const size_t limit = ReplacingNameLimit(m_folderFd);
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), ".%08x.tmp", static_cast<unsigned>(random()));
        const std::string temp = ReplacingTempName(m_name, suffix, limit);
        m_fd = ::openat(m_folderFd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_temp = temp;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return Fail(errno);
}

std::string CReplacingFile::WriterPath() const
{
    if (m_fd < 0) {
        return {};
    }
    const std::string own = "/proc/self/fd/" + std::to_string(m_fd);
    if (::access(own.c_str(), F_OK) == 0) {
        return own;
    }
    const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
    return (folder / m_temp).string();
}

bool CReplacingFile::Write(std::string_view bytes)
{
    if (m_fd < 0) {
        return Fail(EBADF);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool CReplacingFile::Commit()
{
    return Finish(true);
}

bool CReplacingFile::CommitIfAbsent()
{
    return Finish(false);
}

bool CReplacingFile::Finish(bool replace)
{
    if (m_fd < 0) {
        return Fail(EBADF);
    }
    struct stat replaced {};
    if (m_access == Access::Kept && ReplacingOwnFile(m_folderFd, m_name, replaced) &&
        ::fchmod(m_fd, replaced.st_mode & 0777) != 0) {
        return Fail(errno);
    }
    if (m_access == Access::OwnerProgram && ::fchmod(m_fd, 0700) != 0) {
        return Fail(errno);
    }
    // A failed flush is the one to tell, even when the close after it succeeds.
    if (::fsync(m_fd) != 0) {
        return Fail(errno);
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) {
        return Fail(errno);
    }
    if (const BeforeRenameHook hook = g_beforeRename.load()) {
        hook((std::filesystem::path(m_path).parent_path() / m_temp).string());
    }
    if (replace) {
        if (::renameat(m_folderFd, m_temp.c_str(), m_folderFd, m_name.c_str()) != 0) {
            return Fail(errno);
        }
        m_temp.clear();
    } else if (::linkat(m_folderFd, m_temp.c_str(), m_folderFd, m_name.c_str(), 0) != 0) {
        return Fail(errno);
    }
    // Makes the new name itself durable. The file is in place whatever this answers.
    ::fsync(m_folderFd);
    Discard();
    return true;
}

bool CReplacingFile::Replace(const std::string& path, std::string_view bytes, Access access, int* error)
{
    CReplacingFile file(path, access);
    const bool written = file.Open() && file.Write(bytes) && file.Commit();
    if (error != nullptr) {
        *error = file.GetError();
    }
    return written;
}

void CReplacingFile::SetBeforeRenameHook(BeforeRenameHook hook)
{
    g_beforeRename.store(hook);
}
