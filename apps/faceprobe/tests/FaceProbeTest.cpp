// The face library's process on its own, as the client starts it: with the stand-in library of this test program's
// folder (and libraries that are no library, or lack its functions), its exit code says how far it got with the
// library; given its two sockets it first says the same, then answers extractions and distances until they close.

#include "TestServices.h"
#include "analytics/search/InsightFace.h"
#include "core/FileUtil.h"
#include "core/Util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The folder of this test program, where the build put faceprobe and the stand-in library with its model files.
std::string ProgramFolder()
{
    return fs::path(ReadLinkTarget("/proc/self/exe")).parent_path().string();
}

// An installation folder with faceprobe, a library (the stand-in unless given) and the model files.
struct ProbeInstallation {
    zemtest::TempDir dir;
    std::string folder = dir.Path() + "/site";
    std::string probe;
    std::string library;

    explicit ProbeInstallation(const std::string& libraryFrom = ProgramFolder() + "/" + CInsightFace::kLibrary,
                               bool models = true)
    {
        probe = zemtest::InstallCopy(ProgramFolder() + "/" + CInsightFace::kLoadCheckProgram, folder,
                                     CInsightFace::kLoadCheckProgram);
        library = zemtest::InstallCopy(libraryFrom, folder, CInsightFace::kLibrary, 0644);
        if (models) {
            fs::create_directories(folder + "/mtcnn_model");
            fs::create_directories(folder + "/feature_model");
            std::ofstream(folder + "/" + CInsightFace::kFeatureParameters) << "parameters";
            std::ofstream(folder + "/" + CInsightFace::kFeatureSymbols) << "symbols";
        }
    }
};

class Switches {
public:
    explicit Switches(const char* switches) { ::setenv("ZEM_FAKE_FACE_LIBRARY", switches, 1); }
    ~Switches() { ::unsetenv("ZEM_FAKE_FACE_LIBRARY"); }
};

// Runs the process on the installation's library with the picture folder ("-": none) and the descriptors to pass;
// its process id.
pid_t StartProbe(const ProbeInstallation& site, const std::string& pictureFolder, std::vector<int> pass = {},
                 const std::string& owner = std::to_string(::getpid()))
{
    const int library = ::open(site.library.c_str(), O_RDONLY | O_CLOEXEC);
    CUtil::StartOptions options;
    options.quiet = true;
    options.folder = site.folder;
    options.input = library;
    options.pass = std::move(pass);
    const pid_t pid = CUtil::RunTrustedProgram(site.probe, {site.probe, owner, pictureFolder}, options);
    ::close(library);
    return pid;
}

// Its exit code, or 128 + the signal that ended it.
int EndOf(pid_t pid)
{
    const int status = CUtil::WaitProcess(pid, 60000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

// Alone (no sockets), it says by its exit code how far it got: loaded, started and made the feature of its picture;
// started without a face in it; started, asked for no picture; not started (no model files); lacking a function; no
// library at all; no folder for its picture. A crash on its picture ends it by the signal. It runs for its client
// only.
TEST(FaceProbe, ItsExitCodeSaysHowFarItGot)
{
    zemtest::TempDir elsewhere;
    const std::string text = elsewhere.Path() + "/text.so";
    std::ofstream(text) << "no library";
    std::string noFunctions;
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1",
                                  "/usr/lib64/libz.so.1", "/usr/lib/libz.so.1"}) {
        std::error_code ec;
        const fs::path real = fs::canonical(candidate, ec);
        if (!ec) {
            noFunctions = real.string();
            break;
        }
    }
    ASSERT_FALSE(noFunctions.empty());
    struct Case {
        const char* what;
        std::string library;  // empty: the stand-in
        bool models;
        const char* switches;
        bool picture;
        int code;
    };
    const Case cases[] = {
        {"made a feature", "", true, "", true, CInsightFace::kProbeMadeFeature},
        {"found no face", "", true, "no-face", true, CInsightFace::kProbeNoFeature},
        {"asked for no picture", "", true, "", false, CInsightFace::kProbeStarted},
        {"no model files", "", false, "", true, CInsightFace::kProbeNotStarted},
        {"no library", text, true, "", true, CInsightFace::kProbeNotLoaded},
        {"a library without its functions", noFunctions, true, "", true, CInsightFace::kProbeNoFunctions},
        {"crashed on its picture", "", true, "crash-extract", true, 128 + SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeInstallation site = c.library.empty() ? ProbeInstallation(ProgramFolder() + "/" + CInsightFace::kLibrary,
                                                                       c.models)
                                                   : ProbeInstallation(c.library, c.models);
        const std::string pictures = site.dir.Path() + "/pictures";
        fs::create_directory(pictures);
        Switches switches(c.switches);
        const pid_t pid = StartProbe(site, c.picture ? pictures : "-");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(EndOf(pid), c.code);
        if (c.code != 128 + SIGSEGV) {
            EXPECT_TRUE(zemtest::FileNames(pictures).empty()) << "its picture stays";
        }
    }
    ProbeInstallation site;
    // A folder it cannot write its picture into: it vouches for nothing.
    const pid_t noFolder = StartProbe(site, site.dir.Path() + "/missing");
    ASSERT_GT(noFolder, 0);
    EXPECT_EQ(EndOf(noFolder), CInsightFace::kProbeNoPicture);
    // Not its client's: it does nothing.
    const pid_t other = StartProbe(site, "-", {}, "1");
    ASSERT_GT(other, 0);
    EXPECT_EQ(EndOf(other), 1);
}

// Given its two sockets, it first sends how far it got, then answers each picture with the library's result and
// feature and each pair of features with their distance, until its client closes them: then it ends with the same
// code.
TEST(FaceProbe, GivenItsSocketsItAnswersUntilTheyClose)
{
    ProbeInstallation site;
    int extractions[2];
    int distances[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, extractions), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, distances), 0);
    const std::string pictures = site.dir.Path() + "/pictures";
    fs::create_directory(pictures);
    const pid_t pid = StartProbe(site, pictures, {extractions[1], distances[1]});
    ::close(extractions[1]);
    ::close(distances[1]);
    ASSERT_GT(pid, 0);
    FaceProbeReady ready{};
    ASSERT_EQ(::recv(extractions[0], &ready, sizeof ready, 0), static_cast<ssize_t>(sizeof ready));
    EXPECT_EQ(ready.code, CInsightFace::kProbeMadeFeature);
    EXPECT_EQ(ready.initResult, 0);
    EXPECT_EQ(ready.extractResult, 0);

    // A path that is no picture: the library's own code.
    const std::string path = ProgramFolder() + "/mtcnn_model";
    ASSERT_EQ(::send(extractions[0], path.data(), path.size(), 0), static_cast<ssize_t>(path.size()));
    FaceExtractAnswer answer{};
    ASSERT_EQ(::recv(extractions[0], &answer, sizeof answer, 0), static_cast<ssize_t>(sizeof answer));
    EXPECT_EQ(answer.result, 3);  // the stand-in's "no picture it reads"
    FaceDistanceRequest request{};
    request.a[0] = 3.0f;
    request.a[1] = 4.0f;
    ASSERT_EQ(::send(distances[0], &request, sizeof request, 0), static_cast<ssize_t>(sizeof request));
    float distance = 0;
    ASSERT_EQ(::recv(distances[0], &distance, sizeof distance, 0), static_cast<ssize_t>(sizeof distance));
    EXPECT_FLOAT_EQ(distance, 5.0f);

    ::close(extractions[0]);
    ::close(distances[0]);
    EXPECT_EQ(EndOf(pid), CInsightFace::kProbeMadeFeature);
}
