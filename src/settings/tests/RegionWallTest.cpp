// The region appearance page against a wall that shows a region of interest: applying redraws the region with
// the new fill.
#include "settings/DlgSetting.h"

#include "analytics/catalogues/QelUserSettings.h"
#include "core/PathEnvironments.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "panels/SelectionPanels.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace regionwalltest {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// A grey picture in the wall's planar 4:2:0 form.
std::vector<uint8_t> GreyPicture()
{
    std::vector<uint8_t> data(static_cast<size_t>(kWidth * kHeight * 3 / 2), 128);
    return data;
}

DisplayFrameInfo FrameOf()
{
    DisplayFrameInfo frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.frameRate = 30;
    frame.captureTime = GetLocalSystemTime();
    frame.captureTimeText = "2024-05-06 07:08:09";
    frame.codecText = "H264";
    return frame;
}

TEST(RegionWallTest, ApplyingTheRegionAppearanceRedrawsTheWallsRegions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CQelUserSettings::GetInstance() = CQelUserSettings();
    CQelUserSettings::GetInstance().Load(dir.path().toStdString() + "/QelUserSettings.xml");
    SettingDialogs::Get().messageBox = [](QWidget*, const std::string&, int) { return 6; };
    SettingDialogs::Get().pickColour = [](QWidget*, uint32_t& colour) {
        colour = 0x0000FF;  // red
        return true;
    };

    QWidget parent;
    parent.resize(kWidth, kHeight);
    CLayoutOutputArea area;
    ASSERT_TRUE(area.Create(1, &parent, 20001, nullptr));
    area.setGeometry(parent.rect());
    ASSERT_TRUE(area.SetFixedLayout(1, 1, ""));
    parent.show();
    int channel = -1;
    ASSERT_TRUE(area.AllocateCell(&channel, "CameraName=Gate", "Gate", true));

    const CQelUserSettings::CROIAppearance& look = CQelUserSettings::GetInstance().GetROIAppearance();
    ROIAppearance appearance;
    appearance.width = look.GetLineWidth();
    appearance.lineColour = look.GetLineColorRef();
    appearance.fillColour = look.GetFillColorRef();
    appearance.lineAlpha = static_cast<uint8_t>(look.GetLineOpacity());
    appearance.fillAlpha = static_cast<uint8_t>(look.GetFillOpacity());
    appearance.drawMode = 1;
    const POINT square[] = {{160, 90}, {480, 90}, {480, 270}, {160, 270}, {160, 90}};
    CD3Display& display = area.GetDisplay();
    ASSERT_EQ(display.SetROI(channel, 0, 5, square, SIZE{kWidth, kHeight}, &appearance), 1);
    const std::vector<uint8_t> picture = GreyPicture();
    // The region's left edge: the wall's raster adapter outlines regions whatever their draw mode.
    const auto edge = [&] {
        display.DrawFrame(channel, false, picture.data(), "Gate", FrameOf(), "", 0);
        QTest::qWait(60);
        const QImage image = parent.grab().toImage();
        const qreal r = image.devicePixelRatio();
        // The most coloured pixel across the edge (the cell's picture sits inside its frame).
        QColor found = image.pixelColor(static_cast<int>(150 * r), static_cast<int>(180 * r));
        for (int x = static_cast<int>(150 * r); x < static_cast<int>(175 * r); ++x) {
            const QColor c = image.pixelColor(x, static_cast<int>(180 * r));
            if (std::abs(c.red() - c.blue()) > std::abs(found.red() - found.blue())) {
                found = c;
            }
        }
        return found;
    };
    // The default line colour (4F77AF) is blue.
    ASSERT_TRUE(uitest::WaitFor([&] {
        const QColor c = edge();
        return c.blue() > c.red() + 30;
    }, 8000));
    const QString shots = qEnvironmentVariableIsSet("ZEM_UI_SCREENSHOT_DIR") ? qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR")
                                                                              : QString("/tmp/zem-shots");
    QDir().mkpath(shots);
    const QString ratio = QString::number(static_cast<int>(parent.devicePixelRatioF()));
    parent.grab().save(shots + "/settings_region_wall_before_dpr" + ratio + ".png");

    {
        CDlgSetting dialog;
        dialog.show();
        ASSERT_TRUE(uitest::WaitFor([&] { return dialog.Pages().CurrentPage() != nullptr; }));
        dialog.Pages().SetPage(4);
        dialog.Menu().SelectPage(4);
        auto& page = *static_cast<CScreenAnalyticsSettingPage*>(dialog.Pages().GetPage(4));
        QTest::mouseClick(&page.Swatch(CScreenAnalyticsSettingPage::kLineColour), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(&dialog.Panel().OkButton(), Qt::LeftButton, {}, QPoint(5, 5));
        uitest::Flush();
        EXPECT_EQ(CQelUserSettings::GetInstance().GetROIAppearance().GetLineColor(), "FF0000");
    }
    EXPECT_TRUE(uitest::WaitFor([&] {
        const QColor c = edge();
        return c.red() > 180 && c.green() < 100 && c.blue() < 100;
    }, 8000)) << "the region is outlined red now";
    parent.grab().save(shots + "/settings_region_wall_after_dpr" + ratio + ".png");
    SettingDialogs::Reset();
}

}  // namespace regionwalltest
