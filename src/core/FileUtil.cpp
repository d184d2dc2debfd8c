#include "core/FileUtil.h"

#include "core/Log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <dlfcn.h>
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

namespace {

// One caller's rule for what it opens, and the words that tell why something was refused.
struct FileRule {
    bool folder;             // a folder, else a regular file
    bool rootMayOwn;         // root's as well as this user's
    bool refuseSharedWrite;  // group and others may not write it ...
    bool stickyExempts;      // ... unless it is a sticky folder, whose entries only their owners may replace
    const char* missing;
    const char* link;
    const char* wrongKind;
    const char* notOpened;  // followed by the system's reason in brackets; empty: the reason alone
    const char* notRead;
    const char* otherOwner;  // followed by " (uid N)" when withUid
    bool withUid;
    const char* sharedWrite;  // followed by " (mode M)"
};

constexpr FileRule kOwnFolder{.folder = true,
                              .rootMayOwn = false,
                              .refuseSharedWrite = false,
                              .stickyExempts = false,
                              .missing = "no such folder",
                              .link = "a symbolic link",
                              .wrongKind = "not a folder",
                              .notOpened = "",
                              .notRead = "",
                              .otherOwner = "another user's folder",
                              .withUid = false,
                              .sharedWrite = ""};
constexpr FileRule kTrustedFolder{.folder = true,
                                  .rootMayOwn = true,
                                  .refuseSharedWrite = true,
                                  .stickyExempts = true,
                                  .missing = "no such folder",
                                  .link = "its folder is a symbolic link",
                                  .wrongKind = "its folder is not a folder",
                                  .notOpened = "its folder cannot be opened",
                                  .notRead = "its folder cannot be read",
                                  .otherOwner = "its folder belongs to another user",
                                  .withUid = true,
                                  .sharedWrite = "group or others may write its folder"};
constexpr FileRule kTrustedFile{.folder = false,
                                .rootMayOwn = true,
                                .refuseSharedWrite = true,
                                .stickyExempts = false,
                                .missing = "no such file",
                                .link = "a symbolic link",
                                .wrongKind = "not a regular file",
                                .notOpened = "it cannot be opened",
                                .notRead = "it cannot be read",
                                .otherOwner = "another user's file",
                                .withUid = true,
                                .sharedWrite = "group or others may write it"};

// Opens `name` (relative to `atFd`) as the rule asks and checks the rule on that very descriptor, so that what is
// checked is what is used: never through a link at its last step, and without waiting (a FIFO gives no block).
// Its descriptor (close it; blocking again), or -1 with `why`; `wasLink` tells a refused link.
int FileOpenChecked(int atFd, const std::string& name, int flags, const FileRule& rule, std::string* why,
                    bool* wasLink = nullptr)
{
    const auto refuse = [why](int fd, std::string text) {
        if (fd >= 0) {
            ::close(fd);
        }
        if (why != nullptr) {
            *why = std::move(text);
        }
        return -1;
    };
    const auto withReason = [](const char* text, int error) {
        return text[0] == '\0' ? std::string(std::strerror(error))
                                 : std::string(text) + " (" + std::strerror(error) + ")";
    };
    const int fd = ::openat(atFd, name.c_str(),
                            flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (rule.folder ? O_DIRECTORY : 0));
    struct stat info {};
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || name.empty()) {
            return refuse(-1, rule.missing);
        }
        // A link, or another kind of file where a folder is asked for, is told as what it is.
        if ((error == ELOOP || error == ENOTDIR) && ::fstatat(atFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(info.st_mode)) {
                if (wasLink != nullptr) {
                    *wasLink = true;
                }
                return refuse(-1, rule.link);
            }
            return refuse(-1, rule.wrongKind);
        }
        return refuse(-1, withReason(rule.notOpened, error));
    }
    if (::fstat(fd, &info) != 0) {
        return refuse(fd, withReason(rule.notRead, errno));
    }
    if (rule.folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        return refuse(fd, rule.wrongKind);
    }
    if (info.st_uid != ::geteuid() && !(rule.rootMayOwn && info.st_uid == 0)) {
        return refuse(fd, std::string(rule.otherOwner) +
                              (rule.withUid ? " (uid " + std::to_string(info.st_uid) + ")" : std::string()));
    }
    if (rule.refuseSharedWrite && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        !(rule.stickyExempts && (info.st_mode & S_ISVTX) != 0)) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return refuse(fd, std::string(rule.sharedWrite) + " (mode " + mode + ")");
    }
    if ((flags & O_PATH) == 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

}  // namespace

bool IsOwnFolder(const std::string& path, std::string* why)
{
    // Opened for its status only: a folder this user may not read is still told as what it is.
    const int fd = FileOpenChecked(AT_FDCWD, WithoutTrailingSeparators(path), O_PATH, kOwnFolder, why);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int OpenOwnFolder(const std::string& path, std::string* why)
{
    return FileOpenChecked(AT_FDCWD, WithoutTrailingSeparators(path), O_RDONLY, kOwnFolder, why);
}

COwnFolderFiles::~COwnFolderFiles()
{
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
    }
}

bool COwnFolderFiles::List(const std::string& folder, const std::function<bool(std::string_view name)>& takes,
                           std::string* why)
{
    m_files.clear();
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
    }
    m_folderFd = OpenOwnFolder(folder, why);
    if (m_folderFd < 0) {
        return false;
    }
    // Read through a copy of the descriptor: closing the listing leaves the one the deletions go through.
    const int listFd = ::fcntl(m_folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (listing == nullptr) {
        if (why != nullptr) {
            *why = std::strerror(errno);
        }
        if (listFd >= 0) {
            ::close(listFd);
        }
        return false;
    }
    while (m_files.size() < kMaxListed) {
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        struct stat st {};
        // Another owner's file is none of this user's clean-up, whatever its name.
        if (name == "." || name == ".." || !takes(name) ||
            ::fstatat(m_folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        m_files.push_back({std::string(name), st.st_mtime, static_cast<uint64_t>(st.st_size)});
    }
    ::closedir(listing);
    return true;
}

bool COwnFolderFiles::Delete(const File& file, std::string* why)
{
    if (m_folderFd >= 0 && (::unlinkat(m_folderFd, file.name.c_str(), 0) == 0 || errno == ENOENT)) {
        return true;
    }
    if (why != nullptr) {
        *why = std::strerror(m_folderFd >= 0 ? errno : EBADF);
    }
    return false;
}

int OpenTrustedFile(const std::string& folder, const std::string& name, std::string* why)
{
    const std::string folderPath = WithoutTrailingSeparators(folder);
    const int folderFd = FileOpenChecked(AT_FDCWD, folderPath, O_RDONLY, kTrustedFolder, why);
    if (folderFd < 0) {
        return -1;
    }
    bool link = false;
    const int fd = FileOpenChecked(folderFd, name, O_RDONLY, kTrustedFile, why, &link);
    ::close(folderFd);
    if (link && why != nullptr) {
        const std::string target = ReadLinkTarget(AppendPath(folderPath, name));
        if (!target.empty()) {
            *why += " to " + target;
        }
    }
    return fd;
}

namespace {

// Descriptors of the libraries loaded through them. The loader knows such a library by its descriptor's name
// (/proc/self/fd/N) and would give it again for that name: the descriptor stays open while the library is loaded, so
// that no other file takes the number meanwhile. A library loaded again (the loader finds it by its file) keeps the
// descriptor of its first load.
struct LoadedLibrary {
    int fd = -1;
    int loads = 0;
};
std::mutex g_loadedLibrariesLock;
std::map<void*, LoadedLibrary> g_loadedLibraries;

}  // namespace

void* LoadTrustedLibrary(const std::string& folder, const std::string& name, std::string* why)
{
    const int fd = OpenTrustedFile(folder, name, why);
    if (fd < 0) {
        return nullptr;
    }
    const auto refuse = [fd, why](std::string text) -> void* {
        ::close(fd);
        if (why != nullptr) {
            *why = std::move(text);
        }
        return nullptr;
    };
    std::lock_guard guard(g_loadedLibrariesLock);
    void* library = ::dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        return refuse(std::string("it cannot be loaded (") + (reason != nullptr ? reason : "no reason given") + ")");
    }
    LoadedLibrary& loaded = g_loadedLibraries[library];
    if (loaded.loads++ == 0) {
        loaded.fd = fd;
    } else {
        ::close(fd);
    }
    return library;
}

int UnloadTrustedLibrary(void* library)
{
    std::lock_guard guard(g_loadedLibrariesLock);
    const int result = ::dlclose(library);
    const auto loaded = g_loadedLibraries.find(library);
    if (loaded != g_loadedLibraries.end() && --loaded->second.loads == 0) {
        ::close(loaded->second.fd);
        g_loadedLibraries.erase(loaded);
    }
    return result;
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
    auto refuse = [&outcome, why](SmallFileRead result, const std::string& text, int error) {
        outcome = result;
        if (why != nullptr) {
            *why = text;
        }
        errno = error;
        return -1;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return refuse(SmallFileRead::Missing, "no such file", error);
        }
        return refuse(error == ELOOP ? SmallFileRead::Refused : SmallFileRead::Failed,
                      error == ELOOP ? "a symbolic link" : std::strerror(error), error);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(SmallFileRead::Failed, std::strerror(error), error);
    }
    if (info != nullptr) {
        *info = st;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(SmallFileRead::Refused, "not a regular file", EINVAL);
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return refuse(SmallFileRead::Refused, "larger than " + std::to_string(maxBytes) + " bytes", EFBIG);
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
    // The size comes from the check OpenSmallFile made.
    struct stat own {};
    struct stat& st = info != nullptr ? *info : own;
    SmallFileRead opened = SmallFileRead::Read;
    const int fd = OpenSmallFile(path, maxBytes, followLinks, opened, &st, why);
    if (fd < 0) {
        return opened;
    }
    const SmallFileRead read = ReadOpenedFile(fd, data, maxBytes, static_cast<size_t>(st.st_size), why);
    ::close(fd);
    return read;
}

SmallFileRead ReadOpenedFile(int fd, std::string& data, size_t maxBytes, size_t expected, std::string* why)
{
    data.clear();
    auto result = [why](SmallFileRead outcome, const std::string& text) {
        if (why != nullptr) {
            *why = text;
        }
        return outcome;
    };
    // The size may have changed since it was checked, so at most maxBytes + 1 are read.
    std::string content;
    content.resize(std::min(maxBytes, expected) + 1);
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
