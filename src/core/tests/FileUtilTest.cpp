#include "core/FileUtil.h"

#include "TestServices.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(FileUtil, ReadSmallFileTakesOnlyRegularFilesWithinTheSize)
{
    zemtest::TempDir dir;
    const std::string file = dir.Path() + "/a.xml";
    ASSERT_TRUE(WriteDataToFile(file, "<a/>", 4));
    std::string data;
    std::string why;
    struct stat info {};
    EXPECT_EQ(ReadSmallFile(file, data, 4, true, &info, &why), SmallFileRead::Read);
    EXPECT_EQ(data, "<a/>");
    EXPECT_EQ(info.st_size, 4);
    EXPECT_EQ(ReadSmallFile(file, data, 3, true, nullptr, &why), SmallFileRead::Refused);
    EXPECT_EQ(why, "larger than 3 bytes");
    EXPECT_EQ(data, "");
    EXPECT_EQ(ReadSmallFile(dir.Path() + "/none", data, 100, true, nullptr, &why), SmallFileRead::Missing);
    EXPECT_EQ(ReadSmallFile(dir.Path(), data, 100, true, nullptr, &why), SmallFileRead::Refused);
    EXPECT_EQ(why, "not a regular file");

    // A FIFO without a writer and a link to a device end at once.
    ASSERT_EQ(mkfifo((dir.Path() + "/fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadSmallFile(dir.Path() + "/fifo", data, 100, true, nullptr, &why), SmallFileRead::Refused);
    ASSERT_EQ(symlink("/dev/zero", (dir.Path() + "/zero").c_str()), 0);
    EXPECT_EQ(ReadSmallFile(dir.Path() + "/zero", data, 100, true, nullptr, &why), SmallFileRead::Refused);
    // A link is followed only when asked.
    ASSERT_EQ(symlink(file.c_str(), (dir.Path() + "/link").c_str()), 0);
    EXPECT_EQ(ReadSmallFile(dir.Path() + "/link", data, 100, true), SmallFileRead::Read);
    EXPECT_EQ(ReadSmallFile(dir.Path() + "/link", data, 100, false, nullptr, &why), SmallFileRead::Refused);
    EXPECT_EQ(why, "a symbolic link");
    if (geteuid() != 0) {
        chmod(file.c_str(), 0);
        EXPECT_EQ(ReadSmallFile(file, data, 100, true), SmallFileRead::Failed);
    }
}

TEST(FileUtil, ReadFileDataAndOpenSmallFileRefuseWhatIsNoRegularFile)
{
    zemtest::TempDir dir;
    const std::string file = dir.Path() + "/a.txt";
    ASSERT_TRUE(WriteDataToFile(file, "text", 4));
    ASSERT_EQ(mkfifo((dir.Path() + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir.Path() + "/zero").c_str()), 0);
    // Each in a child: on a FIFO or an endless device a reader that does not check waits or grows for ever.
    const auto read = [](const std::string& path, size_t maxBytes) {
        return zemtest::RunInChild(
            [&path, maxBytes] {
                std::string data;
                if (!ReadFileData(path, data, maxBytes)) {
                    return 1;
                }
                SmallFileRead outcome = SmallFileRead::Failed;
                const int fd = OpenSmallFile(path, maxBytes, true, outcome);
                if (fd < 0 || outcome != SmallFileRead::Read) {
                    return 2;
                }
                char byte = 0;
                const bool blocking = (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0 && ::read(fd, &byte, 1) == 1;
                close(fd);
                return blocking && data == "text" ? 0 : 3;
            },
            20000, size_t{1} << 30);
    };
    EXPECT_EQ(read(file, 100), 0);
    EXPECT_EQ(read(file, 3), 1) << "larger than the bound";
    EXPECT_EQ(read(dir.Path() + "/fifo", 100), 1);
    EXPECT_EQ(read(dir.Path() + "/zero", 100), 1);
    EXPECT_EQ(read(dir.Path(), 100), 1);
    EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), "'" + dir.Path() + "/fifo' is not read: not a regular file")
                  .size(),
              1u);
}
