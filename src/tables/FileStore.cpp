#include "tables/FileStore.h"

#include "core/Log.h"
#include "core/PathEnvironments.h"

const char* GetResourceFolderName(int kind)
{
    switch (kind) {
    case kResourceMap:
        return "Map";
    case kResourceSite:
        return "Site";
    case kResourceApp:
        return "App";
    case kResourceMarker:
        return "Marker";
    case kResourceUser:
        return "User";
    case kResourceEtc:
    case kResourceEtc2:
        return "Etc";
    case kResourceSystem:
    case kResourceSystem2:
        return "System";
    default:
        return "";
    }
}

bool IsPlainStoreFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                                                std::string_view::npos;
}

std::string GetFileStoreFolder(std::string_view baseFolder)
{
    while (baseFolder.size() > 1 && baseFolder.back() == '/') {
        baseFolder.remove_suffix(1);
    }
    if (baseFolder.empty()) {
        return {};
    }
    std::string folder(baseFolder);
    if (folder != "/") {
        folder += '/';
    }
    return folder + "FileStore";
}

std::string GetResourcePath(int kind, std::string_view baseFolder, std::string_view fileName)
{
    const std::string store = GetFileStoreFolder(baseFolder);
    const std::string kindFolder = GetResourceFolderName(kind);
    if (store.empty() || kindFolder.empty()) {
        WriteLogLevel(ZEM_LOG_SITE("GetResourcePath"), 1,
                      "ERROR - No file store folder for resource kind %d below '%.*s'.\r\n", kind,
                      static_cast<int>(baseFolder.size()), baseFolder.data());
        return {};
    }
    std::string path = store + "/" + kindFolder;
    if (fileName.empty()) {
        return path;
    }
    if (!IsPlainStoreFileName(fileName)) {
        WriteLogLevel(ZEM_LOG_SITE("GetResourcePath"), 1,
                      "ERROR - The stored file name '%.*s' is not a plain file name.\r\n",
                      static_cast<int>(fileName.size()), fileName.data());
        return {};
    }
    return path + "/" + std::string(fileName);
}

std::string GetFileStoreRoot(std::string_view root)
{
    if (!root.empty()) {
        return std::string(root);
    }
    return CPathEnvironments::GetInstance().GetBaseFolder();
}
