#pragma once
#include "tables/maps/TBLResourceBase.h"

#include <string>
#include <string_view>

// A file of the installation's file store ("TBL_Resources").
class CTBLResource : public CTBLResourceBase {
public:
    // The local path of the stored file: the folder of `Kind` in the file store below the root (the program's
    // folder when the root is empty) and `StoreFileName` (the folder itself when the name is empty). "" when
    // the kind has no folder or the stored name is not a plain file name (see FileStore.h).
    std::string GetFilePath(std::string_view root = {}) const;
    // Whether a file or folder exists at GetFilePath.
    bool FileExists(std::string_view root = {}) const;
};
