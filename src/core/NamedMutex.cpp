#include "core/NamedMutex.h"

#include "core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <chrono>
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

int CNamedMutex::TryLock(const std::string& path, bool& held, std::string& failure)
{
    held = false;
    // CLOEXEC: a program started by the owner must not keep the lock alive after the owner has gone.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        failure = "Cannot open the lock '" + path + "': " + std::strerror(errno);
        return -1;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        held = errno == EWOULDBLOCK;
        if (!held) {
            failure = "Cannot lock '" + path + "': " + std::strerror(errno);
        }
        close(fd);
        return -1;
    }
    return fd;
}

bool CNamedMutex::Create(const std::string& name)
{
    if (m_fd.load() >= 0) {
        return true;
    }
    m_alreadyExists = false;
    m_failure.clear();
    const std::string path = GetLockPath(name);
    if (path.empty()) {
        m_failure = "No private folder for locks";
        return false;
    }
    const int fd = TryLock(path, m_alreadyExists, m_failure);
    if (fd < 0) {
        if (!m_alreadyExists) {
            WriteLogLevel(ZEM_LOG_SITE("CNamedMutex::Create"), 1, "ERROR - %s\r\n", m_failure.c_str());
        }
        return false;
    }
    m_fd = fd;
    return true;
}

void CNamedMutex::TakeWhenFree(const std::string& name)
{
    StopWaiting();
    if (m_fd.load() >= 0) {
        return;
    }
    const std::string path = GetLockPath(name);
    if (path.empty()) {
        return;
    }
    {
        std::lock_guard guard(m_waitLock);
        m_stopWaiting = false;
    }
    m_waiter = std::thread([this, path] {
        std::unique_lock guard(m_waitLock);
        while (!m_stopWaiting) {
            bool held = false;
            std::string failure;
            const int fd = TryLock(path, held, failure);
            if (fd >= 0) {
                m_fd = fd;
                WriteLog(ZEM_LOG_SITE("CNamedMutex::TakeWhenFree"), "INFO - The lock '%s' is taken.\r\n", path.c_str());
                return;
            }
            if (!held) {
                WriteLogLevel(ZEM_LOG_SITE("CNamedMutex::TakeWhenFree"), 1, "ERROR - %s\r\n", failure.c_str());
                return;
            }
            m_waitWake.wait_for(guard, std::chrono::milliseconds(100), [this] { return m_stopWaiting; });
        }
    });
}

void CNamedMutex::StopWaiting()
{
    {
        std::lock_guard guard(m_waitLock);
        m_stopWaiting = true;
    }
    m_waitWake.notify_all();
    if (m_waiter.joinable()) {
        m_waiter.join();
    }
}

void CNamedMutex::Release()
{
    StopWaiting();
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        close(fd);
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
