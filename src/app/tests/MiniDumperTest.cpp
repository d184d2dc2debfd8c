// The crash handler: a fault writes a stack report naming the faulting function and the process still ends by
// the signal; only the first dumper writes; report names and permissions.

#include "app/MiniDumper.h"
#include "core/FileUtil.h"
#include "core/PathEnvironments.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

extern "C" __attribute__((noinline)) void ZemTestCrashHere(volatile int* target)
{
    *target = 42;
}

volatile int g_afterRaise = 0;

// Throws what nothing will catch.
extern "C" __attribute__((noinline)) void ZemTestThrowHere(int kind)
{
    if (kind == 0) {
        throw std::runtime_error("the reply nests too deep");
    }
    throw kind;
}

// Not a tail call: its own frame stays on the stack under raise.
extern "C" __attribute__((noinline)) void ZemTestRaiseHere()
{
    raise(SIGSEGV);
    g_afterRaise = 1;
}

namespace {

// The folder the death test's child writes into: the parent's, handed down through the environment (the child
// runs the test body again from its start).
std::string DumpFolder(const std::string& fresh)
{
    if (const char* given = std::getenv("ZEM_DUMPER_TEST_FOLDER")) {
        return given;
    }
    setenv("ZEM_DUMPER_TEST_FOLDER", fresh.c_str(), 1);
    return fresh;
}

std::vector<std::filesystem::path> Reports(const std::string& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".dmp") {
            found.push_back(entry.path());
        }
    }
    return found;
}


}  // namespace

class MiniDumperDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { unsetenv("ZEM_DUMPER_TEST_FOLDER"); }
    zemtest::TempDir m_dir;
};

TEST_F(MiniDumperDeathTest, FaultWritesTheStackOfTheFaultingFunction)
{
    // The Dump folder does not exist yet: the first crash makes it.
    const std::string folder = DumpFolder(m_dir.Path() + "/Dump");
    EXPECT_EXIT(
        {
            CMiniDumper dumper;
            dumper.SetDumpFolder(folder);
            ZemTestCrashHere(nullptr);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const auto reports = Reports(folder);
    ASSERT_EQ(reports.size(), 1u);
    struct stat info {};
    ASSERT_EQ(stat(reports[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = zemtest::ReadFile(reports[0]);
    EXPECT_NE(text.find("Signal 11 (SIGSEGV)"), std::string::npos) << text;
    EXPECT_NE(text.find("address 0x0000000000000000"), std::string::npos) << text;
    // The first frame is the faulting function itself.
    EXPECT_NE(text.find("#0 "), std::string::npos) << text;
    const size_t frame = text.find("ZemTestCrashHere");
    ASSERT_NE(frame, std::string::npos) << text;
    EXPECT_LT(frame, text.find("#1 ")) << text;
    EXPECT_NE(text.find("End of report"), std::string::npos);
}

TEST_F(MiniDumperDeathTest, SentSignalNamesTheSenderAndTheInterruptedFunctions)
{
    const std::string folder = DumpFolder(m_dir.Path());
    EXPECT_EXIT(
        {
            CMiniDumper dumper;
            dumper.SetDumpFolder(folder);
            ZemTestRaiseHere();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const auto reports = Reports(folder);
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = zemtest::ReadFile(reports[0]);
    EXPECT_NE(text.find("sent by process"), std::string::npos) << text;
    EXPECT_NE(text.find("ZemTestRaiseHere"), std::string::npos) << text;
}

TEST_F(MiniDumperDeathTest, AbortIsReportedAndEndsTheProcess)
{
    const std::string folder = DumpFolder(m_dir.Path());
    EXPECT_EXIT(
        {
            CMiniDumper dumper;
            dumper.SetDumpFolder(folder);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    ASSERT_EQ(Reports(folder).size(), 1u);
    EXPECT_NE(zemtest::ReadFile(Reports(folder)[0]).find("(SIGABRT)"), std::string::npos);
}

// An abort says what ended the process: the exception nothing caught (its type, and its text when it has one), or
// std::terminate called without one; a plain abort() says nothing more. The stack is the aborting thread's, from
// where the exception was thrown.
TEST_F(MiniDumperDeathTest, AnAbortSaysWhatEndedTheProcess)
{
    const struct {
        const char* name;
        std::function<void()> end;
        const char* note;   // "": none
        const char* frame;  // a function the stack shows
    } cases[] = {
        {"uncaught exception", [] { std::thread([] { ZemTestThrowHere(0); }).join(); },
         "Uncaught exception of type std::runtime_error: the reply nests too deep", "ZemTestThrowHere"},
        {"uncaught exception without a text", [] { std::thread([] { ZemTestThrowHere(1); }).join(); },
         "Uncaught exception of type int", "ZemTestThrowHere"},
        {"std::terminate", [] { std::terminate(); }, "std::terminate called without an exception", "terminate"},
        {"abort()", [] { std::abort(); }, "", "abort"},
    };
    const std::string base = DumpFolder(m_dir.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = base + "/" + std::to_string(&c - cases);
        EXPECT_EXIT(
            {
                CMiniDumper dumper;
                dumper.SetDumpFolder(folder);
                c.end();
            },
            ::testing::KilledBySignal(SIGABRT), "");
        const auto reports = Reports(folder);
        ASSERT_EQ(reports.size(), 1u);
        const std::string text = zemtest::ReadFile(reports[0]);
        EXPECT_NE(text.find("(SIGABRT)"), std::string::npos) << text;
        if (*c.note != '\0') {
            EXPECT_NE(text.find(std::string("\n") + c.note + "\n"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("Uncaught"), std::string::npos) << text;
            EXPECT_EQ(text.find("std::terminate called"), std::string::npos) << text;
        }
        EXPECT_NE(text.find(c.frame, text.find("Stack of")), std::string::npos) << text;
        EXPECT_NE(text.find("End of report"), std::string::npos) << text;
    }
}

TEST_F(MiniDumperDeathTest, WithoutAnyDumperLeftTheSystemEndsTheProcessAlone)
{
    const std::string folder = DumpFolder(m_dir.Path());
    EXPECT_EXIT(
        {
            {
                CMiniDumper dumper;
                dumper.SetDumpFolder(folder);
            }
            ZemTestCrashHere(nullptr);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(Reports(folder).empty());
}

TEST(MiniDumper, OnlyTheFirstDumperIsInstalled)
{
    CMiniDumper first;
    CMiniDumper second;
    EXPECT_TRUE(first.IsInstalled());
    EXPECT_FALSE(second.IsInstalled());
}

TEST(MiniDumper, ReportNames)
{
    CMiniDumper dumper;
    char name[256];
    ASSERT_TRUE(dumper.MakeDumpFileName(2020, 10, 8, 14, 30, 5, name, sizeof name));
    // The client's own reports have no kind: the program name, then the date directly.
    const std::string program = GetFileNameOfPath(CPathEnvironments::GetInstance().GetProgramPath());
    EXPECT_EQ(std::string(name), program + "-20201008-143005.dmp");
    dumper.SetKind(CMiniDumper::kKindHang);
    ASSERT_TRUE(dumper.MakeDumpFileName(999, 1, 2, 3, 4, 5, name, sizeof name));
    EXPECT_EQ(std::string(name), program + "-Hang 9990102-030405.dmp");
    EXPECT_FALSE(dumper.MakeDumpFileName(2020, 1, 1, 0, 0, 0, name, 10));
}

TEST(MiniDumper, NoReportGoesThroughALinkOrIntoAnotherUsersFolder)
{
    zemtest::TempDir dir;
    const std::string other = dir.Path() + "/other";
    ASSERT_TRUE(CreateDirectoryRecursive(other));
    ASSERT_EQ(symlink(other.c_str(), (dir.Path() + "/Dump").c_str()), 0);
    CMiniDumper dumper;
    char path[CMiniDumper::kPathSize] = {};
    dumper.SetDumpFolder(dir.Path() + "/Dump");
    EXPECT_FALSE(dumper.WriteDump(SIGSEGV, nullptr, nullptr, path, sizeof path));
    EXPECT_TRUE(Reports(other).empty()) << path;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(other.c_str(), 12345, 12345), 0);
        dumper.SetDumpFolder(other);
        EXPECT_FALSE(dumper.WriteDump(SIGSEGV, nullptr, nullptr, path, sizeof path));
        EXPECT_TRUE(Reports(other).empty()) << path;
        ASSERT_EQ(chown(other.c_str(), 0, 0), 0);
    }
    // No folder: no report; the user's own folder takes it.
    dumper.SetDumpFolder(std::string());
    EXPECT_FALSE(dumper.WriteDump(SIGSEGV, nullptr, nullptr, path, sizeof path));
    dumper.SetDumpFolder(other);
    EXPECT_TRUE(dumper.WriteDump(SIGSEGV, nullptr, nullptr, path, sizeof path));
    EXPECT_EQ(Reports(other).size(), 1u);
}
