#include "local/LocalFile.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/XmlCfg.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<LocalFileRenameHook> g_renameHook{nullptr};

constexpr const char* kTempSuffix = ".tmp";

bool LocalWriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Makes the rename itself durable: the folder's entry is flushed too.
void LocalSyncFolder(const std::string& path)
{
    std::string folder = GetFolderOfPath(path);
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

mode_t LocalFileMode(const std::string& path, LocalFileAccess access)
{
    if (access == LocalFileAccess::OwnerOnly) {
        return 0600;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_mode & 0777;
    }
    return 0644;
}

}  // namespace

bool WriteLocalFile(const std::string& path, std::string_view bytes, LocalFileAccess access)
{
    if (path.empty()) {
        WriteLogLevel(ZEM_LOG_SITE("WriteLocalFile"), 1, "ERROR - No file path to write to.\r\n");
        return false;
    }
    std::string temp = path + ".XXXXXX" + kTempSuffix;
    // Created with mode 0600, so a secret is never readable by others, not even for a moment.
    int fd = mkostemps(temp.data(), static_cast<int>(std::strlen(kTempSuffix)), O_CLOEXEC);
    if (fd < 0) {
        WriteLogLevel(ZEM_LOG_SITE("WriteLocalFile"), 1, "ERROR - Cannot write '%s': %s\r\n", path.c_str(),
                      std::strerror(errno));
        return false;
    }
    bool ok = fchmod(fd, LocalFileMode(path, access)) == 0 && LocalWriteAll(fd, bytes) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        if (LocalFileRenameHook hook = g_renameHook.load()) {
            hook(temp);
        }
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        WriteLogLevel(ZEM_LOG_SITE("WriteLocalFile"), 1, "ERROR - Cannot write '%s': %s\r\n", path.c_str(),
                      std::strerror(error));
        return false;
    }
    LocalSyncFolder(path);
    return true;
}

bool WriteCfgFile(const CXmlCfg& document, const std::string& path, LocalFileAccess access)
{
    return WriteLocalFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + document.BuildXmlText(), access);
}

bool KeepUnreadableFile(const std::string& path)
{
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    std::string kept = path + ".bad";
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("KeepUnreadableFile"), 1,
                      "ERROR - '%s' could not be read and could not be moved aside: %s\r\n", path.c_str(),
                      std::strerror(errno));
        return false;
    }
    WriteLogLevel(ZEM_LOG_SITE("KeepUnreadableFile"), 1,
                  "ERROR - '%s' could not be read; defaults are used and the file is kept as '%s'.\r\n",
                  path.c_str(), kept.c_str());
    return true;
}

void SetLocalFileRenameHook(LocalFileRenameHook hook)
{
    g_renameHook.store(hook);
}
