// The search settings pages' view of the face selection panel, as the program makes it: a walker's face picture
// gives, through the face library of the program's folder, the feature the analytics-server fixture stores with
// that face; a library that crashes on the operator's pictures costs the picks it crashes on, never the client.
#include "FacePanelWait.h"
#include "Heartbeat.h"
#include "QtTestEnvironment.h"
#include "../../analytics/tests/WalkerFaces.h"

#include "analytics/search/InsightFace.h"
#include "core/Base64.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/MultiLang.h"
#include "panels/FRSelectPanel.h"
#include "panels/MetaSearchInputAdapters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

TEST(MetaSearchInputAdaptersTest, FaceInputReadsThePanelsChoiceAndFeature)
{
    QTemporaryDir dir;
    const std::string faces = dir.path().toStdString();
    ASSERT_TRUE(facetest::WriteWalkerFaces(faces));

    MetaSearchInputs inputs;
    UseProgramSearchInputs(inputs);
    ASSERT_TRUE(inputs.faceInput);
    ASSERT_TRUE(inputs.objectInput);
    QWidget host;  // before the input: the input's panel goes first, then the host
    std::unique_ptr<IFaceSearchInput> input = inputs.faceInput();
    ASSERT_TRUE(input->Panel().Create(&host, 33003));
    EXPECT_EQ(input->GetSimilarityIndex(), 1);
    EXPECT_TRUE(input->GetFeatureText().empty());
    auto& face = static_cast<CFaceSearchInput&>(*input);
    std::vector<std::string> messages;
    face.FacePanel().m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    ASSERT_TRUE(face.FacePanel().LoadPicture(facetest::WalkerFacePicture(faces, 1)));
    ASSERT_TRUE(facepaneltest::WaitForFeature(face.FacePanel()));
    EXPECT_EQ(input->GetFeatureText(), face.FacePanel().GetFeatureText());
    EXPECT_TRUE(messages.empty());
    FaceFeature made{};
    FaceFeature stored{};
    ASSERT_TRUE(CInsightFace::StrToFeatureMap(input->GetFeatureText(), made));
    ASSERT_TRUE(CInsightFace::StrToFeatureMap(facetest::WalkerFaceFeature(faces, 1), stored));
    EXPECT_LT(CInsightFace::GetInstance().Identity(made, stored), 1e-4f) << input->GetFeatureText();
    EXPECT_NE(made, FaceFeature{});
    face.FacePanel().ChoiceBox().setCurrentIndex(2);
    EXPECT_EQ(input->GetSimilarityIndex(), 2);
}

namespace {

// Picks through the program's face input in a process whose face library (the stand-in of the program's folder)
// misbehaves as the switches say, started again 100 ms after a failure. Each pick's outcome in turn: the person
// whose feature it made (0-2), or -1 refused with the message of a picture the library could not read, or -2 a
// feature of 512 zero bytes without a message (no library any more). "" when every pick went so and the
// user-interface thread never stalled, else what went wrong.
std::string PicksThroughTheProgramsFaceInput(const char* switches, const std::vector<int>& picks,
                                             const std::vector<int>& outcomes)
{
    ::setenv("ZEM_FAKE_FACE_LIBRARY", switches, 1);
    CInsightFace::SetRestartPauseMs(100);
    QTemporaryDir dir;
    const std::string faces = dir.path().toStdString();
    if (!facetest::WriteWalkerFaces(faces)) {
        return "no walkers' faces";
    }
    MetaSearchInputs inputs;
    UseProgramSearchInputs(inputs);
    QWidget host;
    std::unique_ptr<IFaceSearchInput> input = inputs.faceInput();
    if (!input->Panel().Create(&host, 33003)) {
        return "no panel";
    }
    host.show();
    CFRSelectPanel& panel = static_cast<CFaceSearchInput&>(*input).FacePanel();
    std::vector<std::string> messages;
    panel.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    uitest::CHeartbeat heartbeat;
    std::string failures;
    for (size_t n = 0; n < picks.size(); ++n) {
        const std::string what = "pick " + std::to_string(n) + ": ";
        messages.clear();
        if (!panel.LoadPicture(facetest::WalkerFacePicture(faces, picks[n])) || !facepaneltest::WaitForFeature(panel)) {
            failures += what + "not answered; ";
            continue;
        }
        const std::string feature = input->GetFeatureText();
        if (outcomes[n] == -1) {
            if (!feature.empty() || messages != std::vector<std::string>{LangText(CFRSelectPanel::kExtractFailedText)}) {
                failures += what + "not refused with its message; ";
            }
            continue;
        }
        if (outcomes[n] == -2) {
            if (feature != Base64Encode(std::string(512, '\0')) || !messages.empty()) {
                failures += what + "not the feature of no library; ";
            }
            continue;
        }
        FaceFeature made{};
        FaceFeature stored{};
        CInsightFace::StrToFeatureMap(feature, made);
        CInsightFace::StrToFeatureMap(facetest::WalkerFaceFeature(faces, outcomes[n]), stored);
        if (!messages.empty() || feature.size() != 684u || CInsightFace::GetInstance().Identity(made, stored) > 1e-4f) {
            failures += what + "not the walker's feature; ";
        }
    }
    const qint64 stall = heartbeat.LongestStallMs();
    if (stall >= uitest::kStallBoundMs) {
        failures += "the user-interface thread stalled " + std::to_string(stall) + " ms; ";
    }
    return failures;
}

void ExpectSoundPicks(const std::function<std::string()>& picks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failures = picks();
            std::fprintf(stderr, "%s\n", failures.empty() ? "sound" : failures.c_str());
            std::fflush(stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "sound");
}

}  // namespace

// A face library that passes its load check but crashes on the second picture of each process (the check's is the
// first): every pick it crashes on is refused with the message of a picture it could not read, the client goes on,
// and the next pick, in the library's new process, makes the walker's feature.
TEST(MetaSearchInputAdaptersDeathTest, APickTheFaceLibraryCrashesOnIsRefusedAndTheNextMakesItsFeature)
{
    ExpectSoundPicks([] { return PicksThroughTheProgramsFaceInput("crash-extract-at=2", {0, 1, 2, 1}, {-1, 1, -1, 1}); });
}

// A face library that crashes on every picture but its load check's own: each pick is refused with the message, and
// after three failures in a row the library is given up (one line says so): the next pick gets the feature of no
// library, as without one, and face searches are refused.
TEST(MetaSearchInputAdaptersDeathTest, AFaceLibraryThatCrashesOnEveryPictureIsGivenUp)
{
    ExpectSoundPicks([] {
        const std::string givenUp = "is not used: it failed in its process 3 times in a row";
        const size_t before = zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), givenUp).size();
        std::string failures =
            PicksThroughTheProgramsFaceInput("crash-extract-but-check", {0, 1, 2, 0}, {-1, -1, -1, -2});
        if (CInsightFace::GetInstance().IsReady()) {
            failures += "the library is still used; ";
        }
        if (zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), givenUp).size() != before + 1) {
            failures += "not one line of the library given up; ";
        }
        return failures;
    });
}
