// The region-only conversion must give exactly the pixels of a whole-frame conversion.

#include "SyntheticFrames.h"
#include "kovra/ConvertYv12Frame.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <random>

namespace {

cv::Mat ConvertWholeFrame(const kovrasynth::Yv12Image& image)
{
    const cv::Mat yuv(image.height * 3 / 2, image.width, CV_8UC1, const_cast<uint8_t*>(image.pixels.data()));
    cv::Mat bgr;
    cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_YV12);
    return bgr;
}

TEST(ConvertYv12Frame, RegionEqualsWholeFrameConversion)
{
    struct Size {
        int width;
        int height;
    };
    std::mt19937 rng(7);
    for (const Size size : {Size{640, 480}, Size{38, 26}, Size{2, 2}, Size{1920, 1080}, Size{6, 4}}) {
        kovrasynth::Yv12Image image = kovrasynth::MakeBackground(size.width, size.height);
        kovrasynth::FillRandom(image, static_cast<uint32_t>(size.width * 7 + size.height));
        const cv::Mat whole = ConvertWholeFrame(image);
        const KovraFrame frame = image.Frame();

        std::vector<cv::Rect> rects{cv::Rect(0, 0, size.width, size.height), cv::Rect(0, 0, 1, 1),
                                    cv::Rect(size.width - 1, size.height - 1, 1, 1)};
        std::uniform_int_distribution<int> xs(0, size.width - 1), ys(0, size.height - 1);
        for (int i = 0; i < 40; ++i) {
            const int x = xs(rng), y = ys(rng);
            std::uniform_int_distribution<int> ws(1, size.width - x), hs(1, size.height - y);
            rects.emplace_back(x, y, ws(rng), hs(rng));
        }
        kovra::Yv12Workspace work;
        cv::Mat out;
        for (const cv::Rect& rect : rects) {
            kovra::ConvertYv12Frame(frame, rect, out, work);
            ASSERT_EQ(out.size(), rect.size());
            EXPECT_EQ(cv::norm(out, whole(rect), cv::NORM_INF), 0.0)
                << size.width << "x" << size.height << " rect " << rect;
        }
    }
}

TEST(ConvertYv12Frame, KeepsTheBuffersOfEqualRegions)
{
    kovrasynth::Yv12Image image = kovrasynth::MakeBackground(640, 480);
    kovrasynth::FillRandom(image, 3);
    const KovraFrame frame = image.Frame();
    kovra::Yv12Workspace work;
    for (const cv::Rect rect : {cv::Rect(100, 100, 300, 200), cv::Rect(101, 99, 299, 201)}) {
        cv::Mat out;
        kovra::ConvertYv12Frame(frame, rect, out, work);
        const uchar* data = out.data;
        const uchar* yuv = work.yuv.data;
        kovra::ConvertYv12Frame(frame, rect, out, work);
        EXPECT_EQ(out.data, data) << rect;
        EXPECT_EQ(work.yuv.data, yuv) << rect;
    }
}

TEST(ConvertYv12Frame, ValidFrames)
{
    const uint8_t pixels[1] = {0};
    struct Case {
        int32_t width;
        int32_t height;
        const uint8_t* pixels;
        bool valid;
    };
    const Case cases[] = {{640, 480, pixels, true},     {2, 2, pixels, true},          {640, 480, nullptr, false},
                          {0, 480, pixels, false},      {640, 0, pixels, false},       {639, 480, pixels, false},
                          {640, 479, pixels, false},    {-2, 2, pixels, false},        {2, -2, pixels, false},
                          {65536, 65536, pixels, false}, {2, INT32_MAX - 1, pixels, false}};
    for (const Case& c : cases) {
        KovraFrame frame{};
        frame.nWidth = c.width;
        frame.nHeight = c.height;
        frame.pPixels = c.pixels;
        EXPECT_EQ(kovra::IsValidYv12Frame(frame), c.valid) << c.width << "x" << c.height;
    }
}

}  // namespace
