#pragma once
// Paths of the local file store: the documents the installation hands out (maps, sites, programs, markers,
// users, other and system documents) lie in "<root>/FileStore/<kind folder>/<stored file name>". Nothing here
// creates or removes files.
//
// Stored file names come from the database, so a name is used only when it is a plain file name: no "/" or
// "\", not "." or "..", no zero byte. Refused names and unknown kinds give an empty path and a log line.

#include <string>
#include <string_view>

// Resource kinds.
enum ResourceKind : int {
    kResourceMap = 1,
    kResourceSite = 2,
    kResourceApp = 3,
    kResourceMarker = 4,
    kResourceUser = 5,
    kResourceEtc = 6,
    kResourceEtc2 = 7,
    kResourceSystem = 10000,
    kResourceSystem2 = 10001,
};

// The folder of the kind inside the file store ("Map", "Site", "App", "Marker", "User", "Etc" for 6 and 7,
// "System" for 10000 and 10001); "" for any other kind.
const char* GetResourceFolderName(int kind);
// Whether the text is a plain file name that stays inside its folder.
bool IsPlainStoreFileName(std::string_view name);

// "<base>/FileStore", the base without its trailing "/"; "" for an empty base.
std::string GetFileStoreFolder(std::string_view baseFolder);
// The kind's folder in the file store below the base, followed by "/<file name>" when a name is given. ""
// for an empty base, an unknown kind or a name that is not a plain file name.
std::string GetResourcePath(int kind, std::string_view baseFolder, std::string_view fileName);
// The root itself when it is not empty, else the program's folder.
std::string GetFileStoreRoot(std::string_view root);
