#include "core/NamedMutex.h"

#include "core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that exists (or was made) with mode 0700, is no symbolic link and belongs to this user.
bool NamedMutexPrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

CNamedMutex::~CNamedMutex()
{
    Release();
}

std::string CNamedMutex::GetLockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == geteuid()) {
        const std::string folder = std::string(runtime) + "/zem";
        if (NamedMutexPrivateFolder(folder)) {
            return folder;
        }
    }
    const std::string folder = "/tmp/zem-" + std::to_string(geteuid());
    if (NamedMutexPrivateFolder(folder)) {
        return folder;
    }
    // Another user may have made that name first (or given it other rights): a folder in the home of this
    // user serves instead, so that nobody else decides whether a lock is held.
    const char* homeVariable = std::getenv("HOME");
    const passwd* account = homeVariable != nullptr && homeVariable[0] == '/' ? nullptr : getpwuid(geteuid());
    const std::string home = homeVariable != nullptr && homeVariable[0] == '/' ? homeVariable
                             : account != nullptr && account->pw_dir != nullptr ? account->pw_dir
                                                                                : std::string();
    const std::string fallback = home.empty() || home[0] != '/' ? std::string() : home + "/.zem-locks";
    WriteLogLevel(ZEM_LOG_SITE("CNamedMutex::GetLockFolder"), 1,
                  "ERROR - '%s' is not a private folder of this user; locks go to '%s'\r\n", folder.c_str(),
                  fallback.c_str());
    if (!fallback.empty() && NamedMutexPrivateFolder(fallback)) {
        return fallback;
    }
    WriteLogLevel(ZEM_LOG_SITE("CNamedMutex::GetLockFolder"), 1, "ERROR - No private folder for locks: %s\r\n",
                  fallback.c_str());
    return std::string();
}

std::string CNamedMutex::GetLockPath(const std::string& name)
{
    const std::string folder = GetLockFolder();
    if (folder.empty()) {
        return std::string();
    }
    std::string file = name;
    for (char& c : file) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    if (file.empty() || file == "." || file == "..") {
        file = "_" + file;
    }
    return folder + "/" + file + ".lock";
}

bool CNamedMutex::Create(const std::string& name)
{
    if (m_fd >= 0) {
        return true;
    }
    m_alreadyExists = false;
    const std::string path = GetLockPath(name);
    if (path.empty()) {
        return false;
    }
    // CLOEXEC: a program started by the owner must not keep the lock alive after the owner has gone.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        WriteLogLevel(ZEM_LOG_SITE("CNamedMutex::Create"), 1, "ERROR - Cannot open the lock '%s': %s\r\n",
                      path.c_str(), std::strerror(errno));
        return false;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        m_alreadyExists = errno == EWOULDBLOCK;
        if (!m_alreadyExists) {
            WriteLogLevel(ZEM_LOG_SITE("CNamedMutex::Create"), 1, "ERROR - Cannot lock '%s': %s\r\n", path.c_str(),
                          std::strerror(errno));
        }
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CNamedMutex::Release()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

bool CNamedMutex::IsHeld(const std::string& name)
{
    const std::string path = GetLockPath(name);
    if (path.empty()) {
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;  // never created: nobody holds it
    }
    int rc;
    while ((rc = flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}
