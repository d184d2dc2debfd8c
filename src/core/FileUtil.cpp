#include "core/FileUtil.h"

#include "core/Log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool FileIsSeparator(char c)
{
    return c == '/' || c == '\\';
}

size_t FileLastSeparator(std::string_view path)
{
    return path.find_last_of("/\\");
}

}  // namespace

std::string AppendPath(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (out.empty()) {
        out.append(name);
        return out;
    }
    bool folderEnds = FileIsSeparator(out.back());
    bool nameBegins = !name.empty() && FileIsSeparator(name.front());
    if (folderEnds && nameBegins) {
        name.remove_prefix(1);
    } else if (!folderEnds && !nameBegins) {
        out += '/';
    }
    out.append(name);
    return out;
}

std::string GetFolderOfPath(std::string_view path)
{
    size_t pos = FileLastSeparator(path);
    if (pos == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, pos + 1));
}

std::string WithoutTrailingSeparators(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    return folder;
}

std::string GetFileNameOfPath(std::string_view path)
{
    size_t pos = FileLastSeparator(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

int64_t GetFileLength(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return -1;
    }
    auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : int64_t(size);
}

bool FileIsDirectory(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool IsOwnFolder(const std::string& path, std::string* why)
{
    const auto refuse = [why](const char* text) {
        if (why != nullptr) {
            *why = text;
        }
        return false;
    };
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        return refuse("no such folder");
    }
    if (S_ISLNK(info.st_mode)) {
        return refuse("a symbolic link");
    }
    if (!S_ISDIR(info.st_mode)) {
        return refuse("not a folder");
    }
    if (info.st_uid != ::geteuid()) {
        return refuse("another user's folder");
    }
    return true;
}

int OpenOwnFolder(const std::string& path, std::string* why)
{
    if (!IsOwnFolder(path, why)) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
        return fd;
    }
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (why != nullptr) {
        *why = fd >= 0 ? "changed while it was opened" : std::strerror(error);
    }
    return -1;
}

int OpenTrustedFile(const std::string& folder, const std::string& name, std::string* why)
{
    const auto refuse = [why](int fd, const std::string& text) {
        if (fd >= 0) {
            ::close(fd);
        }
        if (why != nullptr) {
            *why = text;
        }
        return -1;
    };
    const auto trustedOwner = [](uid_t owner) { return owner == ::geteuid() || owner == 0; };
    char mode[16];
    const std::string folderPath = WithoutTrailingSeparators(folder);
    const int folderFd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return refuse(-1, "no such folder");
        }
        return refuse(-1, error == ELOOP ? std::string("its folder is a symbolic link")
                                         : std::string("its folder cannot be opened (") + std::strerror(error) + ")");
    }
    struct stat info {};
    if (::fstat(folderFd, &info) != 0) {
        return refuse(folderFd, std::string("its folder cannot be read (") + std::strerror(errno) + ")");
    }
    if (!trustedOwner(info.st_uid)) {
        return refuse(folderFd, "its folder belongs to another user (uid " + std::to_string(info.st_uid) + ")");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return refuse(folderFd, std::string("group or others may write its folder (mode ") + mode + ")");
    }
    // Without waiting: a FIFO in its place gives no block.
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int openError = errno;
    if (fd < 0) {
        if (openError == ENOENT) {
            return refuse(folderFd, "no such file");
        }
        if (openError == ELOOP) {
            const std::string target = ReadLinkTarget(AppendPath(folderPath, name));
            return refuse(folderFd, "a symbolic link" + (target.empty() ? std::string() : " to " + target));
        }
        return refuse(folderFd, std::string("it cannot be opened (") + std::strerror(openError) + ")");
    }
    ::close(folderFd);
    if (::fstat(fd, &info) != 0) {
        return refuse(fd, std::string("it cannot be read (") + std::strerror(errno) + ")");
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse(fd, "not a regular file");
    }
    if (!trustedOwner(info.st_uid)) {
        return refuse(fd, "another user's file (uid " + std::to_string(info.st_uid) + ")");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return refuse(fd, std::string("group or others may write it (mode ") + mode + ")");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool CreateDirectoryRecursive(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return FileIsDirectory(path);
}

bool WriteDataToFile(const std::string& path, const void* data, size_t length)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
        ok = length == 0 || std::fwrite(data, 1, length, file) == length;
        ok = std::fflush(file) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) {
        WriteLogLevel(ZEM_LOG_SITE("WriteDataToFile"), 1, "ERROR - Cannot write '%s': %s\r\n", path.c_str(),
                      std::strerror(errno));
    }
    return ok;
}

bool ReadFileData(const std::string& path, std::string& data, size_t maxBytes)
{
    std::string why;
    const SmallFileRead outcome = ReadSmallFile(path, data, maxBytes, true, nullptr, &why);
    if (outcome == SmallFileRead::Refused) {
        WriteLogLevel(ZEM_LOG_SITE("ReadFileData"), 1, "ERROR - '%s' is not read: %s.\r\n", path.c_str(),
                      why.c_str());
    }
    return outcome == SmallFileRead::Read;
}

int OpenSmallFile(const std::string& path, size_t maxBytes, bool followLinks, SmallFileRead& outcome,
                  struct stat* info, std::string* why)
{
    auto refuse = [&outcome, why](SmallFileRead result, const std::string& text) {
        outcome = result;
        if (why != nullptr) {
            *why = text;
        }
        return -1;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return refuse(SmallFileRead::Missing, "no such file");
        }
        return refuse(error == ELOOP ? SmallFileRead::Refused : SmallFileRead::Failed,
                      error == ELOOP ? "a symbolic link" : std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(SmallFileRead::Failed, std::strerror(error));
    }
    if (info != nullptr) {
        *info = st;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(SmallFileRead::Refused, "not a regular file");
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return refuse(SmallFileRead::Refused, "larger than " + std::to_string(maxBytes) + " bytes");
    }
    // A regular file never blocks; readers that wait on it as on any file get their usual reads.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    outcome = SmallFileRead::Read;
    return fd;
}

FILE* OpenSmallFileStream(const std::string& path, size_t maxBytes, const char* function)
{
    SmallFileRead outcome = SmallFileRead::Read;
    std::string why;
    const int fd = OpenSmallFile(path, maxBytes, true, outcome, nullptr, &why);
    FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && file == nullptr) {
        why = std::strerror(errno);
        ::close(fd);
    }
    if (file == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE(function), 1, "ERROR - '%s' is not read: %s.\r\n", path.c_str(), why.c_str());
    }
    return file;
}

SmallFileRead ReadSmallFile(const std::string& path, std::string& data, size_t maxBytes, bool followLinks,
                            struct stat* info, std::string* why)
{
    data.clear();
    auto result = [why](SmallFileRead outcome, const std::string& text) {
        if (why != nullptr) {
            *why = text;
        }
        return outcome;
    };
    // The size comes from the check OpenSmallFile made.
    struct stat own {};
    struct stat& st = info != nullptr ? *info : own;
    SmallFileRead opened = SmallFileRead::Read;
    const int fd = OpenSmallFile(path, maxBytes, followLinks, opened, &st, why);
    if (fd < 0) {
        return opened;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    // The size may have changed since it was checked, so at most maxBytes + 1 are read.
    std::string content;
    content.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == content.size()) {
            if (content.size() > maxBytes) {
                return result(SmallFileRead::Refused, "larger than " + std::to_string(maxBytes) + " bytes");
            }
            content.resize(std::min(maxBytes + 1, content.size() * 2 + 4096));
        }
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return result(SmallFileRead::Failed, std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes) {
        return result(SmallFileRead::Refused, "larger than " + std::to_string(maxBytes) + " bytes");
    }
    content.resize(got);
    data.swap(content);
    return SmallFileRead::Read;
}

std::string ReadLinkTarget(const std::string& path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}
