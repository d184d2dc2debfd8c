// File-store paths: the folder of every resource kind, trailing separators, and stored names that would
// leave their folder.
#include "TablesTestSupport.h"

#include "core/PathEnvironments.h"
#include "tables/FileStore.h"
#include "tables/maps/TBLResource.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(FileStore, ResourcePathsOfEveryKind)
{
    struct Case {
        int kind;
        const char* base;
        std::string name;
        const char* path;
    };
    const Case cases[] = {
        {1, "/opt/suite", "", "/opt/suite/FileStore/Map"},
        {2, "/opt/suite/", "s.png", "/opt/suite/FileStore/Site/s.png"},
        {3, "/opt/suite//", "setup.run", "/opt/suite/FileStore/App/setup.run"},
        {4, "/opt/suite", "m.png", "/opt/suite/FileStore/Marker/m.png"},
        {5, "/opt/suite", "u.doc", "/opt/suite/FileStore/User/u.doc"},
        {6, "/opt/suite", "a", "/opt/suite/FileStore/Etc/a"},
        {7, "/opt/suite", "a", "/opt/suite/FileStore/Etc/a"},
        {10000, "/opt/suite", "a", "/opt/suite/FileStore/System/a"},
        {10001, "/opt/suite", "a", "/opt/suite/FileStore/System/a"},
        {1, "/", "m.png", "/FileStore/Map/m.png"},
        {1, "relative", "m.png", "relative/FileStore/Map/m.png"},
        {1, "/opt/suite", "..a..b", "/opt/suite/FileStore/Map/..a..b"},
        // Refused: an unknown kind, no base, and names that are not plain file names.
        {8, "/opt/suite", "a.png", ""},
        {0, "/opt/suite", "", ""},
        {1, "", "m.png", ""},
        {1, "/opt/suite", "..", ""},
        {1, "/opt/suite", ".", ""},
        {1, "/opt/suite", "../../etc/passwd", ""},
        {1, "/opt/suite", "sub/m.png", ""},
        {1, "/opt/suite", "..\\..\\x", ""},
        {1, "/opt/suite", "/etc/passwd", ""},
        {1, "/opt/suite", std::string("a\0b", 3), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.base + " " + c.name);
        EXPECT_EQ(GetResourcePath(c.kind, c.base, c.name), c.path);
    }
    EXPECT_EQ(GetFileStoreFolder("/opt/suite//"), "/opt/suite/FileStore");
    EXPECT_EQ(GetFileStoreFolder(""), "");
    EXPECT_EQ(GetFileStoreRoot("/data"), "/data");
}

TEST(FileStore, ResourceFilesLieBelowTheProgramFolder)
{
    zemtest::TempDir dir;
    CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
    CTBLResource resource;
    resource.SetKind(3);
    resource.SetStoreFileName("setup.run");
    EXPECT_EQ(resource.GetFilePath(), dir.Path() + "/FileStore/App/setup.run");
    EXPECT_FALSE(resource.FileExists());
    ASSERT_EQ(std::system(("mkdir -p '" + dir.Path() + "/FileStore/App'").c_str()), 0);
    std::ofstream(dir.Path() + "/FileStore/App/setup.run") << "x";
    EXPECT_TRUE(resource.FileExists());
    EXPECT_EQ(resource.GetFilePath("/srv"), "/srv/FileStore/App/setup.run");

    resource.SetStoreFileName("../App/setup.run");
    EXPECT_EQ(resource.GetFilePath(), "");
    EXPECT_FALSE(resource.FileExists());
    resource.SetStoreFileName("setup.run");
    resource.SetKind(99);
    EXPECT_FALSE(resource.FileExists());
    CPathEnvironments::GetInstance().Init("");
}
