#include "core/FileUtil.h"

#include "TestServices.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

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

// What each opener trusts. OpenTrustedFile takes a file to run only when neither it nor its folder could have been
// put there or changed by anyone but this user or root: never through a link, a regular file, a folder that group
// or others may write only when it is sticky (its entries then stay their owners'). IsOwnFolder and OpenOwnFolder
// take a folder of this user's, never through a link, whoever else may write in it.
TEST(FileUtil, TrustedFilesAndOwnFolders)
{
    // Another user, for files this test gives away (as root; elsewhere those cases are skipped).
    const uid_t otherUser = ::geteuid() == 65534 ? 65533 : 65534;
    const std::string otherUid = "(uid " + std::to_string(otherUser) + ")";
    struct Case {
        const char* what;
        std::function<void(const std::string& folder, const std::string& file, const std::string& good)> make;
        std::string trusted;  // why OpenTrustedFile refuses the file; empty: it opens it
        std::string own;      // why IsOwnFolder refuses the folder; empty: it is taken
    };
    const auto mode = [](const std::string& path, mode_t m) { ASSERT_EQ(::chmod(path.c_str(), m), 0) << path; };
    bool givenAway = true;
    const auto giveAway = [&givenAway, otherUser](const std::string& path) {
        givenAway = ::chown(path.c_str(), otherUser, otherUser) == 0;
    };
    using Paths = const std::string&;
    const Case cases[] = {
        {"a file of this user's in a folder of this user's", [](Paths, Paths, Paths) {}, "", ""},
        {"a file its group may write", [&](Paths, Paths file, Paths) { mode(file, 0664); },
         "group or others may write it (mode 0664)", ""},
        {"a file others may write", [&](Paths, Paths file, Paths) { mode(file, 0646); },
         "group or others may write it (mode 0646)", ""},
        {"another user's file", [&](Paths, Paths file, Paths) { giveAway(file); }, "another user's file " + otherUid,
         ""},
        {"a link to a file of this user's",
         [](Paths, Paths file, Paths good) {
             std::filesystem::remove(file);
             ASSERT_EQ(::symlink((good + "/lib.so").c_str(), file.c_str()), 0);
         },
         "a symbolic link to ", ""},
        {"a FIFO",
         [](Paths, Paths file, Paths) {
             std::filesystem::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
         },
         "not a regular file", ""},
        {"a folder in the file's place",
         [](Paths, Paths file, Paths) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         "not a regular file", ""},
        {"no file", [](Paths, Paths file, Paths) { std::filesystem::remove(file); }, "no such file", ""},
        {"a folder its group may write", [&](Paths folder, Paths, Paths) { mode(folder, 0775); },
         "group or others may write its folder (mode 0775)", ""},
        {"a folder others may write", [&](Paths folder, Paths, Paths) { mode(folder, 0757); },
         "group or others may write its folder (mode 0757)", ""},
        {"a sticky folder others may write", [&](Paths folder, Paths, Paths) { mode(folder, 01777); }, "", ""},
        {"another user's file in a sticky folder others may write",
         [&](Paths folder, Paths file, Paths) {
             mode(folder, 01777);
             giveAway(file);
         },
         "another user's file " + otherUid, ""},
        {"another user's folder", [&](Paths folder, Paths, Paths) { giveAway(folder); },
         "its folder belongs to another user " + otherUid, "another user's folder"},
        {"a link to a folder of this user's",
         [](Paths folder, Paths, Paths good) {
             std::filesystem::remove_all(folder);
             ASSERT_EQ(::symlink(good.c_str(), folder.c_str()), 0);
         },
         "its folder is a symbolic link", "a symbolic link"},
        {"a file in the folder's place",
         [](Paths folder, Paths, Paths) {
             std::filesystem::remove_all(folder);
             ASSERT_TRUE(WriteDataToFile(folder, "x", 1));
         },
         "its folder is not a folder", "not a folder"},
        {"no folder", [](Paths folder, Paths, Paths) { std::filesystem::remove_all(folder); }, "no such folder",
         "no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zemtest::TempDir dir;
        // The file to trust in its folder, and a sound copy of both elsewhere for links to point to.
        const std::string folder = dir.Path() + "/lib";
        const std::string good = dir.Path() + "/good";
        for (const std::string& f : {folder, good}) {
            std::filesystem::create_directory(f);
            mode(f, 0755);
            ASSERT_TRUE(WriteDataToFile(f + "/lib.so", "library", 7));
            mode(f + "/lib.so", 0644);
        }
        const std::string file = folder + "/lib.so";
        givenAway = true;
        c.make(folder, file, good);
        if (!givenAway) {
            std::printf("skipped \"%s\": files cannot be given to another user here\n", c.what);
            continue;
        }
        // A FIFO's writer side is held open, so that a blocking open returns too (and the case only tells how it
        // is judged).
        const int fifoWriter = c.what == std::string("a FIFO") ? ::open(file.c_str(), O_RDWR | O_CLOEXEC) : -1;

        std::string why;
        const int fd = OpenTrustedFile(folder + "/", "lib.so", &why);
        if (c.trusted.empty()) {
            ASSERT_GE(fd, 0) << why;
            // Blocking again, and the file itself.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            char text[16] = {};
            EXPECT_EQ(::read(fd, text, sizeof text), 7);
            EXPECT_STREQ(text, "library");
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(why.substr(0, c.trusted.size()), c.trusted) << why;
        }
        if (fifoWriter >= 0) {
            ::close(fifoWriter);
        }

        std::string ownWhy;
        EXPECT_EQ(IsOwnFolder(folder, &ownWhy), c.own.empty()) << ownWhy;
        EXPECT_EQ(ownWhy, c.own);
        std::string openWhy;
        const int folderFd = OpenOwnFolder(folder + "/", &openWhy);
        EXPECT_EQ(folderFd >= 0, c.own.empty()) << openWhy;
        EXPECT_EQ(openWhy, c.own);
        if (folderFd >= 0) {
            struct stat opened {};
            struct stat named {};
            EXPECT_EQ(::fstat(folderFd, &opened), 0);
            EXPECT_EQ(::lstat(folder.c_str(), &named), 0);
            EXPECT_EQ(opened.st_ino, named.st_ino) << "the folder itself";
            ::close(folderFd);
        }
    }
    // A refused link names where it points.
    std::string why;
    zemtest::TempDir dir;
    const std::string target = dir.Path() + "/target.so";
    ASSERT_TRUE(WriteDataToFile(target, "library", 7));
    ASSERT_EQ(::symlink(target.c_str(), (dir.Path() + "/lib.so").c_str()), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_EQ(OpenTrustedFile(dir.Path(), "lib.so", &why), -1);
    EXPECT_EQ(why, "a symbolic link to " + target);
}
