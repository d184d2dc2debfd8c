#include "GoldenImage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace uitest {

double DifferingShare(const QImage& a, const QImage& b)
{
    long differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 40 || std::abs(p.green() - q.green()) > 40 ||
                std::abs(p.blue() - q.blue()) > 40) {
                ++differing;
            }
        }
    }
    return static_cast<double>(differing) / (a.width() * a.height());
}

namespace {

// The window drawn as a screenshot draws it, over a picture first filled with the colour.
QImage DrawnOver(QWidget& window, const QColor& fill)
{
    const qreal ratio = window.devicePixelRatioF();
    QImage image(window.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(fill);
    window.render(&image, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return image;
}

}  // namespace

void CompareWithGolden(QWidget& window, const std::string& name, const QString& goldenDir)
{
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int ratio = static_cast<int>(std::lround(window.devicePixelRatioF()));
    const QString file = QString::fromStdString(name + "_dpr" + std::to_string(ratio) + ".png");
    // A window that paints opaquely but leaves pixels undrawn grabs whatever the memory held there, a picture
    // that changes from run to run: drawn over two fills, the pictures differ exactly there.
    EXPECT_EQ(DifferingShare(DrawnOver(window, Qt::black), DrawnOver(window, Qt::white)), 0.0)
        << file.toStdString() << ": pixels the window leaves undrawn";
    const QString golden = goldenDir + "/" + file;
    if (!qEnvironmentVariableIsEmpty("ZEM_UI_SCREENSHOT_DIR")) {
        shot.save(qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR") + "/" + file);
    }
    if (!qEnvironmentVariableIsEmpty("ZEM_UPDATE_GOLDENS")) {
        QDir().mkpath(goldenDir);
        ASSERT_TRUE(shot.save(golden));
        return;
    }
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "no picture " << golden.toStdString() << " (ZEM_UPDATE_GOLDENS=1 makes it)";
    ASSERT_EQ(shot.size(), expected.size()) << file.toStdString();
    EXPECT_LT(DifferingShare(shot, expected), 0.01) << file.toStdString();
}

}  // namespace uitest
