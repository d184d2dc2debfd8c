// The search settings pages' view of the face selection panel.
#include "QtTestEnvironment.h"

#include "panels/MetaSearchInputAdapters.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MetaSearchInputAdaptersTest, FaceInputReadsThePanelsChoiceAndFeature)
{
    QTemporaryDir dir;
    QImage image(QSize(64, 48), QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0x90, 0x70));
    const QString path = dir.filePath("face.png");
    ASSERT_TRUE(image.save(path));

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
    face.FacePanel().m_showMessage = [](const std::string&) {};
    ASSERT_TRUE(face.FacePanel().LoadPicture(path.toStdString()));
    EXPECT_EQ(input->GetFeatureText(), face.FacePanel().GetFeatureText());
    EXPECT_FALSE(input->GetFeatureText().empty());
    face.FacePanel().ChoiceBox().setCurrentIndex(2);
    EXPECT_EQ(input->GetSimilarityIndex(), 2);
}
