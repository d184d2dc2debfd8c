#pragma once
// Path and file helpers. Paths are "/"-separated; when splitting, "\" is accepted as a separator too, so that
// paths kept in old settings still split.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

// `folder` and `name` joined by one "/"; none is added when the folder already ends with "/" or "\" or the name
// begins with one. An empty folder gives the name alone.
std::string AppendPath(std::string_view folder, std::string_view name);

// The folder part of a path with its trailing separator ("/opt/zem/zem" gives "/opt/zem/"); "" when the path
// has no separator.
std::string GetFolderOfPath(std::string_view path);

// The folder without the separators ("/" or "\") it ends with ("/opt/zem//" gives "/opt/zem"); the root "/"
// stays as it is.
std::string WithoutTrailingSeparators(std::string folder);

// The name and extension part of a path ("/opt/zem/zem.conf" gives "zem.conf").
std::string GetFileNameOfPath(std::string_view path);

// The file's length in bytes, or -1 when it cannot be opened.
int64_t GetFileLength(const std::string& path);

// True when the path names an existing folder.
bool FileIsDirectory(const std::string& path);

// True when the path names a folder of this user that is no symbolic link; else false and `why` tells what it is
// ("no such folder" when there is nothing).
bool IsOwnFolder(const std::string& path, std::string* why = nullptr);
// The same folder opened (O_DIRECTORY, never through a link) for work on its entries with the *at calls, so that
// a folder swapped for a link after the check is not the one worked in: its descriptor (close it), or -1 with
// `why` as IsOwnFolder tells it.
int OpenOwnFolder(const std::string& path, std::string* why = nullptr);

// The files of a folder of this user's that a clean-up may delete, listed and deleted through one descriptor of the
// folder (opened as OpenOwnFolder does), so that a folder swapped for a link after the check is not the one cleaned
// up. Only regular files of this user's whose names the caller takes are listed, never a link nor what it points to;
// the caller picks among them by its own rule (a name pattern, how many or how old to keep) and deletes those.
class COwnFolderFiles {
public:
    struct File {
        std::string name;
        time_t changed = 0;
        uint64_t size = 0;
    };
    // The most files listed in one pass, so that a folder flooded with files does not fill the memory: the rest are
    // left for a later pass.
    static constexpr size_t kMaxListed = 65536;

    COwnFolderFiles() = default;
    ~COwnFolderFiles();
    COwnFolderFiles(const COwnFolderFiles&) = delete;
    COwnFolderFiles& operator=(const COwnFolderFiles&) = delete;

    // Lists the folder's files that `takes` takes by name. False, with `why` as OpenOwnFolder tells it, when the
    // folder is not one of this user's; a listing that breaks off keeps what was read.
    bool List(const std::string& folder, const std::function<bool(std::string_view name)>& takes,
              std::string* why = nullptr);
    std::vector<File>& Files() { return m_files; }

    // Deletes a listed file from the folder; one already gone counts as deleted. False with `why` (the system's
    // reason) when it could not be.
    bool Delete(const File& file, std::string* why = nullptr);

private:
    int m_folderFd = -1;
    std::vector<File> m_files;
};

// Opens the file `name` of `folder` for a caller that runs what it holds (a library it loads), refusing what anyone but
// this user or root could have put there or could change. The folder is opened, then the file in it, neither through
// a symbolic link, and both are checked on their descriptors, so that what is checked is what is used: the folder
// must belong to this user or root and be writable by neither group nor others unless it is sticky; the file must be
// a regular file of this user or root that neither group nor others may write. Its descriptor (close it), or -1 with
// `why` ("no such folder" or "no such file" when there is none).
int OpenTrustedFile(const std::string& folder, const std::string& name, std::string* why = nullptr);

// Loads the library `name` of `folder` (RTLD_NOW | RTLD_LOCAL) from the file OpenTrustedFile opens, through that
// descriptor, so that the file checked is the file loaded. The library's handle (unload it with
// UnloadTrustedLibrary), or null with `why` as OpenTrustedFile tells it, or "it cannot be loaded (...)".
void* LoadTrustedLibrary(const std::string& folder, const std::string& name, std::string* why = nullptr);
// Unloads a library (any dlopen handle); the descriptor it was loaded through goes with its last load. What dlclose
// gives.
int UnloadTrustedLibrary(void* library);

// Creates every missing folder of the path; true when the folder exists afterwards.
bool CreateDirectoryRecursive(const std::string& path);

// Creates or empties the file and writes the bytes; false (and a log line) when it cannot be written.
bool WriteDataToFile(const std::string& path, const void* data, size_t length);

// The most bytes ReadFileData reads unless told otherwise.
constexpr size_t kMaxReadFileSize = 64 * 1024 * 1024;

// Reads a whole file as ReadSmallFile does (a regular file of at most maxBytes, no wait on a FIFO, links
// followed); false when it cannot be read. A file refused for its kind or size is logged with the reason.
bool ReadFileData(const std::string& path, std::string& data, size_t maxBytes = kMaxReadFileSize);

// What became of reading a small file (ReadSmallFile).
enum class SmallFileRead {
    Read,     // read whole
    Missing,  // no such file
    Refused,  // not a regular file (a FIFO, a device, a folder, a link when links are not followed) or too large
    Failed,   // could not be opened or read (no permission, an input/output error)
};

// Whether a settings file must be there. An absent optional file is told in the log as information (the program
// takes its defaults); an absent required file, or any file present but unreadable, as an error.
enum class FileNeed {
    Required,
    Optional,
};

// The most bytes a settings file may have.
constexpr size_t kMaxSettingsFileSize = 8 * 1024 * 1024;

// Reads a file of at most maxBytes through one descriptor: opened without waiting (a FIFO gives no block),
// checked on that descriptor to be a regular file within the size (so that a link to a device or a file
// grown meanwhile reads no more than that), then read. `info`, when given, gets the descriptor's status
// (for owner and mode checks on the very file read); `why` a text for the log when it was not Read.
SmallFileRead ReadSmallFile(const std::string& path, std::string& data, size_t maxBytes, bool followLinks,
                            struct stat* info = nullptr, std::string* why = nullptr);

// Reads what is left of an opened file (a descriptor OpenSmallFile or OpenTrustedFile gives; it stays open), at
// most maxBytes: more is Refused, a read error Failed, with `why`. `expected`, its size when known, sizes the first
// read.
SmallFileRead ReadOpenedFile(int fd, std::string& data, size_t maxBytes, size_t expected = 0,
                             std::string* why = nullptr);

// Opens a file for reading as ReadSmallFile does, for a reader that takes it piece by piece: without waiting (a
// FIFO gives no block), a regular file of at most maxBytes, then back to blocking reads. The descriptor (close
// it), or -1 with `outcome`, `why` and errno telling what stood in the way (EINVAL for what is no regular file,
// EFBIG for a file too large).
int OpenSmallFile(const std::string& path, size_t maxBytes, bool followLinks, SmallFileRead& outcome,
                  struct stat* info = nullptr, std::string* why = nullptr);
// The same as a FILE* (fclose it), logging a refusal or a failure under the function's name; none when refused.
FILE* OpenSmallFileStream(const std::string& path, size_t maxBytes, const char* function);

// What a symbolic link points to ("/proc/self/exe" gives the program's path); "" when it cannot be read.
std::string ReadLinkTarget(const std::string& path);
