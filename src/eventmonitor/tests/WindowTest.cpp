// The event monitor window with its tool bar: caption and layout, the tool bar's buttons reaching the cells
// through the window and the hub, the filter pages, today's counts from a real database, and screenshots.

#include "EventTestSupport.h"

#include "core/DateTime.h"
#include "data/DataAdapter.h"
#include "eventmonitor/window/EventMonitor.h"
#include "local/GlobalLocalInfo.h"
#include "tables/analytics/TBLQelMonitoringGroupList.h"
#include "tables/devices/TBLCameraGroup.h"

#include "QtTestEnvironment.h"
#include "TestServices.h"
#include "ui/windows/WMManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace eventtest;

namespace {

std::vector<Rule> Rules()
{
    std::vector<Rule> rules;
    for (int d = 1; d <= 12; ++d) {
        rules.push_back({10 + d, d, 1 + d % 3, true, 7});
    }
    rules.push_back({90, 4, 1, false, 8, false, 2});
    return rules;
}

VAREventMessage Raised(const TestInstallation& installation, int device, int roi, int eventID)
{
    const SystemTime now = GetLocalSystemTime();
    VAREventMessage message = installation.Message(device, AddSecondsToSystemTime(now, device - 60), roi, eventID);
    message.m_key.m_stCreated = now;
    return message;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
            v.EventMonitorDef.Caption = "Event Monitor";
            v.MonitorRectInfo.EventMonitor = MonitorRect{100, 50, 1380, 818, false};
            v.AppSettings.LastLayoutIndex = 0;
        });
        m_window = std::make_unique<CEventMonitor>(&m_installation.Store(), std::make_shared<CLocalEventClock>());
        ASSERT_TRUE(m_window->Create());
        m_window->ClientArea().Engine().SetEventNames({{7, "Intrusion"}, {8, "Loitering"}}, true);
        uitest::Flush();
    }
    void TearDown() override { m_window.reset(); }
    void Send(int device, int roi, int eventID)
    {
        VAREventMessage message = Raised(m_installation, device, roi, eventID);
        CWMManagerEx::GetInstance()->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
    }
    CEventMonitorEngine& Engine() { return m_window->ClientArea().Engine(); }

    TestInstallation m_installation{12, Rules(), 0, zemtest::FreeTcpPort()};
    std::unique_ptr<CEventMonitor> m_window;
};

TEST_F(WindowTest, CaptionPlacementAndLayout)
{
    const std::string caption = m_window->GetCaption();
    EXPECT_EQ(caption.rfind("Event Monitor - v", 0), 0u) << caption;
    EXPECT_EQ(caption.back(), ')');
    EXPECT_EQ(m_window->geometry(), QRect(100, 50, 1280, 768));
    EXPECT_TRUE(m_window->IsClientAreaCreated());
    const QRect bar = m_window->TitleBar().geometry();
    const QRect tools = m_window->ToolBar().geometry();
    const QRect area = m_window->ClientArea().geometry();
    EXPECT_EQ(bar.top(), 3);
    EXPECT_EQ(tools.top(), 3 + bar.height());
    EXPECT_EQ(tools.height(), m_window->ToolBar().GetHeight());
    EXPECT_EQ(area.top(), 3 + bar.height() + tools.height());
    EXPECT_EQ(area.bottom(), m_window->height() - 4);
    EXPECT_EQ(area.width(), m_window->width() - 6);
}

TEST_F(WindowTest, LayoutAndStripButtons)
{
    for (int d = 1; d <= 6; ++d) {
        Send(d, 10 + d, 7);
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().Strip().GetItemCount() == 2; }));
    // The 3x3 button: nine cells, the waiting events connected.
    m_window->ToolBar().Click(CEventMonitorToolBar::kLayout3x3);
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().GetLayoutKind() == 1; }));
    EXPECT_EQ(m_window->ToolBar().GetSelectedLayout(), 1);
    EXPECT_EQ(Engine().GetChannelEvents().size(), 6u);
    EXPECT_EQ(Engine().Strip().GetItemCount(), 0u);
    // The strip button folds and unfolds the strip and remembers the operator's choice.
    CFoldableSplitter& splitter = m_window->ClientArea().Splitter();
    const bool folded = splitter.IsFolded();
    m_window->ToolBar().Click(CEventMonitorToolBar::kStrip);
    ASSERT_TRUE(uitest::WaitFor([&] { return splitter.IsFolded() != folded; }));
    EXPECT_EQ(Engine().IsUserFolded(), splitter.IsFolded());
}

TEST_F(WindowTest, OverlaySwitchesReachTheCells)
{
    Send(1, 11, 7);
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().GetChannelEvents().size() == 1; }));
    CLayoutList& layout = m_window->ClientArea().OutputArea().GetDisplay().Layout();
    const bool shown = CGlobalLocalInfo::GetInstance().Values()->AppSettings.ShowObjects;
    EXPECT_EQ(layout.GetAnalyticsOverlayMode(0), shown ? 2 : 0);
    m_window->ToolBar().Click(CEventMonitorToolBar::kShowObjects);
    ASSERT_TRUE(uitest::WaitFor([&] { return layout.GetAnalyticsOverlayMode(0) == (shown ? 0 : 2); }));
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->AppSettings.ShowObjects, !shown);
    m_window->ToolBar().Click(CEventMonitorToolBar::kShowObjects);
    ASSERT_TRUE(uitest::WaitFor([&] { return layout.GetAnalyticsOverlayMode(0) == (shown ? 2 : 0); }));
}

TEST_F(WindowTest, EventFilterPageChangesTheCells)
{
    Send(1, 11, 7);
    Send(4, 90, 8);  // a normal event
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().GetChannelEvents().size() == 2; }));
    CEventMonitorToolBar& tools = m_window->ToolBar();
    tools.SetEventNameSource([] { return std::map<int32_t, std::string>{{7, "Intrusion"}, {8, "Loitering"}}; });
    // Reopening without a change posts nothing.
    tools.Click(CEventMonitorToolBar::kEventFilter);
    CDlgPopupEventFilter& page = tools.EventPage();
    ASSERT_EQ(page.GetRowCount(), 3);
    EXPECT_EQ(page.GetRowID(0), 0);
    page.OnOK();
    uitest::Flush();
    EXPECT_EQ(Engine().GetChannelEvents().size(), 2u);
    // Unchecking the normal events: the normal event leaves its cell, the select-all box follows.
    tools.Click(CEventMonitorToolBar::kEventFilter);
    EXPECT_TRUE(page.SelectAllBox().isChecked());
    page.SetRowChecked(0, false);
    EXPECT_FALSE(page.SelectAllBox().isChecked());
    page.OnOK();
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().GetChannelEvents().size() == 1; }));
    EXPECT_EQ(tools.GetEventFilter(), (std::vector<int32_t>{7, 8}));
    EXPECT_FALSE(tools.Button(CEventMonitorToolBar::kEventFilter)->isVisibleTo(&tools));
    EXPECT_TRUE(tools.Button(CEventMonitorToolBar::kEventFilterPart)->isVisibleTo(&tools));
    EXPECT_EQ(Engine().GetDeviceEntryCount(), 2) << "the normal event stays in its groups";
}

// The monitoring-group page lists the camera groups the monitoring-group list names, and only those; what the
// operator checks there becomes the tool bar's filter.
TEST_F(WindowTest, MonitoringGroupPageListsTheMonitoredGroups)
{
    const std::pair<int32_t, const char*> groups[] = {{1, "Lobby"}, {2, "Garage"}, {3, "Gate"}, {4, "Roof"}};
    for (const auto& [number, name] : groups) {
        CTBLCameraGroup group;
        group.SetNo(number);
        group.SetGroupName(name);
        ASSERT_TRUE(m_installation.Store().AddEntity(group));
    }
    for (int32_t number : {3, 1}) {
        CTBLQelMonitoringGroupList entry;
        entry.SetQelMonitoringGroupListID(10 + number);
        entry.SetUserID(1);
        entry.SetDeviceGroupID(number);
        ASSERT_TRUE(m_installation.Store().AddEntity(entry));
    }
    CEventMonitorToolBar& tools = m_window->ToolBar();
    tools.SetDataStore(&m_installation.Store());
    tools.Click(CEventMonitorToolBar::kGroupFilter);
    CDlgPopupMonitoringGroupFilter& page = tools.GroupPage();
    ASSERT_TRUE(uitest::WaitFor([&] { return tools.Popup().isVisible(); }));
    ASSERT_EQ(page.GetRowCount(), 2);
    EXPECT_EQ(page.GetRowID(0), 1);
    EXPECT_EQ(page.GetRowID(1), 3);
    EXPECT_FALSE(page.IsRowChecked(0));
    EXPECT_FALSE(page.SelectAllBox().isChecked()) << "the filter starts off";
    page.SetRowChecked(1, true);
    page.SelectAllBox().setChecked(true);
    page.OnOK();
    uitest::Flush();
    EXPECT_EQ(tools.GetGroupFilter(), (std::vector<int32_t>{3}));
    EXPECT_TRUE(tools.GetGroupFilterFlag());
    EXPECT_TRUE(tools.Button(CEventMonitorToolBar::kGroupFilterOn)->isVisibleTo(&tools));
    // Opened again, the page shows the filter as it was left.
    tools.Click(CEventMonitorToolBar::kGroupFilterOn);
    ASSERT_EQ(page.GetRowCount(), 2);
    EXPECT_FALSE(page.IsRowChecked(0));
    EXPECT_TRUE(page.IsRowChecked(1));
    EXPECT_TRUE(page.SelectAllBox().isChecked());
    page.OnCancel();
}

TEST_F(WindowTest, TodaysCountsFromTheDayTable)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zem-eventmonitor-counts";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::shared_ptr<IDataAdapter> adapter(CreateDataAdapter("sqlite").release());
    ASSERT_TRUE(adapter && adapter->Open(folder.string(), 0, "counts.db", "", ""));
    const SystemTime today = GetLocalSystemTime();
    char table[64];
    std::snprintf(table, sizeof table, "TBL_QelEventActionHistory_%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
    CEventMonitorToolBar& tools = m_window->ToolBar();
    tools.SetCountAdapterSource([adapter] { return adapter; });
    // No table for today: the count fails and the numbers stay unknown.
    EXPECT_FALSE(tools.UpdateTodayEvents());
    EXPECT_NE(tools.GetCountsText().find("--"), std::string::npos);
    ASSERT_TRUE(adapter->Execute(std::string("CREATE TABLE ") + table + " (IsProcessed INTEGER)"));
    EXPECT_TRUE(tools.UpdateTodayEvents()) << "an empty day counts 0 and 0";
    for (int processed : {1, 0, 1, 0, 0}) {
        ASSERT_TRUE(adapter->Execute(std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(processed) + ")"));
    }
    EXPECT_TRUE(tools.UpdateTodayEvents());
    const std::string text = tools.GetCountsText();
    EXPECT_NE(text.find(" 5 / "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), " 2") << text;
}

// The whole window with six events: four cells, two waiting in the strip. Saved as a picture for a look (ratio
// 1, and 2 under QT_SCALE_FACTOR=2).
TEST_F(WindowTest, ScreenshotOfTheEventMonitor)
{
    for (int d = 1; d <= 6; ++d) {
        Send(d, d == 4 ? 90 : 10 + d, d == 4 ? 8 : 7);
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().Strip().GetItemCount() == 2; }));
    CD3Display& wall = m_window->ClientArea().OutputArea().GetDisplay();
    const uint64_t passes = wall.GetRenderPassCount();
    ASSERT_TRUE(uitest::WaitFor([&] { return wall.GetRenderPassCount() > passes + 2; }));
    uitest::Flush();
    const QImage shot = m_window->grab().toImage();
    const std::filesystem::path folder(ZEM_EVENTMONITOR_SHOT_DIR);
    std::filesystem::create_directories(folder);
    shot.save(QString::fromStdString(
        (folder / ("event_monitor_window_dpr" + std::to_string(int(shot.devicePixelRatio())) + ".png")).string()));
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
