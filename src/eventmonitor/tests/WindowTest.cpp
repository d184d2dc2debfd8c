// The event monitor window with its tool bar: caption and layout, the tool bar's buttons reaching the cells
// through the window and the hub, the filter pages, today's counts from a real database, and screenshots.

#include "AnalyticsDatabaseSupport.h"
#include "EventTestSupport.h"

#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DetailMonitor.h"
#include "app/DlgSelectionPicker.h"
#include "core/DateTime.h"
#include "core/GenericLogger.h"
#include "core/MultiLang.h"
#include "data/DataAdapter.h"
#include "eventmonitor/window/EventMonitor.h"
#include "local/GlobalLocalInfo.h"
#include "tables/analytics/TBLQelMonitoringGroupList.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/devices/TBLCameraList.h"

#include "MenuCheck.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"
#include "ui/windows/WMManager.h"

#include <gtest/gtest.h>

#include <QTest>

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

// The menus and pickers show the English texts.
void UseEnglishTexts()
{
    CMultiLang::GetInstance().LoadTextFile(ZEM_LANG_DIR, "ZEM", CMultiLang::kMainTable, CMultiLang::kLanguageEnglish);
}

// Saved as a picture for a look, named by the ratio it was drawn at.
void SaveWindowShot(QWidget& window, const std::string& name)
{
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    const std::filesystem::path folder(ZEM_EVENTMONITOR_SHOT_DIR);
    std::filesystem::create_directories(folder);
    shot.save(QString::fromStdString(
        (folder / (name + "_dpr" + std::to_string(int(shot.devicePixelRatio())) + ".png")).string()));
}

// Runs `act` on the modal dialog of that class once it is up; when none comes within 10 s, nothing runs and a
// modal window of another class is closed.
template <class Dialog>
void WithShownDialog(std::function<void(Dialog&)> act)
{
    auto* timer = new QTimer();
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act = std::move(act)] {
        *waited += timer->interval();
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        } else if (*waited > 10000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the picker did not come up";
            if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();  // whatever came instead: the test goes on to its checks
            }
        }
    });
    timer->start(10);
}

// The row of the picker that shows the name; -1 when none does.
int RowNamed(CDlgSelectionPickerBase& picker, const std::string& name)
{
    for (int row = 0; row < picker.List().GetItemCount(); ++row) {
        if (picker.List().GetItemText(row, 2) == name) {
            return row;
        }
    }
    return -1;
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
    // The display channel of the event of that intelligent event; -1 when no cell has one.
    int ChannelOf(int32_t eventID)
    {
        for (const auto& [channel, event] : Engine().GetChannelEvents()) {
            if (event->m_nEventID == eventID) {
                return channel;
            }
        }
        return -1;
    }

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
    // The gauges run from 360 to 20 pixels left of the settings button, 24 high, in the middle of the bar.
    CIButton* settings = m_window->ToolBar().Button(CEventMonitorToolBar::kSettings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(m_window->ToolBar().GetGaugeRect(),
              QRect(settings->x() - 360, (m_window->ToolBar().height() - 24) / 2, 340, 24));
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

// The selection with a chosen pre-selection, as the operator makes it: the tool bar's menu in the client's skin,
// then the intelligent-event picker under the button's bottom-right corner. While the picker is open both
// monitors take no input; the event ticked there pre-checks its cell, and releasing the button closes it.
TEST_F(WindowTest, TheEventPickerHoldsBothMonitorsAndItsTickedEventIsSelected)
{
    ZEM_REQUIRE_MARIADB(server);
    ScopedAnalyticsDatabase analytics(server);  // the close waits for it
    ASSERT_TRUE(analytics.IsReady());
    UseEnglishTexts();
    ReadyStorage storage;
    CGlobalLocalInfo::GetInstance().Update(
        [](LocalInfoValues& v) { v.MonitorRectInfo.DetailMonitor = MonitorRect{200, 100, 1480, 868, false}; });
    CDetailMonitor detail;
    ASSERT_TRUE(detail.Create());
    Send(1, 11, 7);
    Send(2, 12, 7);
    Send(4, 90, 8);  // a normal event: the one to close
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().GetChannelEvents().size() == 3; }));
    CEventMonitorToolBar& tools = m_window->ToolBar();
    auto* opener = static_cast<CTButton*>(tools.Button(CEventMonitorToolBar::kSelectChosen));
    const QPoint corner = opener->mapToGlobal(QPoint(opener->width(), opener->height()));
    bool picked = false;
    uitest::WithShownMenu([&](QMenu& menu) {
        EXPECT_TRUE(uitest::IsClientSkinnedMenu(menu));
        menu.setActiveAction(menu.actions()[2]);
        SaveWindowShot(menu, "selection_menu");
        WithShownDialog<CDlgIntelligentEventSelection>([&](CDlgIntelligentEventSelection& picker) {
            EXPECT_TRUE(m_window->IsInModalState()) << "the event monitor takes no input";
            EXPECT_TRUE(detail.IsInModalState()) << "the detail monitor takes no input";
            EXPECT_EQ(picker.geometry().topLeft(), corner) << "at the bottom-right corner of the button";
            EXPECT_EQ(picker.List().GetItemCount(), 2) << "the intelligent events of the cells";
            const int row = RowNamed(picker, "Loitering");
            EXPECT_GE(row, 0);
            picker.List().SetCheck(row, true);
            SaveWindowShot(picker, "event_picker_from_tool_bar");
            picked = true;
            QTest::mouseClick(&picker.OkButton(), Qt::LeftButton);
        });
        uitest::ChooseCommand(menu, CEventMonitorToolBar::kMenuSelectEvents);
    });
    tools.Click(CEventMonitorToolBar::kSelectChosen);
    ASSERT_TRUE(picked);
    EXPECT_FALSE(m_window->IsInModalState());
    EXPECT_FALSE(detail.IsInModalState());
    EXPECT_TRUE(opener->GetCheck()) << "the selection lasts";
    CEventMonitorClientArea& area = m_window->ClientArea();
    const int loitering = ChannelOf(8);
    ASSERT_GE(loitering, 0);
    EXPECT_TRUE(area.HasSelectionBox(loitering));
    EXPECT_TRUE(area.IsSelectionChecked(loitering)) << "the ticked event's cell";
    for (const auto& [channel, event] : Engine().GetChannelEvents()) {
        if (channel != loitering) {
            EXPECT_FALSE(area.IsSelectionChecked(channel)) << channel;
        }
    }
    tools.Click(CEventMonitorToolBar::kSelectChosen);
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().GetChannelEvents().size() == 2; }));
    EXPECT_EQ(ChannelOf(8), -1) << "the checked event was closed";
}

// A picker open when the configuration is reloaded or the operator is logged off automatically cancels itself:
// the monitors take input again, nothing is selected and the button is released.
TEST_F(WindowTest, AnOpenPickerClosesOnAnAutomaticLogOffAndOnAConfigurationReload)
{
    UseEnglishTexts();
    ReadyStorage storage;
    CTBLCameraGroup group;
    group.SetNo(5);
    group.SetGroupName("Lobby");
    ASSERT_TRUE(m_installation.Store().AddEntity(group));
    CTBLCameraList member;
    member.SetCameraGroupNo(5);
    member.SetCameraNo(101);
    ASSERT_TRUE(m_installation.Store().AddEntity(member));
    CTBLQelMonitoringGroupList monitored;
    monitored.SetQelMonitoringGroupListID(15);
    monitored.SetUserID(1);
    monitored.SetDeviceGroupID(5);
    ASSERT_TRUE(m_installation.Store().AddEntity(monitored));
    Send(1, 11, 7);
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().GetChannelEvents().size() == 1; }));
    const int channel = Engine().GetChannelEvents().begin()->first;
    CEventMonitorToolBar& tools = m_window->ToolBar();
    auto* opener = static_cast<CTButton*>(tools.Button(CEventMonitorToolBar::kSelectChosen));
    // The reload last: it empties the cells.
    const struct {
        const char* what;
        int command;
        uint32_t message;
    } cases[] = {
        {"event picker, automatic log-off", CEventMonitorToolBar::kMenuSelectEvents, UM_AUTO_LOGOFF},
        {"group picker, automatic log-off", CEventMonitorToolBar::kMenuSelectGroups, UM_AUTO_LOGOFF},
        {"group picker, configuration reload", CEventMonitorToolBar::kMenuSelectGroups, UM_RELOAD_CONFIGURATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool shown = false;
        const auto closeIt = [&](CDlgSelectionPickerBase& picker) {
            shown = true;
            EXPECT_TRUE(m_window->IsInModalState());
            EXPECT_EQ(picker.List().GetItemCount(), 1);
            picker.SelectAllBox().click();
            if (c.command == CEventMonitorToolBar::kMenuSelectGroups) {
                SaveWindowShot(picker, "group_picker_from_tool_bar");
            }
            CWMManagerEx::GetInstance()->SendToAll(c.message, 0, 0);
        };
        uitest::WithShownMenu([&](QMenu& menu) {
            if (c.command == CEventMonitorToolBar::kMenuSelectGroups) {
                WithShownDialog<CDlgMonitoringGroupSelection>(closeIt);
            } else {
                WithShownDialog<CDlgIntelligentEventSelection>(closeIt);
            }
            uitest::ChooseCommand(menu, c.command);
        });
        tools.Click(CEventMonitorToolBar::kSelectChosen);
        ASSERT_TRUE(shown);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the picker is gone";
        EXPECT_FALSE(m_window->IsInModalState());
        EXPECT_FALSE(opener->GetCheck()) << "nothing picked: the button is released";
        EXPECT_FALSE(m_window->ClientArea().HasSelectionBox(channel)) << "no selection started";
    }
}

// Every context menu of the event monitor is the client's skinned menu: a cell's menu and the tool bar's
// event-pause menu (the selection menu is looked at above).
TEST_F(WindowTest, TheCellMenuAndThePauseMenuAreTheClientsMenu)
{
    UseEnglishTexts();
    Send(1, 11, 7);
    ASSERT_TRUE(uitest::WaitFor([&] { return Engine().GetChannelEvents().size() == 1; }));
    const int channel = Engine().GetChannelEvents().begin()->first;
    int looked = 0;
    uitest::WithShownMenu([&](QMenu& menu) {
        ++looked;
        EXPECT_TRUE(uitest::IsClientSkinnedMenu(menu));
        menu.setActiveAction(menu.actions()[2]);
        SaveWindowShot(menu, "event_monitor_cell_menu");
        menu.close();
    });
    m_window->ClientArea().DisplayRDown(channel);
    uitest::WithShownMenu([&](QMenu& menu) {
        ++looked;
        EXPECT_TRUE(uitest::IsClientSkinnedMenu(menu));
        menu.close();
    });
    m_window->ToolBar().Click(CEventMonitorToolBar::kPause);
    EXPECT_EQ(looked, 2);
}

// Both monitors' tool bars are the tool-bar base: the monitor sizes each to the height of its middle image, and
// each has the base's caption font (the settings' face, 11 pixels, normal, 0x999999). Saved as pictures.
TEST_F(WindowTest, BothMonitorsToolBarsAreTheToolBarBase)
{
    UseEnglishTexts();
    CGlobalLocalInfo::GetInstance().Update(
        [](LocalInfoValues& v) { v.MonitorRectInfo.DetailMonitor = MonitorRect{200, 100, 1480, 868, false}; });
    CDetailMonitor detail;
    ASSERT_TRUE(detail.Create());
    uitest::Flush();
    const struct {
        CToolBarBase* bar;
        int height;
        const char* name;
    } bars[] = {{&m_window->ToolBar(), 60, "event_monitor_tool_bar"}, {&detail.ToolBar(), 29, "detail_monitor_tool_bar"}};
    for (const auto& b : bars) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.bar->GetHeight(), b.height);
        EXPECT_EQ(b.bar->height(), b.height);
        const CFontSpec& font = b.bar->CaptionFont();
        EXPECT_EQ(font.face, GetClientFontFace());
        EXPECT_EQ(font.height, 11);
        EXPECT_EQ(font.weight, 400u);
        EXPECT_EQ(font.colour, 0x999999u);
        SaveWindowShot(*b.bar, b.name);
    }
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
    // No table for today: the count fails and the numbers stay unknown. It is tried every second: the failure is
    // told once for its run, not at each try.
    const std::string logPath = GetDefaultLogger()->GetFilePath();
    const size_t toldBefore = zemtest::LinesWith(logPath, std::string(table) + "'").size();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(tools.UpdateTodayEvents());
    }
    EXPECT_EQ(zemtest::LinesWith(logPath, std::string(table) + "'").size(), toldBefore + 1);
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
