// The search settings pages' view of the face selection panel, as the program makes it: a walker's face picture
// gives, through the face library of the program's folder, the feature the analytics-server fixture stores with
// that face.
#include "FacePanelWait.h"
#include "QtTestEnvironment.h"
#include "../../analytics/tests/WalkerFaces.h"

#include "analytics/search/InsightFace.h"
#include "panels/MetaSearchInputAdapters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
