#include "tables/maps/TBLResource.h"

#include "tables/FileStore.h"

#include <filesystem>
#include <system_error>

std::string CTBLResource::GetFilePath(std::string_view root) const
{
    return GetResourcePath(GetKind(), GetFileStoreRoot(root), GetStoreFileName());
}

bool CTBLResource::FileExists(std::string_view root) const
{
    const std::string path = GetFilePath(root);
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}
