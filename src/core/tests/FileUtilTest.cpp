#include "core/FileUtil.h"

#include "TestServices.h"

#include <gtest/gtest.h>

TEST(FileUtil, AppendPathJoinsWithOneSeparator)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/opt/zem", "Setting", "/opt/zem/Setting"}, {"/opt/zem/", "Setting", "/opt/zem/Setting"},
        {"C:\\App\\", "a.xml", "C:\\App\\a.xml"},   {"/opt/zem", "/a.xml", "/opt/zem/a.xml"},
        {"/opt/zem/", "/a.xml", "/opt/zem/a.xml"},  {"", "a.xml", "a.xml"},
        {"/opt/zem", "", "/opt/zem/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppendPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    }
}

TEST(FileUtil, SplittingAcceptsBothSeparators)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/opt/zem/zem", "/opt/zem/", "zem"},
        {"C:\\App\\Main.exe", "C:\\App\\", "Main.exe"},
        {"Setting\\sub/file.xml", "Setting\\sub/", "file.xml"},
        {"file.xml", "", "file.xml"},
        {"/zem", "/", "zem"},
        {"/opt/zem/", "/opt/zem/", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileNameOfPath(c.path), c.name) << c.path;
    }
}

TEST(FileUtil, FilesAndFolders)
{
    zemtest::TempDir dir;
    std::string nested = dir.Path() + "/a/b/c";
    EXPECT_FALSE(FileIsDirectory(nested));
    EXPECT_TRUE(CreateDirectoryRecursive(nested));
    EXPECT_TRUE(FileIsDirectory(nested));
    EXPECT_TRUE(CreateDirectoryRecursive(nested));  // already there
    EXPECT_FALSE(CreateDirectoryRecursive(""));

    std::string file = nested + "/data.bin";
    EXPECT_EQ(GetFileLength(file), -1);
    const std::string bytes("one\0two", 7);
    EXPECT_TRUE(WriteDataToFile(file, bytes.data(), bytes.size()));
    EXPECT_EQ(GetFileLength(file), 7);
    EXPECT_FALSE(FileIsDirectory(file));
    std::string read;
    EXPECT_TRUE(ReadFileData(file, read));
    EXPECT_EQ(read, bytes);

    EXPECT_TRUE(WriteDataToFile(file, "x", 1));  // truncates
    EXPECT_EQ(GetFileLength(file), 1);
    EXPECT_TRUE(WriteDataToFile(file, nullptr, 0));
    EXPECT_EQ(GetFileLength(file), 0);

    EXPECT_FALSE(WriteDataToFile(dir.Path() + "/missing/data.bin", "x", 1));
    EXPECT_FALSE(ReadFileData(dir.Path() + "/missing/data.bin", read));
    EXPECT_FALSE(ReadFileData(nested, read));
    EXPECT_EQ(GetFileLength(nested), -1);
}

TEST(FileUtil, TrailingSeparatorsComeOff)
{
    const struct {
        const char* folder;
        const char* stripped;
    } cases[] = {
        {"/opt/zem/", "/opt/zem"}, {"/opt/zem//", "/opt/zem"}, {"C:\\App\\", "C:\\App"}, {"/opt/zem\\/", "/opt/zem"},
        {"/opt/zem", "/opt/zem"},  {"/", "/"},                 {"//", "/"},                  {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutTrailingSeparators(c.folder), c.stripped) << c.folder;
    }
}
