// Face features: the text form, the process's face object over the installation's face library (the stand-in
// library and the load check program beside this test program, as an installation has its own), and installation
// folders whose library is missing, could have been changed by another user, or crashes or hangs while it loads.
#include "WalkerFaces.h"

#include "analytics/search/InsightFace.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Another user, for files this test gives away (as root; elsewhere those cases are skipped).
constexpr uid_t kOtherUser = 65534;

// An installation folder of this user's (mode 0755 whatever the umask) with the stand-in library and the load check
// program of this test program's folder, the model files as `models` says.
struct Installation {
    zemtest::TempDir dir;
    std::string folder = dir.Path();
    std::string library = folder + "/" + CInsightFace::kLibrary;
    std::string check = folder + "/" + CInsightFace::kLoadCheckProgram;

    explicit Installation(bool withLibrary = true, bool detectionModel = true, bool featureModel = false)
    {
        if (withLibrary) {
            zemtest::InstallCopy(CInsightFace::GetLibraryPath(), folder, CInsightFace::kLibrary);
        }
        zemtest::InstallCopy(CInsightFace::GetLoadCheckPath(), folder, CInsightFace::kLoadCheckProgram);
        if (detectionModel) {
            fs::create_directory(folder + "/" + CInsightFace::kDetectionModel);
        }
        if (featureModel) {
            fs::create_directory(folder + "/feature_model");
            std::ofstream(folder + "/" + CInsightFace::kFeatureParameters) << "parameters";
            std::ofstream(folder + "/" + CInsightFace::kFeatureSymbols) << "symbols";
        }
    }
};

// The process's log lines that name the folder's files.
std::vector<std::string> LinesOf(const Installation& installation)
{
    return zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), installation.folder + "/");
}

// A face object made for the installation folder, as the program makes its own in its folder; the process's
// program folder and working folder are given back afterwards.
class FaceObjectOf {
public:
    explicit FaceObjectOf(const Installation& installation)
    {
        CPathEnvironments::GetInstance().Init(installation.folder + "/zem");
        m_face = std::make_unique<CInsightFace>();
        CPathEnvironments::GetInstance().Init(m_program);
    }
    ~FaceObjectOf()
    {
        m_face.reset();
        std::error_code ec;
        fs::current_path(m_before, ec);
    }
    CInsightFace& operator*() { return *m_face; }
    CInsightFace* operator->() { return m_face.get(); }

private:
    const std::string m_program = CPathEnvironments::GetInstance().GetProgramPath();
    const fs::path m_before = fs::current_path();
    std::unique_ptr<CInsightFace> m_face;
};

// The stand-in library's test switches for the libraries loaded while it lives.
class FakeLibrarySwitches {
public:
    explicit FakeLibrarySwitches(const char* switches) { ::setenv("ZEM_FAKE_FACE_LIBRARY", switches, 1); }
    ~FakeLibrarySwitches() { ::unsetenv("ZEM_FAKE_FACE_LIBRARY"); }
};

FaceFeature Ramp(float scale)
{
    FaceFeature f{};
    for (size_t i = 0; i < f.size(); ++i) {
        f[i] = scale * static_cast<float>(i) / 128.0f;
    }
    return f;
}

std::filesystem::path Canonical(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::weakly_canonical(path, ec);
}

}  // namespace

TEST(InsightFaceTest, TextFormRoundTrips)
{
    const FaceFeature feature = Ramp(0.75f);
    std::string text;
    ASSERT_TRUE(CInsightFace::FeatureMapToStr(feature, text));
    EXPECT_EQ(text.size(), 684u);
    EXPECT_EQ(text.back(), '=');
    EXPECT_NE(text[682], '=');
    FaceFeature back{};
    ASSERT_TRUE(CInsightFace::StrToFeatureMap(text, back));
    EXPECT_EQ(back, feature);
}

TEST(InsightFaceTest, BadTextLeavesFeature)
{
    FaceFeature out = Ramp(1.0f);
    const FaceFeature before = out;
    EXPECT_FALSE(CInsightFace::StrToFeatureMap("", out));
    EXPECT_FALSE(CInsightFace::StrToFeatureMap("not base64!", out));
    EXPECT_EQ(out, before);
}

// The process's object loads the library of the program's folder and works in that folder: a walker's face picture
// gives the feature the analytics-server fixture stores with that walker's face; other walkers' faces lie beyond
// every similarity level; a file that is no picture gives the library's code, logged.
TEST(InsightFaceTest, TheProcesssObjectUsesTheLibraryOfTheProgramsFolder)
{
    CInsightFace& face = CInsightFace::GetInstance();
    ASSERT_TRUE(face.IsReady()) << CInsightFace::GetLibraryPath();
    EXPECT_EQ(&CInsightFace::GetInstance(), &face);
    EXPECT_EQ(std::filesystem::current_path(), Canonical(CPathEnvironments::GetInstance().GetBaseFolder()));
    const std::string log = GetDefaultLogger()->GetFilePath();
    const std::string ready = "INFO - The face library " + CInsightFace::GetLibraryPath() + " is ready.";
    EXPECT_FALSE(zemtest::LinesWith(log, ready).empty());

    zemtest::TempDir dir;
    ASSERT_TRUE(facetest::WriteWalkerFaces(dir.Path()));
    FaceFeature features[3] = {};
    for (int person = 0; person < 3; ++person) {
        ASSERT_EQ(face.GetFeatureMap(facetest::WalkerFacePicture(dir.Path(), person), features[person]), 0);
        FaceFeature stored{};
        ASSERT_TRUE(CInsightFace::StrToFeatureMap(facetest::WalkerFaceFeature(dir.Path(), person), stored));
        EXPECT_LT(face.Identity(features[person], stored), 1e-4f) << "person " << person;
        EXPECT_EQ(face.Identity(features[person], features[person]), 0.0f);
        for (int other = 0; other < person; ++other) {
            EXPECT_GT(face.Identity(features[person], features[other]), 1.1f) << person << " and " << other;
        }
    }

    const std::string notPicture = dir.Path() + "/notes.png";
    std::ofstream(notPicture) << "no picture";
    FaceFeature out = Ramp(1.0f);
    const int32_t code = face.GetFeatureMap(notPicture, out);
    EXPECT_NE(code, 0);
    EXPECT_EQ(out, Ramp(1.0f));
    EXPECT_FALSE(
        zemtest::LinesWith(log, "insightface_cpu_feature_extract failed.. ret=" + std::to_string(code)).empty());

    // The library's distance is the Euclidean one.
    FaceFeature a{};
    a[0] = 3.0f;
    a[1] = 4.0f;
    EXPECT_FLOAT_EQ(face.Identity(a, FaceFeature{}), 5.0f);
}

// An installation folder without a usable library: the object is not ready, says why in one line, makes no feature
// (the output untouched) and gives distance 0; it still works in the installation's folder. A library that is there
// is said to be loading first.
TEST(InsightFaceTest, WithoutAUsableLibraryTheObjectIsNotReadyAndSaysWhyOnce)
{
    struct Case {
        const char* what;
        bool library;
        bool detectionModel;
        const char* line;
    };
    const Case cases[] = {
        {"no library", false, true, "INFO - The face library is not available ("},
        {"no model files", true, false, "ERROR - insightface_cpu_init failed.. ret=1: "},
        {"no feature model", true, true, "ERROR - insightface_cpu_init failed.. ret=2: "},
    };
    for (const Case& c : cases) {
        Installation installation(c.library, c.detectionModel);
        {
            FaceObjectOf face(installation);
            EXPECT_FALSE(face->IsReady()) << c.what;
            EXPECT_EQ(fs::current_path(), Canonical(installation.folder)) << c.what;
            FaceFeature out = Ramp(1.0f);
            EXPECT_EQ(face->GetFeatureMap(installation.folder + "/face.png", out), 0) << c.what;
            EXPECT_EQ(out, Ramp(1.0f)) << c.what;
            EXPECT_EQ(face->Identity(Ramp(1), Ramp(2)), 0.0f) << c.what;
        }
        const std::vector<std::string> lines = LinesOf(installation);
        ASSERT_EQ(lines.size(), c.library ? 2u : 1u) << c.what;
        if (c.library) {
            EXPECT_NE(lines[0].find("INFO - Loading the face library " + installation.library + "."),
                      std::string::npos)
                << lines[0];
        }
        EXPECT_NE(lines.back().find(c.line), std::string::npos) << c.what << ": " << lines.back();
    }
}

// A library, or its folder, that someone but this user or root could have put there or could change is not loaded:
// one line names the file and why, and nothing of it runs (no load is begun; with a load check program another user
// could change, the load begins and ends there). A sticky folder that others may write keeps its files its owners',
// so a library of this user's there is used.
TEST(InsightFaceTest, ALibraryAnotherUserCouldChangeIsRefusedWithTheFileAndWhy)
{
    struct Case {
        const char* what;
        bool givenAway;  // the case gives a file or folder to another user
        std::function<void(const Installation&)> make;
        const char* why;     // empty: the library is used
        bool begun = false;  // the load begins before it is refused
    };
    zemtest::TempDir elsewhere;
    const std::string othersFolder = elsewhere.Path() + "/others";
    fs::create_directory(othersFolder);
    ::chmod(othersFolder.c_str(), 0777);
    const bool otherUser = ::chown(othersFolder.c_str(), kOtherUser, kOtherUser) == 0;
    const std::string othersCopy = othersFolder + "/" + CInsightFace::kLibrary;
    fs::copy_file(CInsightFace::GetLibraryPath(), othersCopy);
    const auto mode = [](const std::string& path, mode_t m) { ASSERT_EQ(::chmod(path.c_str(), m), 0) << path; };
    const Case cases[] = {
        {"another user's file", true,
         [](const Installation& i) { ASSERT_EQ(::chown(i.library.c_str(), kOtherUser, kOtherUser), 0); },
         "another user's file (uid 65534)"},
        {"a file others may write", false, [&](const Installation& i) { mode(i.library, 0666); },
         "group or others may write it (mode 0666)"},
        {"a file its group may write", false, [&](const Installation& i) { mode(i.library, 0775); },
         "group or others may write it (mode 0775)"},
        {"a link to a file in another user's folder that others may write", false,
         [&](const Installation& i) {
             fs::remove(i.library);
             fs::create_symlink(othersCopy, i.library);
         },
         "a symbolic link to "},
        {"not a regular file", false,
         [](const Installation& i) {
             fs::remove(i.library);
             ASSERT_EQ(::mkfifo(i.library.c_str(), 0644), 0);
         },
         "not a regular file"},
        {"a folder others may write", false, [&](const Installation& i) { mode(i.folder, 0777); },
         "group or others may write its folder (mode 0777)"},
        {"a folder of another user's", true,
         [](const Installation& i) { ASSERT_EQ(::chown(i.folder.c_str(), kOtherUser, kOtherUser), 0); },
         "its folder belongs to another user (uid 65534)"},
        {"a load check program others may write", false, [&](const Installation& i) { mode(i.check, 0666); },
         "its load check ", true},
        {"a sticky folder others may write", false, [&](const Installation& i) { mode(i.folder, 01777); }, ""},
    };
    for (const Case& c : cases) {
        if (c.givenAway && !otherUser) {
            std::printf("skipped \"%s\": files cannot be given to another user here\n", c.what);
            continue;
        }
        Installation installation(true, true, true);
        c.make(installation);
        bool ready = false;
        {
            FaceObjectOf face(installation);
            ready = face->IsReady();
        }
        const std::vector<std::string> lines = LinesOf(installation);
        if (c.why[0] == '\0') {
            EXPECT_TRUE(ready) << c.what;
            continue;
        }
        EXPECT_FALSE(ready) << c.what;
        // A load check program that is refused says so itself, with the file and why.
        ASSERT_EQ(lines.size(), c.begun ? 3u : 1u) << c.what << ": " << (lines.empty() ? "" : lines.back());
        if (c.begun) {
            EXPECT_NE(lines[1].find("ERROR - The program '" + installation.check + "' is not run: "), std::string::npos)
                << lines[1];
        }
        const std::string expected = "ERROR - The face library " + installation.library + " is not used: " + c.why;
        EXPECT_NE(lines.back().find(expected), std::string::npos) << c.what << ": " << lines.back();
    }
    EXPECT_NE(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), "a symbolic link to " + othersCopy).size(), 0u);
}

// A library that crashes, hangs or ends its process while it loads, starts or makes the feature of a picture is found
// in the load check process, which holds the client's libraries (a library whose start crashes only beside Qt, which
// this process does not hold, is found there too): the object is not ready, one line names the file and what became
// of it, and this process goes on (a library loaded here would have ended it or held it). A library that starts
// slowly but within the time limit, or finds no face in the check's picture, is used.
TEST(InsightFaceTest, ALibraryThatCrashesOrHangsWhileItLoadsIsNotUsedAndTheProcessGoesOn)
{
    struct Case {
        const char* what;
        const char* switches;
        int limitMs;
        const char* why;  // empty: the library is used
    };
#if defined(ZEM_SANITIZE_address)
    // The sanitizer's handler ends the crashed check with its own code, once its report is written: without asking its
    // symbolizer, which would read the library's name, /proc/self/fd/0, as its own input and wait for ever.
    const std::string sanitizerOptions = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (sanitizerOptions + ":symbolize=0").c_str(), 1);
    const char* crashed = "it ended its load check process with code ";
#else
    const char* crashed = "it crashed while it was loaded, started or asked for a feature (signal 11 in its load "
                          "check process)";
#endif
    const int limit = CInsightFace::kLoadCheckTimeLimitMs;
    const char* hung = "it did not finish loading, starting and making a feature within 300 ms";
    const Case cases[] = {
        {"crashes while it loads", "crash-load", limit, crashed},
        {"hangs while it loads", "hang-load", 300, hung},
        {"hangs while it starts", "sleep-init=600000", 300, hung},
        {"crashes while it starts beside Qt", "crash-init-beside-qt", limit, crashed},
        {"crashes while it makes a feature", "crash-extract", limit, crashed},
        {"hangs while it makes a feature", "sleep-extract=600000", 300, hung},
        {"ends its process with code 0 while it makes a feature", "exit-extract=0", limit,
         "it ended its load check process with code 0"},
        {"starts slowly", "sleep-init=300", limit, ""},
        {"finds no face in the check's picture", "no-face", limit, ""},
    };
    for (const Case& c : cases) {
        CInsightFace::SetLoadCheckTimeLimitMs(c.limitMs);
        Installation installation(true, true, true);
        bool ready = false;
        {
            FakeLibrarySwitches switches(c.switches);
            FaceObjectOf face(installation);
            ready = face->IsReady();
        }
        const std::vector<std::string> lines = LinesOf(installation);
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_NE(lines[0].find("INFO - Loading the face library " + installation.library + "."), std::string::npos)
            << lines[0];
        if (c.why[0] == '\0') {
            EXPECT_TRUE(ready) << c.what;
            EXPECT_NE(lines[1].find("INFO - The face library " + installation.library + " is ready."),
                      std::string::npos)
                << lines[1];
            continue;
        }
        EXPECT_FALSE(ready) << c.what;
        const std::string expected = "ERROR - The face library " + installation.library + " is not used: " + c.why;
        EXPECT_NE(lines[1].find(expected), std::string::npos) << c.what << ": " << lines[1];
    }
    CInsightFace::SetLoadCheckTimeLimitMs(CInsightFace::kLoadCheckTimeLimitMs);
#if defined(ZEM_SANITIZE_address)
    ::setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
#endif
}

namespace {

// The library's process of an installation: this process's child running its load check program.
pid_t LibraryProcessOf(const Installation& installation)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = zemtest::ReadFile(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == ::getpid() && ReadLinkTarget(entry.path().string() + "/exe") ==
                                        fs::weakly_canonical(installation.check, ec).string()) {
            return static_cast<pid_t>(std::stoi(name));
        }
    }
    return 0;
}

}  // namespace

namespace {

// The stand-in's account of the pictures that entered it ("log-extract") and its hold on them ("hold-extract"), for
// the libraries loaded while this object lives: from Hold on, each picture is noted and kept inside the library until
// Release (at the latest, the end of this object).
class HeldLibrary {
public:
    explicit HeldLibrary(const std::string& folder)
        : m_log(folder + "/entered"), m_hold(folder + "/hold"),
          m_switches(("log-extract=" + m_log + ",hold-extract=" + m_hold).c_str())
    {
    }
    ~HeldLibrary() { Release(); }
    void Hold()
    {
        std::ofstream(m_log).close();
        std::ofstream(m_hold).close();
    }
    void Release()
    {
        std::error_code ec;
        std::filesystem::remove(m_hold, ec);
    }
    // The pictures that entered the library, in their order.
    std::vector<std::string> Entered() const
    {
        std::vector<std::string> lines;
        std::istringstream text(zemtest::ReadFile(m_log));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::string m_log;
    std::string m_hold;
    FakeLibrarySwitches m_switches;
};

struct FeatureAnswer {
    int32_t result = -1;
    FaceFeature feature{};
};

std::future<FeatureAnswer> AskForFeatureLater(CInsightFace& face, const std::string& picture)
{
    return std::async(std::launch::async, [&face, picture] {
        FeatureAnswer answer;
        answer.result = face.GetFeatureMap(picture, answer.feature);
        return answer;
    });
}

bool IsFeatureOf(const FaceFeature& feature, const std::string& storedText)
{
    FaceFeature stored{};
    if (!CInsightFace::StrToFeatureMap(storedText, stored)) {
        return false;
    }
    double distance = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
        distance += (feature[i] - stored[i]) * (feature[i] - stored[i]);
    }
    return distance < 1e-8;
}

}  // namespace

// While a picture hangs inside the library, the pictures asked for meanwhile do not enter it: each gives up its place
// to the one after it, unasked, and only the latest waits. Once the library lets the first go, the one waiting is
// asked in its turn; no other picture ever entered.
TEST(InsightFaceTest, WhileAPictureHangsInTheLibraryNoOtherEntersAndOnlyTheLatestWaits)
{
    Installation installation(true, true, true);
    zemtest::TempDir dir;
    ASSERT_TRUE(facetest::WriteWalkerFaces(dir.Path()));
    const auto picture = [&](int n) { return facetest::WalkerFacePicture(dir.Path(), n % 3); };
    std::future<FeatureAnswer> first;
    std::vector<std::future<FeatureAnswer>> later;
    HeldLibrary library(dir.Path());  // (goes before the calls are waited for: whatever fails, they are let go)
    FaceObjectOf face(installation);
    ASSERT_TRUE(face->IsReady());

    library.Hold();
    first = AskForFeatureLater(*face, picture(0));
    ASSERT_TRUE(zemtest::WaitUntil([&] { return library.Entered().size() == 1; }, 30000));
    for (int n = 1; n <= 4; ++n) {
        later.push_back(AskForFeatureLater(*face, picture(n)));
    }
    const auto answered = [&] {
        return std::count_if(later.begin(), later.end(), [](const std::future<FeatureAnswer>& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    };
    ASSERT_TRUE(zemtest::WaitUntil([&] { return answered() == 3 || library.Entered().size() > 1; }, 30000));
    ASSERT_EQ(library.Entered(), std::vector<std::string>{picture(0)});
    ASSERT_EQ(answered(), 3) << "of 4 gave up their places";
    std::optional<int> waiting;
    for (int n = 1; n <= 4; ++n) {
        std::future<FeatureAnswer>& call = later[n - 1];
        if (call.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            waiting = n;
            continue;
        }
        EXPECT_EQ(call.get().result, CInsightFace::kNotAsked) << "call " << n;
    }
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    library.Release();
    const FeatureAnswer answer = first.get();
    EXPECT_EQ(answer.result, 0);
    EXPECT_TRUE(IsFeatureOf(answer.feature, facetest::WalkerFaceFeature(dir.Path(), 0)));
    const FeatureAnswer last = later[*waiting - 1].get();
    EXPECT_EQ(last.result, 0);
    EXPECT_TRUE(IsFeatureOf(last.feature, facetest::WalkerFaceFeature(dir.Path(), *waiting % 3)));
    EXPECT_EQ(library.Entered(), (std::vector<std::string>{picture(0), picture(*waiting)}));
}

// The object goes (as at the process's end) while a picture is still inside the library: the library's process ends
// with it, and the call comes back unasked instead of ending or holding this process.
TEST(InsightFaceTest, AnObjectThatGoesEndsTheLibrarysProcessUnderACallStillInsideIt)
{
    Installation installation(true, true, true);
    zemtest::TempDir dir;
    ASSERT_TRUE(facetest::WriteWalkerFaces(dir.Path()));
    const std::string picture = facetest::WalkerFacePicture(dir.Path(), 1);
    HeldLibrary library(dir.Path());
    std::future<FeatureAnswer> inside;
    pid_t process = 0;
    {
        std::optional<FaceObjectOf> face(std::in_place, installation);
        ASSERT_TRUE((*face)->IsReady());
        library.Hold();
        inside = AskForFeatureLater(**face, picture);
        ASSERT_TRUE(zemtest::WaitUntil([&] { return library.Entered().size() == 1; }, 30000));
        process = LibraryProcessOf(installation);
        ASSERT_GT(process, 0);
        face.reset();
    }
    ASSERT_EQ(inside.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(inside.get().result, CInsightFace::kNotAsked);
    EXPECT_TRUE(zemtest::WaitUntil([&] { return ::kill(process, 0) != 0; }, 10000)) << "the library's process stays";
}

namespace {

// The folders the load check left in the temporary folder it was given.
std::vector<std::string> LeftPictureFolders(const std::string& tmp)
{
    std::vector<std::string> left;
    for (const std::string& name : zemtest::FileNames(tmp)) {
        if (name.rfind("faceprobe-", 0) == 0) {
            left.push_back(name);
        }
    }
    return left;
}

// Short time limits and pauses, and a temporary folder of the test's own, for the face objects made while it lives.
class QuickFaceLibrary {
public:
    explicit QuickFaceLibrary(int restartPauseMs, int extractLimitMs = CInsightFace::kExtractTimeLimitMs)
    {
        CInsightFace::SetRestartPauseMs(restartPauseMs);
        CInsightFace::SetExtractTimeLimitMs(extractLimitMs);
        ::setenv("TMPDIR", m_tmp.Path().c_str(), 1);
    }
    ~QuickFaceLibrary()
    {
        CInsightFace::SetRestartPauseMs(CInsightFace::kRestartPauseMs);
        CInsightFace::SetExtractTimeLimitMs(CInsightFace::kExtractTimeLimitMs);
        if (m_before) {
            ::setenv("TMPDIR", m_before->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    const std::string& Tmp() const { return m_tmp.Path(); }

private:
    zemtest::TempDir m_tmp;
    std::optional<std::string> m_before =
        std::getenv("TMPDIR") != nullptr ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
};

}  // namespace

// A library that passes its load check but crashes on its second picture in a process (the check's picture is the
// first): each pick it crashes on is refused (kCrashed, a line naming the picture), this process goes on, and the
// library's process is started again for the next pick, which makes the walker's feature; distances are answered
// by the new process. Crashes with a good answer between them are not failures in a row: the library stays in use.
TEST(InsightFaceTest, APictureTheLibraryCrashesOnIsRefusedAndItsProcessStartsAgainForTheNext)
{
    QuickFaceLibrary quick(100);
    Installation installation(true, true, true);
    zemtest::TempDir dir;
    ASSERT_TRUE(facetest::WriteWalkerFaces(dir.Path()));
    FakeLibrarySwitches switches("crash-extract-at=2");
    FaceObjectOf face(installation);
    ASSERT_TRUE(face->IsReady());
    for (int pick = 0; pick < 4; ++pick) {
        SCOPED_TRACE("pick " + std::to_string(pick));
        const std::string picture = facetest::WalkerFacePicture(dir.Path(), pick % 3);
        FaceFeature feature = Ramp(1.0f);
        const int32_t result = face->GetFeatureMap(picture, feature);
        if (pick % 2 == 0) {
            EXPECT_EQ(result, CInsightFace::kCrashed);
            EXPECT_EQ(feature, Ramp(1.0f));
            const std::string line = "ERROR - The face library " + installation.library + " ended its process (";
            const std::vector<std::string> lines = zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), line);
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find(") on the picture [" + picture + "]; it is started again for the next call in "
                                        "100 ms."),
                      std::string::npos)
                << lines.back();
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(IsFeatureOf(feature, facetest::WalkerFaceFeature(dir.Path(), pick % 3)));
            FaceFeature stored{};
            ASSERT_TRUE(CInsightFace::StrToFeatureMap(facetest::WalkerFaceFeature(dir.Path(), pick % 3), stored));
            EXPECT_LT(face->Identity(feature, stored), 1e-4f);
        }
        EXPECT_TRUE(face->IsReady());
    }
    EXPECT_TRUE(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(),
                                   "ERROR - The face library " + installation.library + " is not used: ")
                    .empty());
    EXPECT_TRUE(LeftPictureFolders(quick.Tmp()).empty());
}

// A library that crashes on every picture but its load check's own, or hangs on them: each pick is refused (kCrashed,
// or kNoAnswer once the time limit has passed and its process was ended), the process is started again after a pause
// that doubles with each failure in a row, and after three in a row the library is given up with one line: no
// feature, no distance, no process started any more. This process goes on throughout.
TEST(InsightFaceTest, ALibraryThatFailsItsProcessAgainAndAgainIsGivenUpWithOneLine)
{
    struct Case {
        const char* what;
        const char* switches;
        int32_t refusal;
    };
    const Case cases[] = {
        {"crashes on every picture but its check's", "crash-extract-but-check", CInsightFace::kCrashed},
        {"hangs on every picture but its check's", "hang-extract-but-check", CInsightFace::kNoAnswer},
    };
    constexpr int kPauseMs = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuickFaceLibrary quick(kPauseMs, 300);
        Installation installation(true, true, true);
        zemtest::TempDir dir;
        ASSERT_TRUE(facetest::WriteWalkerFaces(dir.Path()));
        FakeLibrarySwitches switches(c.switches);
        FaceObjectOf face(installation);
        ASSERT_TRUE(face->IsReady());
        std::chrono::steady_clock::time_point failedAt{};
        for (int pick = 0; pick < CInsightFace::kMaxFailuresInARow; ++pick) {
            SCOPED_TRACE("pick " + std::to_string(pick));
            FaceFeature feature = Ramp(1.0f);
            const int32_t result = face->GetFeatureMap(facetest::WalkerFacePicture(dir.Path(), pick), feature);
            const auto now = std::chrono::steady_clock::now();
            EXPECT_EQ(result, c.refusal);
            EXPECT_EQ(feature, Ramp(1.0f));
            if (pick > 0) {
                // The process was started again no sooner than the pause after the failure before.
                EXPECT_GE(now - failedAt, std::chrono::milliseconds(kPauseMs << (pick - 1)));
            }
            failedAt = now;
        }
        EXPECT_FALSE(face->IsReady());
        const std::string given = "ERROR - The face library " + installation.library +
                                  " is not used: it failed in its process 3 times in a row; no face feature can be "
                                  "made and face searches are refused.";
        EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), given).size(), 1u);
        FaceFeature feature = Ramp(1.0f);
        EXPECT_EQ(face->GetFeatureMap(facetest::WalkerFacePicture(dir.Path(), 0), feature), 0);
        EXPECT_EQ(feature, Ramp(1.0f));
        EXPECT_EQ(face->Identity(Ramp(1), Ramp(2)), 0.0f);
        EXPECT_EQ(LibraryProcessOf(installation), 0) << "a process was started again";
        EXPECT_TRUE(LeftPictureFolders(quick.Tmp()).empty());
    }
}

// The load check's picture goes with its folder whatever became of the check: also when the library crashes or
// hangs on it, or ends its process.
TEST(InsightFaceTest, TheLoadChecksPictureGoesAlsoWhenTheLibraryCrashesOnIt)
{
#if defined(ZEM_SANITIZE_address)
    const std::string sanitizerOptions = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (sanitizerOptions + ":symbolize=0").c_str(), 1);
#endif
    for (const char* switches : {"crash-extract", "sleep-extract=600000", "exit-extract=3", ""}) {
        SCOPED_TRACE(switches);
        QuickFaceLibrary quick(100);
        CInsightFace::SetLoadCheckTimeLimitMs(std::string(switches).rfind("sleep", 0) == 0 ? 300
                                                                                          : CInsightFace::kLoadCheckTimeLimitMs);
        Installation installation(true, true, true);
        {
            FakeLibrarySwitches fake(switches);
            FaceObjectOf face(installation);
            EXPECT_EQ(face->IsReady(), switches[0] == '\0');
        }
        CInsightFace::SetLoadCheckTimeLimitMs(CInsightFace::kLoadCheckTimeLimitMs);
        EXPECT_TRUE(LeftPictureFolders(quick.Tmp()).empty());
    }
#if defined(ZEM_SANITIZE_address)
    ::setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
#endif
}
