// Face features: the text form, readiness without an engine, and the vector engine's distances.
#include "analytics/search/InsightFace.h"

#include <gtest/gtest.h>

namespace {

FaceFeature Ramp(float scale)
{
    FaceFeature f{};
    for (size_t i = 0; i < f.size(); ++i) {
        f[i] = scale * static_cast<float>(i) / 128.0f;
    }
    return f;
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

TEST(InsightFaceTest, NotReadyWithoutEngine)
{
    CInsightFace::SetEngine(nullptr);
    CInsightFace& face = CInsightFace::GetInstance();
    EXPECT_FALSE(face.IsReady());
    FaceFeature out{};
    EXPECT_EQ(face.GetFeatureMap("/nowhere.jpg", out), 0);
    EXPECT_EQ(face.Identity(Ramp(1), Ramp(2)), 0.0f);
}

TEST(InsightFaceTest, VectorEngineGivesEuclideanDistance)
{
    auto engine = std::make_shared<CVectorFaceEngine>();
    FaceFeature a{};
    a[0] = 3.0f;
    a[1] = 4.0f;
    engine->AddPicture("/faces/a.jpg", a);
    CInsightFace::SetEngine(engine);
    CInsightFace& face = CInsightFace::GetInstance();
    ASSERT_TRUE(face.IsReady());
    FaceFeature got{};
    EXPECT_EQ(face.GetFeatureMap("/faces/a.jpg", got), 0);
    EXPECT_EQ(got, a);
    EXPECT_NE(face.GetFeatureMap("/faces/none.jpg", got), 0);
    EXPECT_FLOAT_EQ(face.Identity(a, FaceFeature{}), 5.0f);
    CInsightFace::SetEngine(nullptr);
}
