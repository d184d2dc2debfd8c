// The device information dialog and its basic panel against a store of a demonstration installation.

#include "PanelScreenshot.h"
#include "QtTestEnvironment.h"

#include "core/MultiLang.h"
#include "data/DataStore.h"
#include "panels/DlgDevInfo.h"
#include "panels/LiveVideoPanel.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <QDir>
#include <QTest>

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace roiinfotest {
// A live player that accepts every connection (ROIInfoTest.cpp).
std::unique_ptr<ILivePanelPlayer> MakeRecordingPlayer();
}  // namespace roiinfotest

namespace devinfotest {

// The program's English texts, once for the process.
class TextsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        CMultiLang::GetInstance().LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable,
                                               CMultiLang::kLanguageEnglish);
    }
};
const auto* const g_texts = ::testing::AddGlobalTestEnvironment(new TextsEnvironment);

// Recorder "NVR-1" with camera 11 "Gate" on channel 3, its analytics device 41 on server 31 "Analytics-1"; camera
// 12 has no analytics device.
void Seed(CDataStore& store)
{
    RegisterTableEntities();
    CTBLXUN xun;
    xun.SetNo(1);
    xun.SetNameColumn("NVR-1");
    xun.SetAddr("127.0.0.1");
    ASSERT_TRUE(store.AddEntity(xun));
    for (int key : {11, 12}) {
        CTBLCamera camera;
        camera.SetNo(key);
        camera.SetNameColumn(key == 11 ? "Gate" : "Lobby");
        camera.SetXunNo(1);
        camera.SetXunChannel(key == 11 ? 3 : 4);
        camera.SetVendor("Tovarin");
        camera.SetModelName("TC-200");
        camera.SetDeviceType("Box");
        camera.SetAddr("127.0.0." + std::to_string(key));
        camera.SetServicePort(554);
        camera.SetWebPort(80);
        ASSERT_TRUE(store.AddEntity(camera));
    }
    CTBLQel server;
    server.SetQelID(31);
    server.SetNameColumn("Analytics-1");
    server.SetAddr("127.0.0.9");
    ASSERT_TRUE(store.AddEntity(server));
    CTBLQelDevice device;
    device.SetQelDeviceID(41);
    device.SetQelID(31);
    device.SetDeviceID(11);
    device.SetChannelNo(2);
    ASSERT_TRUE(store.AddEntity(device));
    CTBLQelDevice orphan;
    orphan.SetQelDeviceID(42);
    orphan.SetQelID(31);
    orphan.SetDeviceID(-1);
    ASSERT_TRUE(store.AddEntity(orphan));
}

_EVENT_KEY KeyOf(int32_t device)
{
    SystemTime t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 2;
    t.wHour = 10;
    _EVENT_KEY key(0, device, t, 0);
    key.m_stCreated = t;
    return key;
}

std::vector<std::string> Values(const CBasicDevInfoPanel& panel)
{
    std::vector<std::string> values;
    for (const auto& [label, value] : panel.GetRows()) {
        values.push_back(value);
    }
    return values;
}

}  // namespace devinfotest

using namespace devinfotest;

TEST(DevInfoTest, TheRowsOfACameraOfTheInstallation)
{
    CDataStore store;
    Seed(store);
    CBasicDevInfoPanel panel(&store);
    panel.m_key = KeyOf(41);
    EXPECT_EQ(Values(panel), (std::vector<std::string>{"NVR-1", "127.0.0.1", "Tovarin", "TC-200", "Box", "3",
                                                       "127.0.0.11", "554", "80", "Analytics-1", "127.0.0.9", "2",
                                                       "41"}));
    EXPECT_EQ(panel.GetRows()[0].first, "Recorder :");
    EXPECT_EQ(panel.GetCameraName(), "Gate");
}

TEST(DevInfoTest, AnInvalidKeyOrACameraLessDeviceShowsEmptyValuesUnderEveryLabel)
{
    CDataStore store;
    Seed(store);
    CBasicDevInfoPanel panel(&store);
    for (const _EVENT_KEY& key : {_EVENT_KEY(), KeyOf(42), KeyOf(99)}) {
        panel.m_key = key;
        const auto rows = panel.GetRows();
        ASSERT_EQ(rows.size(), 13u);
        for (const auto& [label, value] : rows) {
            EXPECT_NE(label, " :");
            EXPECT_TRUE(value.empty()) << label << " " << value;
        }
    }
}

TEST(DevInfoTest, TheDialogIsFixedAndCentredWithTheCameraInItsCaption)
{
    CDataStore store;
    Seed(store);
    CDlgDevInfo dialog(nullptr, &store, roiinfotest::MakeRecordingPlayer());
    dialog.SetDevice(KeyOf(41));
    dialog.show();
    QTest::qWait(50);
    EXPECT_EQ(dialog.size(), QSize(CDlgDevInfo::kWidth, CDlgDevInfo::kHeight));
    EXPECT_EQ(dialog.windowTitle().toStdString(), " Device information - Gate");
    // The device's camera plays live in the region panel on the right.
    EXPECT_TRUE(dialog.ROIPanel().IsPlaying());
    EXPECT_EQ(dialog.ROIPanel().geometry(), QRect(QPoint(310, 35), QPoint(1415, 655)));
    const char* folder = std::getenv("ZEM_UI_SCREENSHOT_DIR");
    const QString dir = folder != nullptr ? QString(folder) : QString("/tmp/zem-shots");
    QDir().mkpath(dir);
    dialog.grab().save(dir + "/device_info_dpr" + QString::number(static_cast<int>(dialog.devicePixelRatioF())) +
                       ".png");
    CDlgDevInfo missing(nullptr, &store);
    missing.SetDevice(KeyOf(42));
    EXPECT_EQ(missing.MakeCaption(), " Device information - ");
}

TEST(DevInfoTest, RowsShareTheHeightLeftUnderTheMargins)
{
    CDataStore store;
    Seed(store);
    QWidget host;
    CBasicDevInfoPanel panel(&store);
    ASSERT_TRUE(panel.Create(&host, 58111));
    host.show();
    panel.setGeometry(0, 0, 306, 210);
    // (210 - 30 - 15) / 13 = 12 pixels a row, from 30 down; labels to 4/9 of the inner width (more when the
    // widest label needs it), values 10 pixels after them.
    const QRect label = panel.GetLabelRect(0);
    EXPECT_EQ(label.topLeft(), QPoint(35, 30));
    EXPECT_EQ(label.bottom(), 41);
    EXPECT_GE(label.right(), 15 + 4 * 276 / 9 - 1);
    EXPECT_EQ(panel.GetValueRect(12), QRect(QPoint(label.right() + 11, 30 + 12 * 12), QPoint(300, 30 + 13 * 12 - 1)));
    // No label is cut at its left: each fits between the left margin and its column's right edge.
    const QFontMetrics metrics(CPanelBase::LabelFont().GetFont());
    for (int row = 0; row < CBasicDevInfoPanel::kRows; ++row) {
        const std::string text = panel.GetRows()[static_cast<size_t>(row)].first;
        EXPECT_LE(5 + metrics.horizontalAdvance(QString::fromStdString(text)), panel.GetLabelRect(row).right() + 1)
            << text;
    }
}

TEST(ScreenshotPanelsTest, BasicDevInfoPanel)
{
    CDataStore store;
    Seed(store);
    QWidget host;
    host.resize(306, 621);
    CBasicDevInfoPanel panel(&store);
    ASSERT_TRUE(panel.Create(&host, 58111));
    panel.m_key = KeyOf(41);
    panel.setGeometry(0, 0, 306, 621);
    host.show();
    SavePanelShot(panel, "basic_device_info_panel");
}
