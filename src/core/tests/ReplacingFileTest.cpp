#include "core/ReplacingFile.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Another user, for files this test gives away (as root; elsewhere those cases are skipped).
uid_t OtherUser()
{
    return ::geteuid() == 65534 ? 65533 : 65534;
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

struct stat StatOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

}  // namespace

// The saved file replaces whatever had the name, and takes permissions of its own: a file of this user's keeps
// its permissions (never set-uid or set-gid), a file another user owned or a link gives none of its own, a link
// is replaced and what it pointed to is left alone.
TEST(ReplacingFile, ReplacesWhateverHadTheNameWithPermissionsOfItsOwn)
{
    struct Case {
        const char* what;
        bool givenAway;  // the case gives the old file to another user
        std::function<void(const std::string& path, const std::string& victim)> make;
        CReplacingFile::Access access;
        mode_t mode;  // the saved file's permission bits
    };
    const mode_t fresh = NewFileMode();
    const Case cases[] = {
        {"nothing", false, [](const std::string&, const std::string&) {}, CReplacingFile::Access::Kept, fresh},
        {"a file of this user's", false, [](const std::string& p, const std::string&) { WriteText(p, "old", 0640); },
         CReplacingFile::Access::Kept, 0640},
        {"a set-uid file of this user's", false,
         [](const std::string& p, const std::string&) { WriteText(p, "old", 04755); }, CReplacingFile::Access::Kept,
         0755},
        {"a set-gid file of this user's", false,
         [](const std::string& p, const std::string&) { WriteText(p, "old", 02770); }, CReplacingFile::Access::Kept,
         0770},
        {"another user's file", true,
         [](const std::string& p, const std::string&) {
             WriteText(p, "theirs", 06777);
             if (::chown(p.c_str(), OtherUser(), OtherUser()) == 0) {
                 ASSERT_EQ(::chmod(p.c_str(), 06777), 0);  // a change of owner drops set-uid and set-gid
             }
         },
         CReplacingFile::Access::Kept, fresh},
        {"a link to a file of this user's", false,
         [](const std::string& p, const std::string& victim) {
             WriteText(victim, "victim", 0604);
             ASSERT_EQ(::symlink(victim.c_str(), p.c_str()), 0);
         },
         CReplacingFile::Access::Kept, fresh},
        {"a dangling link", false,
         [](const std::string& p, const std::string& victim) { ASSERT_EQ(::symlink(victim.c_str(), p.c_str()), 0); },
         CReplacingFile::Access::Kept, fresh},
        {"a file others may read, saved for its owner only", false,
         [](const std::string& p, const std::string&) { WriteText(p, "old", 0644); },
         CReplacingFile::Access::OwnerOnly, 0600},
        {"nothing, saved for its owner only", false, [](const std::string&, const std::string&) {},
         CReplacingFile::Access::OwnerOnly, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zemtest::TempDir dir;
        const std::string path = dir.Path() + "/saved.txt";
        const std::string victim = dir.Path() + "/victim.txt";
        c.make(path, victim);
        if (c.givenAway && StatOf(path).st_uid != OtherUser()) {
            std::printf("skipped \"%s\": files cannot be given to another user here\n", c.what);
            continue;
        }
        const bool victimThere = fs::exists(fs::symlink_status(victim));
        int error = -1;
        ASSERT_TRUE(CReplacingFile::Replace(path, "new", c.access, &error));
        EXPECT_EQ(error, 0);
        const struct stat info = StatOf(path);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 07777, c.mode) << std::oct << (info.st_mode & 07777);
        EXPECT_EQ(zemtest::ReadFile(path), "new");
        if (victimThere) {
            EXPECT_EQ(zemtest::ReadFile(victim), "victim");
            EXPECT_EQ(StatOf(victim).st_mode & 07777, 0604u);
        }
        // Nothing but the saved file (and what a link pointed to) is left.
        const std::vector<std::string> left = victimThere ? std::vector<std::string>{"saved.txt", "victim.txt"}
                                                          : std::vector<std::string>{"saved.txt"};
        EXPECT_EQ(zemtest::FileNames(dir.Path()), left);
    }
}

// A write that fails at any step leaves the old file whole and no temporary file, at once and after the writer
// goes, and tells the system's reason.
TEST(ReplacingFile, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile)
{
    // The steps are run in a child, where a write error can be injected with a file size limit. Its exit code is
    // 0 when the steps failed with the error expected, else what went otherwise.
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> make;
        std::string name;
        int error;
        bool writes = true;       // the steps get as far as writing
        bool commits = true;      // ... and as far as putting the file in place
        bool sizeLimited = false; // the child may write no more than 1000 bytes to any file
        bool root = true;         // the case can be arranged as root
    };
    const std::string tooLong(NAME_MAX + 1, 'x');
    const Case cases[] = {
        {"a write beyond the file size limit", nullptr, "saved.txt", EFBIG, true, true, true},
        {"no folder", nullptr, "missing/saved.txt", ENOENT, false, false},
        {"a folder in the file's place",
         [](const std::string& f) {
             fs::remove(f + "/busy");
             fs::create_directories(f + "/busy/inside");
         },
         "busy", EISDIR},
        {"a name longer than the file system takes", nullptr, tooLong, ENAMETOOLONG},
        {"a folder this user may not write", [](const std::string& f) { ASSERT_EQ(::chmod(f.c_str(), 0555), 0); },
         "saved.txt", EACCES, false, false, false, false},
        {"a writer that goes before it commits", nullptr, "saved.txt", 0, true, false},
    };
    const std::string old(5000, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.root && ::geteuid() == 0) {
            std::printf("skipped \"%s\": the superuser may write every folder\n", c.what);
            continue;
        }
        zemtest::TempDir dir;
        const std::string folder = dir.Path() + "/work";
        fs::create_directory(folder);
        const std::string path = folder + "/" + c.name;
        std::error_code ec;
        if (c.name.size() <= NAME_MAX && fs::exists(fs::path(path).parent_path(), ec)) {
            WriteText(path, old);
        }
        if (c.make) {
            c.make(folder);
        }
        const std::vector<std::string> before = zemtest::FileNames(folder);
        const int outcome = zemtest::RunInChild(
            [&]() -> int {
                if (c.sizeLimited) {
                    std::signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{1000, 1000};
                    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                        return 90;
                    }
                }
                CReplacingFile file(path);
                const bool opened = file.Open();
                if (opened != c.writes) {
                    return 10;
                }
                const bool written = opened && file.Write(std::string(4096, 'n'));
                if (written != (c.writes && !c.sizeLimited)) {
                    return 11;
                }
                if (c.commits && written && file.Commit()) {
                    return 12;
                }
                if (file.GetError() != c.error) {
                    return 13;
                }
                // No temporary file is left, even while the writer is there, once a step failed.
                if (c.error != 0 && zemtest::FileNames(folder) != before) {
                    return 14;
                }
                return 0;
            },
            20000);
        EXPECT_EQ(outcome, 0) << "10: opened, 11: written, 12: committed, 13: another error, 14: a file left";
        EXPECT_EQ(zemtest::FileNames(folder), before);
        if (fs::is_regular_file(path, ec)) {
            EXPECT_EQ(zemtest::ReadFile(path), old);
        }
        ::chmod(folder.c_str(), 0700);
    }
}

std::string g_temporaryName;

void KeepTemporaryName(const std::string& temporaryPath)
{
    g_temporaryName = fs::path(temporaryPath).filename().string();
}

// Every name the file system takes is saved: the temporary name is cut to fit beside it, never inside a character.
TEST(ReplacingFile, EveryNameTheFileSystemTakesIsSaved)
{
    zemtest::TempDir dir;
    std::string korean;
    while (korean.size() + 3 <= NAME_MAX) {
        korean += "\xED\x95\x9C";  // three bytes each
    }
    CReplacingFile::SetBeforeRenameHook(KeepTemporaryName);
    for (const std::string& name :
         {std::string(240, 'a'), std::string(NAME_MAX, 'b'), korean, std::string("c"), std::string(".hidden")}) {
        SCOPED_TRACE(name.size());
        const std::string path = dir.Path() + "/" + name;
        WriteText(path, "old");
        int error = 0;
        EXPECT_TRUE(CReplacingFile::Replace(path, "new", CReplacingFile::Access::Kept, &error)) << std::strerror(error);
        EXPECT_EQ(zemtest::ReadFile(path), "new");
        EXPECT_EQ(zemtest::FileNames(dir.Path()), std::vector<std::string>{name});
        // The name, or as much of it as fits, in whole characters, and a suffix of its own.
        const std::string kept = g_temporaryName.substr(0, g_temporaryName.find('.', name[0] == '.' ? 1 : 0));
        EXPECT_LE(g_temporaryName.size(), size_t{NAME_MAX});
        EXPECT_EQ(name.substr(0, kept.size()), kept);
        if (name == korean) {
            EXPECT_EQ(kept.size() % 3, 0u) << kept.size();
        }
        fs::remove(path);
    }
    CReplacingFile::SetBeforeRenameHook(nullptr);
}

// Put in place only when nothing has the name: a second writer's file is dropped and the first one's kept.
TEST(ReplacingFile, CommitIfAbsentKeepsWhatIsThere)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/key";
    CReplacingFile first(path, CReplacingFile::Access::OwnerOnly);
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(first.Write("first"));
    ASSERT_TRUE(first.CommitIfAbsent());
    EXPECT_EQ(StatOf(path).st_mode & 0777, 0600u);

    CReplacingFile second(path, CReplacingFile::Access::OwnerOnly);
    ASSERT_TRUE(second.Open());
    ASSERT_TRUE(second.Write("second"));
    EXPECT_FALSE(second.CommitIfAbsent());
    EXPECT_EQ(second.GetError(), EEXIST);
    EXPECT_EQ(zemtest::ReadFile(path), "first");
    EXPECT_EQ(zemtest::FileNames(dir.Path()), std::vector<std::string>{"key"});
}

// A writer that opens the file by name itself (a library writing a workbook) writes the very file put in place.
TEST(ReplacingFile, AnotherWriterWritesTheVeryFileThroughItsWriterPath)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/book.xlsx";
    CReplacingFile file(path);
    ASSERT_TRUE(file.Open());
    {
        FILE* other = std::fopen(file.WriterPath().c_str(), "wb");
        ASSERT_NE(other, nullptr);
        std::fputs("workbook", other);
        std::fclose(other);
    }
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(zemtest::ReadFile(path), "workbook");
    EXPECT_EQ(zemtest::FileNames(dir.Path()), std::vector<std::string>{"book.xlsx"});
}
