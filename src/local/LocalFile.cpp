#include "local/LocalFile.h"

#include "core/Log.h"
#include "core/ReplacingFile.h"
#include "core/XmlCfg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool WriteLocalFile(const std::string& path, std::string_view bytes, LocalFileAccess access)
{
    if (path.empty()) {
        WriteLogLevel(ZEM_LOG_SITE("WriteLocalFile"), 1, "ERROR - No file path to write to.\r\n");
        return false;
    }
    int error = 0;
    if (!CReplacingFile::Replace(path, bytes,
                                 access == LocalFileAccess::OwnerOnly ? CReplacingFile::Access::OwnerOnly
                                                                      : CReplacingFile::Access::Kept,
                                 &error)) {
        WriteLogLevel(ZEM_LOG_SITE("WriteLocalFile"), 1, "ERROR - Cannot write '%s': %s\r\n", path.c_str(),
                      std::strerror(error));
        return false;
    }
    return true;
}

bool WriteCfgFile(const CXmlCfg& document, const std::string& path, LocalFileAccess access)
{
    return WriteLocalFile(path, document.BuildXmlFileText(), access);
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
    CReplacingFile::SetBeforeRenameHook(hook);
}
