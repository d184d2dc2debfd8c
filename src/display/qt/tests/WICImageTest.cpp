// The picture file reader of the image views.

#include "DisplayTestSupport.h"
#include "TestServices.h"
#include "display/qt/adapters/WICImage.h"

#include <QPainter>
#include <QTemporaryDir>

using namespace displaytest;

namespace {

// Red above, blue below.
QString WriteTwoColourPng(const QTemporaryDir& folder, int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    QPainter(&picture).fillRect(0, 0, w, h / 2, qRgb(255, 0, 0));
    const QString path = folder.filePath("picture.png");
    picture.save(path);
    return path;
}

TEST(WICImage, OpensAndDrawsUprightWhenShrunkOrStretched)
{
    QTemporaryDir folder;
    const QString path = WriteTwoColourPng(folder, 640, 480);
    CWICImage image;
    ASSERT_TRUE(image.Open(path.toUtf8().constData(), 5)) << "an index past the frames takes the last frame";
    EXPECT_TRUE(image.IsLoaded());
    EXPECT_EQ(image.GetWidth(), 640u);
    EXPECT_EQ(image.GetHeight(), 480u);
    for (int width : {320, 640, 1280}) {
        QImage target(width, 480, QImage::Format_RGB32);
        target.fill(Qt::black);
        QPainter painter(&target);
        image.Draw(&painter, 0, 0, width, 480, 0, 0, 640, 480);
        painter.end();
        EXPECT_TRUE(PixelNear(target, width / 2, 20, qRgb(255, 0, 0), 0)) << "width " << width;
        EXPECT_TRUE(PixelNear(target, width / 2, 460, qRgb(0, 0, 255), 0)) << "width " << width;
    }
}

TEST(WICImage, PicksTheFrameOfAnAnimation)
{
    ZEM_REQUIRE_PROGRAM(convert, "convert");
    QTemporaryDir folder;
    const std::string path = folder.filePath("two.gif").toStdString();
    ASSERT_EQ(zemtest::RunProgram({convert, "-size", "8x8", "xc:red", "xc:blue", path}), 0);
    CWICImage image;
    for (auto [index, blue] : {std::pair{0, false}, {1, true}, {7, true}}) {
        ASSERT_TRUE(image.Open(path.c_str(), index));
        QImage target(8, 8, QImage::Format_RGB32);
        QPainter painter(&target);
        image.Draw(&painter, 0, 0, 8, 8, 0, 0, 8, 8);
        painter.end();
        EXPECT_EQ(qBlue(target.pixel(4, 4)) > 200, blue) << "frame index " << index;
    }
}

TEST(WICImage, AFileThatIsNoPictureLeavesItEmpty)
{
    QTemporaryDir folder;
    const QString good = WriteTwoColourPng(folder, 16, 16);
    const QString bad = folder.filePath("notes.png");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    CWICImage image;
    ASSERT_TRUE(image.Open(good.toUtf8().constData(), 0));
    EXPECT_FALSE(image.Open(bad.toUtf8().constData(), 0)) << "a second open drops the first picture";
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    QImage target(16, 16, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    image.Draw(&painter, 0, 0, 16, 16, 0, 0, 16, 16);
    painter.end();
    EXPECT_EQ(target.pixel(8, 8), qRgb(0, 0, 0));
}

}  // namespace
