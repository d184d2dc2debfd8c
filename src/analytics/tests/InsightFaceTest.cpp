// Face features: the text form, the process's face object over the installation's face library (the stand-in
// library beside this test program, as an installation has its own), and an installation folder without a usable
// library.
#include "WalkerFaces.h"

#include "analytics/search/InsightFace.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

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
// (the output untouched) and gives distance 0; it still works in the installation's folder.
TEST(InsightFaceTest, WithoutAUsableLibraryTheObjectIsNotReadyAndSaysWhyOnce)
{
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    const std::string library = CInsightFace::GetLibraryPath();
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string log = GetDefaultLogger()->GetFilePath();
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
        zemtest::TempDir dir;
        const std::string folder = dir.Path();
        if (c.library) {
            std::filesystem::copy_file(library, folder + "/" + CInsightFace::kLibrary);
        }
        if (c.detectionModel) {
            std::filesystem::create_directory(folder + "/" + CInsightFace::kDetectionModel);
        }
        CPathEnvironments::GetInstance().Init(folder + "/zem");
        {
            CInsightFace face;
            CPathEnvironments::GetInstance().Init(program);
            EXPECT_FALSE(face.IsReady()) << c.what;
            EXPECT_EQ(std::filesystem::current_path(), Canonical(folder)) << c.what;
            FaceFeature out = Ramp(1.0f);
            EXPECT_EQ(face.GetFeatureMap(folder + "/face.png", out), 0) << c.what;
            EXPECT_EQ(out, Ramp(1.0f)) << c.what;
            EXPECT_EQ(face.Identity(Ramp(1), Ramp(2)), 0.0f) << c.what;
        }
        const std::vector<std::string> lines = zemtest::LinesWith(log, folder + "/");
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << c.what << ": " << lines[0];
        std::filesystem::current_path(before);
    }
}
