#include "local/LocalFile.h"

#include "LocalTestSupport.h"
#include "local/AppSettings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int g_pausePipe = -1;

// In the child: tells the parent the new file is written and flushed, then waits to be killed before the
// rename.
void PauseBeforeRename(const std::string&)
{
    char byte = 1;
    (void)!write(g_pausePipe, &byte, 1);
    for (;;) {
        pause();
    }
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(LocalFile, ReplacesWholeAndKeepsPermissions)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/a.xml";
    ASSERT_TRUE(WriteLocalFile(path, "one"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteLocalFile(path, "two"));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(zemtest::ReadFile(path), "two");
    ASSERT_TRUE(WriteLocalFile(path, "secret", LocalFileAccess::OwnerOnly));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.xml"});

    EXPECT_FALSE(WriteLocalFile(dir.Path() + "/missing/a.xml", "x"));
    EXPECT_FALSE(WriteLocalFile("", "x"));
}

TEST(LocalFile, AWriterKilledBeforeTheRenameLeavesThePreviousFile)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/AppSettings.xml";
    CAppSettings before;
    before.SetFilePath(path);
    before.InteropServerPort = 1111;
    ASSERT_TRUE(before.SaveToFile());
    const std::string previous = zemtest::ReadFile(path);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        g_pausePipe = fds[1];
        SetLocalFileRenameHook(PauseBeforeRename);
        CAppSettings after = before;
        after.InteropServerPort = 2222;
        after.SaveToFile();
        _exit(3);
    }
    close(fds[1]);
    char byte = 0;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    close(fds[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(zemtest::ReadFile(path), previous);
    CAppSettings loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.InteropServerPort, 1111);
    // The killed writer's whole new file is there, under its temporary name only.
    std::vector<std::string> names = FolderEntries(dir.Path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "AppSettings.xml");
    EXPECT_NE(zemtest::ReadFile(dir.Path() + "/" + names[1]).find("<InteropServerPort>2222<"), std::string::npos);
}

TEST(LocalFile, UnreadableFilesAreKeptAside)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/x.xml";
    EXPECT_FALSE(KeepUnreadableFile(path));
    localtest::WriteText(path, "first");
    EXPECT_TRUE(KeepUnreadableFile(path));
    localtest::WriteText(path, "second");
    EXPECT_TRUE(KeepUnreadableFile(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(zemtest::ReadFile(path + ".bad"), "second");
}

#ifdef ZEM_LOCALINFO_DUMP
// The start-up files of an empty folder, written by the tool as the client writes them, and read back the same.
TEST(LocalInfoDump, CreatesTheFilesAndASecondRunReadsThemUnchanged)
{
    zemtest::TempDir dir;
    std::string first;
    ASSERT_EQ(zemtest::RunProgram({ZEM_LOCALINFO_DUMP, dir.Path()}, &first), 0);
    for (const char* line : {"Company=OVIX\n", "EventMonitor.MaxChannel=16\n", "EventMonitor.Rows=2\n",
                             "EventMonitor.Cols=2\n", "MaxFPS=30\n", "Language=Auto\n", "LoginEnd=1\n",
                             "EventMonitor=320,180,1600,948,0\n", "ManagementServerPort=80\n"}) {
        EXPECT_NE(first.find(line), std::string::npos) << line;
    }
    const std::vector<std::string> files = {"AppSettings.xml", "ConnectionInfo.xml", "MonitorRectInfo.xml",
                                            "System_etc.xml",  "buyer.xml",          "hidden.xml"};
    ASSERT_EQ(FolderEntries(dir.Path()), files);
    std::vector<std::string> contents;
    for (const std::string& name : files) {
        EXPECT_EQ(localtest::XmllintErrors(dir.Path() + "/" + name), "") << name;
        contents.push_back(zemtest::ReadFile(dir.Path() + "/" + name));
    }

    std::string second;
    ASSERT_EQ(zemtest::RunProgram({ZEM_LOCALINFO_DUMP, dir.Path()}, &second), 0);
    EXPECT_EQ(second, first);
    ASSERT_EQ(FolderEntries(dir.Path()), files);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(zemtest::ReadFile(dir.Path() + "/" + files[i]), contents[i]) << files[i];
    }

    std::string usage;
    EXPECT_EQ(zemtest::RunProgram({ZEM_LOCALINFO_DUMP}, &usage, 60, true), 2);
}
#endif
