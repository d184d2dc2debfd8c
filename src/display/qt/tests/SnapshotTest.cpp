// Snapshots: a 24-bit BMP file image of a channel's picture with its captions.

#include "DisplayTestSupport.h"
#include "TestServices.h"
#include "display/qt/adapters/RasterAdapter.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <fstream>

using namespace displaytest;

namespace {

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel = wall.adapter->CreateChannel(0);
        picture = Quadrants(1280, 720);
    }
    Wall wall = MakeWall<CRasterAdapter>(640, 360);
    D3D::CHANNEL* channel = nullptr;
    Yv12 picture{2, 2};
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(Snapshot, A1280x720PictureIsA24BitBmpOf2764854Bytes)
{
    wall.adapter->Draw(channel, false, picture.data.data(), 1280, 720, 0);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(wall.adapter->Snapshot(channel, 1280, 720, 40, "", "", &bmp));
    ASSERT_EQ(bmp.size(), 2764854u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), 2764854u);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 18), 1280u);
    EXPECT_EQ(Le32(bmp, 22), 720u);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(Le32(bmp, 34), 2764800u);

    ZEM_REQUIRE_PROGRAM(identify, "identify");
    QTemporaryDir folder;
    const std::string path = folder.filePath("snapshot.bmp").toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    std::string output;
    ASSERT_EQ(zemtest::RunProgram({identify, "-format", "%m %w %h %z %[channels] %r", path}, &output), 0);
    // Three channels of 8 bits, no palette: 24 bits per pixel.
    EXPECT_EQ(output, "BMP3 1280 720 8 srgb DirectClass sRGB ");

    // Rows are stored bottom up: the first stored row is the bottom one (blue, then white).
    const QImage read = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
    EXPECT_TRUE(PixelNear(read, 10, 10, QuadrantColour(0), 2));
    EXPECT_TRUE(PixelNear(read, 1270, 710, QuadrantColour(3), 2));
}

TEST_F(Snapshot, CaptionsAreWrittenTopLeftAndBottomLeft)
{
    wall.adapter->CreateFonts("Arial", 15);
    wall.adapter->SetOsdFont("Arial", 20, 0xFFFF00, 0x000000, 0);
    Yv12 grey(1280, 720);
    grey.Fill(0, 0, 1280, 720, {60, 128, 128});
    wall.adapter->Draw(channel, false, grey.data.data(), 1280, 720, 0);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(wall.adapter->Snapshot(channel, 1280, 720, 40, "2026-01-02 03:04:05", "Gate 04", &bmp));
    const QImage image = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
    SaveShot(image, "snapshot");
    auto yellowBox = [&](const QRect& area) {
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    };
    const QRect first = yellowBox(QRect(0, 0, 640, 100));
    const QRect second = yellowBox(QRect(0, 600, 640, 120));
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(second.isValid());
    EXPECT_LE(first.left(), 12);
    EXPECT_LE(first.top(), 14);
    // Height 40 is halved below 1000 rows: a line of 20 pixels.
    EXPECT_LT(first.height(), 20);
    EXPECT_GT(first.height(), 10);
    EXPECT_GE(second.bottom(), 700);
    // The outline: black around the yellow.
    EXPECT_LT(qRed(image.pixel(first.left() - 1, first.center().y())), 140);
}

TEST_F(Snapshot, RefusedWithoutAPictureOrAChannel)
{
    std::vector<uint8_t> bmp;
    EXPECT_FALSE(wall.adapter->Snapshot(channel, 1280, 720, 40, "", "", &bmp));
    EXPECT_FALSE(wall.adapter->Snapshot(nullptr, 1280, 720, 40, "", "", &bmp));
    wall.adapter->Draw(channel, false, picture.data.data(), 1280, 720, 0);
    EXPECT_FALSE(wall.adapter->Snapshot(channel, 0, 720, 40, "", "", &bmp));
    EXPECT_TRUE(bmp.empty());
}

TEST_F(Snapshot, ATurnedChannelIsSnappedAsShown)
{
    wall.adapter->Draw(channel, false, picture.data.data(), 1280, 720, 90);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(wall.adapter->Snapshot(channel, 1280, 720, -1, "", "", &bmp));
    const QImage image = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
    ASSERT_EQ(image.size(), QSize(720, 1280));
    EXPECT_TRUE(PixelNear(image, 10, 10, QuadrantColour(2), 2)) << "the bottom-left quadrant comes to the top left";
}

}  // namespace
