#include "core/NamedMutex.h"

#include "ScopedEnv.h"
#include "TestServices.h"
#include "core/Util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A lock name no other test run uses.
std::string NamedMutexTestName(const char* what)
{
    return std::string("core-test-") + what + "-" + std::to_string(getpid());
}

}  // namespace

TEST(NamedMutex, OneOwnerAtATime)
{
    zemtest::TempDir runtime;
    zemtest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    const std::string name = NamedMutexTestName("one");

    EXPECT_FALSE(CNamedMutex::IsHeld(name));
    CNamedMutex first;
    ASSERT_TRUE(first.Create(name));
    EXPECT_TRUE(first.IsOwned());
    EXPECT_TRUE(first.Create(name));  // already ours
    EXPECT_EQ(CNamedMutex::GetLockPath(name), runtime.Path() + "/zem/" + name + ".lock");

    CNamedMutex second;
    EXPECT_FALSE(second.Create(name));
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_TRUE(CNamedMutex::IsHeld(name));
    EXPECT_TRUE(first.IsOwned());  // the probe took nothing away

    first.Release();
    EXPECT_FALSE(CNamedMutex::IsHeld(name));
    EXPECT_TRUE(second.Create(name));
    EXPECT_FALSE(second.AlreadyExists());
}

TEST(NamedMutex, TakenWhenFreeOnceTheOwnerLetsGoOrNotAtAllAfterRelease)
{
    zemtest::TempDir runtime;
    zemtest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    const std::string name = NamedMutexTestName("later");
    CNamedMutex owner;
    ASSERT_TRUE(owner.Create(name));

    CNamedMutex waiting;
    waiting.TakeWhenFree(name);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(waiting.IsOwned());
    owner.Release();
    for (int i = 0; i < 100 && !waiting.IsOwned(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(waiting.IsOwned());
    EXPECT_FALSE(owner.Create(name));
    EXPECT_TRUE(owner.AlreadyExists());

    // Given up while still waiting: the waiting ends, and the lock stays with its owner.
    CNamedMutex late;
    late.TakeWhenFree(name);
    late.Release();
    waiting.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(late.IsOwned());
    EXPECT_TRUE(owner.Create(name));
}

TEST(NamedMutex, NamesWithSlashesStayInTheLockFolder)
{
    zemtest::TempDir runtime;
    zemtest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    EXPECT_EQ(CNamedMutex::GetLockPath("../a/b"), runtime.Path() + "/zem/.._a_b.lock");
    EXPECT_EQ(CNamedMutex::GetLockPath(".."), runtime.Path() + "/zem/_...lock");
    CNamedMutex mutex;
    EXPECT_TRUE(mutex.Create("Main Watchdog"));
}

TEST(NamedMutex, FallsBackToAPrivateTmpFolder)
{
    zemtest::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
    const std::string folder = CNamedMutex::GetLockFolder();
    EXPECT_EQ(folder, "/tmp/zem-" + std::to_string(geteuid()));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    zemtest::TempDir notMine;  // a runtime folder that is no folder is not used
    zemtest::ScopedEnv bad("XDG_RUNTIME_DIR", notMine.Path() + "/missing");
    EXPECT_EQ(CNamedMutex::GetLockFolder(), folder);
}

// Another user who makes "/tmp/zem-<uid>" first decides nothing: the locks go to a folder in the home.
TEST(NamedMutex, ATmpFolderOfAnotherUserIsNotUsed)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    constexpr uid_t kOther = 65534;
    zemtest::TempDir home;
    ASSERT_EQ(chown(home.Path().c_str(), kOther, kOther), 0);
    const std::string taken = "/tmp/zem-" + std::to_string(kOther);
    std::filesystem::remove_all(taken);
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);  // root's, made first
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(kOther) != 0 || setuid(kOther) != 0) {
            _exit(2);
        }
        setenv("HOME", home.Path().c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        const std::string folder = CNamedMutex::GetLockFolder();
        CNamedMutex mutex;
        _exit(folder == home.Path() + "/.zem-locks" && mutex.Create("Taken Watchdog") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::filesystem::remove_all(taken);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat info {};
    ASSERT_EQ(stat((home.Path() + "/.zem-locks").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kOther);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(NamedMutex, AStartedProgramDoesNotInheritTheLock)
{
    zemtest::TempDir runtime;
    zemtest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    const std::string name = NamedMutexTestName("inherit");
    ZEM_REQUIRE_PROGRAM(sleep, "sleep");
    pid_t child = -1;
    {
        CNamedMutex mutex;
        ASSERT_TRUE(mutex.Create(name));
        child = CUtil::StartProcess({sleep, "30"}, CUtil::StartOptions{});
        ASSERT_GT(child, 0);
    }
    // The owner gave the lock up; the program it started still runs and must not hold it.
    EXPECT_FALSE(CNamedMutex::IsHeld(name));
    kill(child, SIGKILL);
    EXPECT_EQ(CUtil::WaitProcess(child, -1) & 0x7f, SIGKILL);
}
