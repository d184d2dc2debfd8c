// The client area with its real wall, strip and live player: events sent through the hub fill the cells and the
// strip, a larger grid takes waiting events, captions take the priorities' colours. The same run again under a
// private Xvfb, as the program runs on an X server.

#include "AnalyticsDatabaseSupport.h"
#include "EventTestSupport.h"

#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "local/GlobalLocalInfo.h"

#include "analytics/search/QelMetaSearcher.h"
#include "core/DateTime.h"
#include "data/tests/DataTestSupport.h"
#include "eventmonitor/clientarea/EventMonitorClientArea.h"
#include "eventmonitor/clientarea/LiveVideoPopup.h"
#include "eventmonitor/clientarea/ThumbnailPanel.h"
#include "ui/views/VerticalImageList.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "management/GlobalDBInfo.h"
#include "management/QelMetaStorageHost.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelLineCross.h"

#include "QelTestSupport.h"

#include "QtTestEnvironment.h"
#include "ScopedEnv.h"
#include "TestServices.h"
#include "XvfbRunner.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace eventtest;

namespace {

// Device d has region 10+d; its priority is 1 + (d % 3): 1, 2 or 3. Region 90 of device 4 is no alarm.
std::vector<Rule> Rules(int devices)
{
    std::vector<Rule> rules;
    for (int d = 1; d <= devices; ++d) {
        rules.push_back({10 + d, d, 1 + d % 3, true, 7});
    }
    rules.push_back({90, 4, 1, false, 8, false, 2});
    return rules;
}

struct Fixture {
    explicit Fixture(int devices) : installation(devices, Rules(devices), 0, zemtest::FreeTcpPort())
    {
        parent.resize(1280, 720);
        area = std::make_unique<CEventMonitorClientArea>(&installation.Store(), std::make_shared<CLocalEventClock>());
        EXPECT_TRUE(area->Create(&parent));
        area->setGeometry(parent.rect());
        area->Engine().SetEventNames({{7, "Intrusion"}, {8, "Loitering"}}, true);
        parent.show();
        uitest::Flush();
    }
    void Send(const VAREventMessage& message)
    {
        CWMManagerEx::GetInstance()->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
    }
    size_t Waiting() const { return area->Engine().Strip().GetItemCount(); }

    TestInstallation installation;
    QWidget parent;
    std::unique_ptr<CEventMonitorClientArea> area;
};

VAREventMessage Raised(const TestInstallation& installation, int device, int second, int roi, int eventID)
{
    const SystemTime now = GetLocalSystemTime();
    VAREventMessage message = installation.Message(device, AddSecondsToSystemTime(now, second - 60), roi, eventID);
    message.m_key.m_stCreated = now;
    return message;
}

// What the event monitor asked of a pop-up live video dialog, and how often it ran it.
struct PopupSeen {
    std::string title;
    std::string layout;
    _EVENT_KEY key;
    int mode = -1;
    int32_t rule = -1;
    int runs = 0;
};

class RecordingPopup : public ILiveVideoPopup {
public:
    explicit RecordingPopup(std::vector<PopupSeen>& seen) : m_seen(seen) {}
    void SetTitle(const std::string& title) override { m_popup.title = title; }
    void SetLayoutName(const std::string& name) override { m_popup.layout = name; }
    void SetEventKey(const _EVENT_KEY& key) override { m_popup.key = key; }
    void SetMode(int mode) override { m_popup.mode = mode; }
    void SetIntelligentEventKey(int32_t key) override { m_popup.rule = key; }
    void OnAnalyticsReceived(const std::shared_ptr<CVAR>&) override {}
    int RunModal() override
    {
        ++m_popup.runs;
        m_seen.push_back(m_popup);
        return 0;
    }

private:
    std::vector<PopupSeen>& m_seen;
    PopupSeen m_popup;
};

// Saves the area as the wall last drew it, named by the device pixel ratio it was drawn at.
void SaveAreaShot(Fixture& f, const std::string& name)
{
    CD3Display& wall = f.area->OutputArea().GetDisplay();
    const uint64_t passes = wall.GetRenderPassCount();
    ASSERT_TRUE(uitest::WaitFor([&] { return wall.GetRenderPassCount() > passes + 2; }));
    uitest::Flush();
    const QImage shot = f.parent.grab().toImage();
    const std::filesystem::path folder = std::filesystem::path(ZEM_EVENTMONITOR_SHOT_DIR);
    std::filesystem::create_directories(folder);
    const std::string file = name + "_dpr" + std::to_string(int(shot.devicePixelRatio())) + ".png";
    shot.save(QString::fromStdString((folder / file).string()));
}

// Twenty events: four cells and sixteen waiting; a 3x3 grid takes five of them.
void TwentyEventsScenario()
{
    Fixture f(20);
    for (int d = 1; d <= 20; ++d) {
        f.Send(Raised(f.installation, d, d, 10 + d, 7));
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return f.Waiting() == 16; }));
    const auto cells = f.area->Engine().GetChannelEvents();
    EXPECT_EQ(cells.size(), 4u);
    for (const auto& [channel, event] : cells) {
        EXPECT_LT(channel, 4);
    }
    EXPECT_FALSE(f.area->Splitter().IsFolded()) << "waiting events unfold the strip";
    EXPECT_TRUE(uitest::WaitFor([&] {
        return f.area->StripPane().GetPageItems().size() ==
               static_cast<size_t>(std::min(16, f.area->StripPane().GetItemsPerPage()));
    })) << "the strip pane shows its first page";
    f.area->CalcLayoutCells(1);
    uitest::Flush();
    EXPECT_EQ(f.area->Engine().GetChannelEvents().size(), 9u);
    EXPECT_EQ(f.Waiting(), 11u);
    EXPECT_EQ(f.area->OutputArea().GetCellCount(), 9);
    for (int channel = 0; channel < 9; ++channel) {
        EXPECT_TRUE(f.area->Engine().GetCellEventData(channel)) << channel;
    }
    // Closing the area: the strip's list, which unsubscribes from the pane's container as it goes, goes while
    // the pane and its container are still whole.
    bool paneWhole = false;
    QObject::connect(f.area->StripPane().List(), &QObject::destroyed, [&paneWhole](QObject* list) {
        paneWhole = dynamic_cast<CThumbnailPanel*>(list->parent()) != nullptr;
    });
    f.area.reset();
    EXPECT_TRUE(paneWhole);
}

TEST(ClientAreaTest, TwentyEventsFillTheCellsAndTheStrip)
{
    TwentyEventsScenario();
}

TEST(ClientAreaTest, CellMenuPinsAndClosesAndPausesNeedADevice)
{
    Fixture f(4);
    f.Send(Raised(f.installation, 1, 1, 11, 7));
    f.Send(Raised(f.installation, 4, 2, 90, 8));  // a normal event: region 90 is no alarm
    ASSERT_TRUE(uitest::WaitFor([&] { return f.area->Engine().GetChannelEvents().size() == 2; }));
    std::vector<int> shown;
    auto collect = [&](QMenu& menu) {
        shown.clear();
        for (QAction* action : menu.actions()) {
            shown.push_back(action->menu() ? -1 : action->data().toInt());
        }
        return 0;
    };
    f.area->SetMenuChooser(collect);
    f.area->DisplayRDown(0);
    EXPECT_EQ(shown, (std::vector<int>{1, 3, 6, 8, 9, -1})) << "no close item for an alarm event";
    f.area->DisplayRDown(1);
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 6, 8, 9, -1}));
    shown.clear();
    f.area->DisplayRDown(5);
    EXPECT_TRUE(shown.empty()) << "an empty cell shows no menu";

    // Pin: the check mark and the channel's pinned mark.
    f.area->SetMenuChooser([](QMenu&) { return 3; });
    f.area->DisplayRDown(0);
    EXPECT_TRUE(f.area->Engine().GetCellEventData(0)->m_bPinned);
    EXPECT_EQ(f.area->OutputArea().GetDisplay().Layout().GetChannelFlags(0) & 4, 4);
    bool checked = false;
    f.area->SetMenuChooser([&](QMenu& menu) {
        for (QAction* action : menu.actions()) {
            if (action->data().toInt() == 3) {
                checked = action->isChecked();
            }
        }
        return 3;
    });
    f.area->DisplayRDown(0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(f.area->OutputArea().GetDisplay().Layout().GetChannelFlags(0) & 4, 0);
    // Digital zoom switches the wall's zoom mode and checks the item.
    f.area->SetMenuChooser([](QMenu&) { return 8; });
    f.area->DisplayRDown(1);
    EXPECT_TRUE(f.area->GetDigitalZoom());
    f.area->DisplayRDown(1);
    EXPECT_FALSE(f.area->GetDigitalZoom());
}

// What the event monitor hands to the completed-event publisher.
class PublishedKeys {
public:
    void Attach(CEventMonitorEngine& engine)
    {
        engine.SetCompletedEventSink([this](const std::vector<_EVENT_KEY>& keys) {
            std::lock_guard guard(m_lock);
            m_keys.insert(m_keys.end(), keys.begin(), keys.end());
        });
    }
    std::vector<_EVENT_KEY> Keys() const
    {
        std::lock_guard guard(m_lock);
        return m_keys;
    }

private:
    mutable std::mutex m_lock;
    std::vector<_EVENT_KEY> m_keys;
};

// "FinishSameEventByOtherUsers" for the life of the object.
class ScopedFinishSameEvent {
public:
    explicit ScopedFinishSameEvent(bool on)
    {
        CGlobalLocalInfo::GetInstance().Update(
            [on](LocalInfoValues& v) { v.AppSettings.FinishSameEventByOtherUsers = on; });
    }
    ~ScopedFinishSameEvent()
    {
        CGlobalLocalInfo::GetInstance().Update(
            [](LocalInfoValues& v) { v.AppSettings.FinishSameEventByOtherUsers = false; });
    }
};

// A normal event of device 4 in channel 0, alarms of devices 1-3 in channels 1-3, and device 5 waiting in the
// strip; the normal event, or none when the cells did not come out so.
EventPtr ShowNormalEventAndOneWaiting(Fixture& f)
{
    f.Send(Raised(f.installation, 4, 1, 90, 8));
    for (int d = 1; d <= 3; ++d) {
        f.Send(Raised(f.installation, d, 1 + d, 10 + d, 7));
    }
    f.Send(Raised(f.installation, 5, 5, 0, 0));
    EXPECT_TRUE(uitest::WaitFor([&] { return f.Waiting() == 1; }));
    const EventPtr shown = f.area->Engine().GetCellEventData(0);
    const bool expected = shown && shown->m_key.m_nQelDeviceID == 4 && !shown->m_bAlarm;
    EXPECT_TRUE(expected) << "a normal event of device 4 in channel 0";
    return expected ? shown : nullptr;
}

// The normal event of ShowNormalEventAndOneWaiting about to be closed from its cell menu, and what is handed to
// the publisher.
struct CloseScene {
    CloseScene() : f(5)
    {
        published.Attach(f.area->Engine());
        closed = ShowNormalEventAndOneWaiting(f);
        f.area->SetMenuChooser([](QMenu&) { return 2; });
    }
    void Close() { f.area->DisplayRDown(0); }
    // The waiting event has taken the closed event's cell.
    bool CellHandedOn()
    {
        return uitest::WaitFor([&] {
            const EventPtr now = f.area->Engine().GetCellEventData(0);
            return now && now->m_key.m_nQelDeviceID == 5;
        }, 20000);
    }

    Fixture f;
    PublishedKeys published;
    EventPtr closed;
};

// The corrective-measure input area's part of a double click: it takes every event offered.
class AcceptingInputArea : public QObject {
public:
    AcceptingInputArea() { CWMManagerEx::GetInstance()->Register(this, UM_EVENT_CHOSEN); }
    ~AcceptingInputArea() override { CWMManagerEx::GetInstance()->Unregister(this); }
    std::vector<_EVENT_KEY> taken;

protected:
    bool event(QEvent* e) override
    {
        if (CHubEvent* hub = CHubEvent::From(e)) {
            const auto* open = reinterpret_cast<const _OPEN_EVENT_DATA*>(hub->WParam());
            taken.push_back(open->m_key);
            *reinterpret_cast<int*>(hub->LParam()) = 1;
            return true;
        }
        return QObject::event(e);
    }
};

// Take, Close and Pin chosen from the menu of a cell whose event was finished while the menu was open (the
// strip's waiting event took the cell meanwhile) act on neither event.
TEST(ClientAreaTest, CellMenuCommandsSkipAnEventThatLeftTheCellWhileTheMenuWasOpen)
{
    ZEM_REQUIRE_MARIADB(server);
    ScopedAnalyticsDatabase analytics(server);
    ASSERT_TRUE(analytics.IsReady());
    ReadyStorage storage;
    AcceptingInputArea inputArea;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.FinishSameEventByOtherUsers = true; });
    for (const int command : {1, 2, 3}) {
        SCOPED_TRACE(command);
        Fixture f(5);
        std::mutex lock;
        std::vector<_EVENT_KEY> published;
        f.area->Engine().SetCompletedEventSink([&](const std::vector<_EVENT_KEY>& keys) {
            std::lock_guard guard(lock);
            published.insert(published.end(), keys.begin(), keys.end());
        });
        const EventPtr left = ShowNormalEventAndOneWaiting(f);
        ASSERT_TRUE(left);
        EventPtr came;
        f.area->SetMenuChooser([&](QMenu&) {
            f.area->Engine().UpdateByFinishedEvent(left->m_key);
            came = f.area->Engine().GetCellEventData(0);
            return command;
        });
        f.area->DisplayRDown(0);
        ASSERT_TRUE(came) << "the waiting event took the cell";
        EXPECT_EQ(came->m_key.m_nQelDeviceID, 5);
        EXPECT_TRUE(inputArea.taken.empty()) << "nothing opened in the detail monitor";
        EXPECT_EQ(f.area->Engine().GetCellEventData(0), came) << "the cell keeps the event that came";
        EXPECT_FALSE(left->m_bPinned);
        EXPECT_FALSE(came->m_bPinned);
        EXPECT_EQ(f.area->OutputArea().GetDisplay().Layout().GetChannelFlags(0) & 4, 0);
        // The close of the event that came is handed on alone: the one that left was not closed again.
        f.area->Engine().CloseEvent(came);
        ASSERT_TRUE(uitest::WaitFor([&] {
            std::lock_guard guard(lock);
            return !published.empty();
        }));
        std::lock_guard guard(lock);
        ASSERT_EQ(published.size(), 1u);
        EXPECT_TRUE(IsSameEventKey(published[0], came->m_key));
        inputArea.taken.clear();
    }
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.FinishSameEventByOtherUsers = false; });
}

// The operator closes a normal event from its cell menu while the analytics database cannot be reached: the
// close waits for it (logged once) and goes on when it comes back - the cell goes to the waiting event and the
// key to the publisher.
TEST(ClientAreaTest, AClosedEventWaitsForTheAnalyticsDatabase)
{
    ZEM_REQUIRE_MARIADB(server);
    ScopedAnalyticsDatabase analytics(server);
    ASSERT_TRUE(analytics.IsReady());
    ReadyStorage storage;
    ScopedFinishSameEvent finishSame(true);
    CloseScene scene;
    ASSERT_TRUE(scene.closed);

    analytics.TakeAway();
    const std::string waitLine = "ERROR - Error raised when get IDataAdapter from 'CGlobalAnalyticDBAdapter'";
    const std::string connectLine = "Error raised when connect to analytics database";
    const size_t waitsBefore = qeltest::LogLinesWith(waitLine).size();
    const size_t connectsBefore = qeltest::LogLinesWith(connectLine).size();
    scene.Close();
    ASSERT_TRUE(uitest::WaitFor([&] { return qeltest::LogLinesWith(waitLine).size() > waitsBefore; }, 20000));
    // Asked again later (at the engine's pace), still without a database: neither the wait nor the database that
    // is away is logged twice.
    QTest::qWait(3 * CEventMonitorEngine::kAnalyticsRetryMs);
    EXPECT_EQ(qeltest::LogLinesWith(waitLine).size(), waitsBefore + 1);
    EXPECT_EQ(qeltest::LogLinesWith(connectLine).size(), connectsBefore + 1);
    EXPECT_EQ(scene.f.area->Engine().GetWaitingCloseCount(), 1u);
    EXPECT_EQ(scene.f.area->Engine().GetCellEventData(0), scene.closed) << "the cell keeps the event meanwhile";
    EXPECT_TRUE(scene.published.Keys().empty());

    ASSERT_TRUE(analytics.BringBack());
    ASSERT_TRUE(uitest::WaitFor([&] { return !scene.published.Keys().empty(); }, 20000));
    const auto keys = scene.published.Keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(IsSameEventKey(keys[0], scene.closed->m_key));
    EXPECT_TRUE(scene.CellHandedOn()) << "the waiting event takes the closed event's cell";
    EXPECT_EQ(scene.f.Waiting(), 0u);
    EXPECT_EQ(scene.f.area->Engine().GetWaitingCloseCount(), 0u);
    EXPECT_EQ(qeltest::LogLinesWith(waitLine).size(), waitsBefore + 1);
}

// A normal event closed from its cell menu leaves its cell (to the waiting event), whether or not its key is
// handed to the other clients.
TEST(ClientAreaTest, ANormalEventClosedFromItsCellMenuLeavesItsCell)
{
    ZEM_REQUIRE_MARIADB(server);
    ScopedAnalyticsDatabase analytics(server);
    ASSERT_TRUE(analytics.IsReady());
    ReadyStorage storage;
    for (const bool finishSame : {true, false}) {
        SCOPED_TRACE(finishSame);
        ScopedFinishSameEvent setting(finishSame);
        CloseScene scene;
        ASSERT_TRUE(scene.closed);
        scene.Close();
        ASSERT_TRUE(scene.CellHandedOn());
        EXPECT_EQ(scene.f.Waiting(), 0u);
        EXPECT_EQ(scene.f.area->Engine().GetDeviceEntryCount(), 4) << "the closed event left its groups";
        if (finishSame) {
            ASSERT_TRUE(uitest::WaitFor([&] { return !scene.published.Keys().empty(); }));
        }
        const auto keys = scene.published.Keys();
        if (finishSame) {
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_TRUE(IsSameEventKey(keys[0], scene.closed->m_key));
        } else {
            EXPECT_TRUE(keys.empty());
        }
    }
}

// A cell whose analytics device row went away is freed with the video it showed: the live player lets go of the
// device it was connected with, and the waiting event takes the cell.
TEST(ClientAreaTest, ACellWhoseDeviceRowIsGoneLetsGoOfItsVideo)
{
    Fixture f(5);
    // Device 1 on analytics server 7: the player knows it as 7-1, which nothing else of its key gives.
    auto row = std::dynamic_pointer_cast<CTBLQelDevice>(f.installation.Store().GetEntity("TBL_QelDevice", 1));
    ASSERT_TRUE(row);
    CTBLQelDevice changed(*row);
    changed.SetQelID(7);
    ASSERT_TRUE(f.installation.Store().UpdateEntity(changed, nullptr));
    for (int d = 1; d <= 5; ++d) {
        f.Send(Raised(f.installation, d, d, 10 + d, 7));
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return f.Waiting() == 1; }));
    const EventPtr shown = f.area->Engine().GetCellEventData(0);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->m_key.m_nQelDeviceID, 1);
    const std::string released = "Disconnected device (DevKey: [7-1], DispCh: 0)";
    const std::string failed = "Error raised when disconnect device";
    const size_t releasedBefore = qeltest::LogLinesWith(released).size();
    const size_t failedBefore = qeltest::LogLinesWith(failed).size();
    const auto device = f.installation.Store().GetEntity("TBL_QelDevice", 1);
    ASSERT_TRUE(device && f.installation.Store().DeleteEntity(*device));

    f.area->Engine().UpdateByFinishedEvent(shown->m_key);
    const EventPtr next = f.area->Engine().GetCellEventData(0);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->m_key.m_nQelDeviceID, 5);
    EXPECT_EQ(f.Waiting(), 0u);
    EXPECT_EQ(qeltest::LogLinesWith(released).size(), releasedBefore + 1);
    EXPECT_EQ(qeltest::LogLinesWith(failed).size(), failedBefore);
}

TEST(ClientAreaScreenshot, CellMenuOffersBroadcastAndRiskReportWhenTheInstallationHasThemAndPopsUpTheLiveVideo)
{
    CMultiLang::GetInstance().LoadTextFile(ZEM_LANG_DIR, "ZEM", CMultiLang::kMainTable, CMultiLang::kLanguageEnglish);
    Fixture f(4);
    f.Send(Raised(f.installation, 2, 1, 12, 7));
    ASSERT_TRUE(uitest::WaitFor([&] { return f.area->Engine().GetChannelEvents().size() == 1; }));
    std::vector<int> shown;
    f.area->SetMenuChooser([&](QMenu& menu) {
        shown.clear();
        for (QAction* action : menu.actions()) {
            shown.push_back(action->menu() ? -1 : action->data().toInt());
        }
        return 0;
    });
    // The broadcast through the incident platform and the risk report follow the local flags.
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.UseAudioBroadcastStatus = true;
        v.IntegratedPlatformMode = 1;
        v.IntegratedPlatformExtras = true;
    });
    // (The menu as the window shows it, skinned, is pictured by the event monitor window's tests.)
    f.area->DisplayRDown(0);
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.UseAudioBroadcastStatus = false;
        v.IntegratedPlatformMode = 0;
        v.IntegratedPlatformExtras = false;
    });
    EXPECT_EQ(shown, (std::vector<int>{1, 3, 6, 8, 9, 7, 10, -1}));

    // The pop-up runs with the event's rule and key, the site's cameras in the fixed layout; live records reach
    // it only while it is open.
    const EventPtr event = f.area->Engine().GetCellEventData(0);
    ASSERT_TRUE(event);
    std::vector<PopupSeen> popups;
    SetLiveVideoPopupMaker([&popups](QWidget*) { return std::make_unique<RecordingPopup>(popups); });
    f.area->SetMenuChooser([](QMenu&) { return 9; });
    f.area->DisplayRDown(0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].rule, event->m_nEventID);
    EXPECT_TRUE(IsSameEventKey(popups[0].key, event->m_key));
    EXPECT_EQ(popups[0].mode, 1);
    EXPECT_EQ(popups[0].layout, "#Fixed#_5x3-1+6");
    EXPECT_EQ(popups[0].title, LangText(240));
    EXPECT_EQ(popups[0].runs, 1);
    // A pop-up for a cell whose event has gone does nothing.
    f.area->DisplayRDown(3);
    EXPECT_EQ(popups.size(), 1u);
    SetLiveVideoPopupMaker(nullptr);
    CMultiLang::GetInstance().RemoveAll();
}

// The captions of four cells: alarm events of priorities 1, 2 and 3 in red, orange and yellow, a normal event's
// rule name in white. Saved as a picture (QT_SCALE_FACTOR=2 gives device pixel ratio 2).
TEST(ClientAreaScreenshot, CaptionsInThePrioritiesColours)
{
    Fixture f(4);
    // Devices 3, 1 and 2 carry priorities 1, 2 and 3; device 4 sends a normal event.
    f.Send(Raised(f.installation, 3, 1, 13, 7));
    f.Send(Raised(f.installation, 1, 2, 11, 7));
    f.Send(Raised(f.installation, 2, 3, 12, 7));
    f.Send(Raised(f.installation, 4, 4, 90, 8));
    ASSERT_TRUE(uitest::WaitFor([&] { return f.area->Engine().GetChannelEvents().size() == 4; }));
    CD3Display& wall = f.area->OutputArea().GetDisplay();
    SaveAreaShot(f, "event_monitor_cells");

    // Each cell's bottom band holds its caption colour.
    const QImage wallShot = wall.grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto hasColour = [&](int channel, QRgb colour) {
        const QRect cell = f.area->GetChannelCellRect(channel);
        const qreal r = wallShot.devicePixelRatio();
        int found = 0;
        for (int y = int((cell.bottom() - 40) * r); y < int((cell.bottom() - 4) * r); ++y) {
            for (int x = int((cell.left() + 4) * r); x < int((cell.left() + cell.width() * 0.8) * r); ++x) {
                const QRgb p = wallShot.pixel(x, y);
                if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
                    std::abs(qBlue(p) - qBlue(colour)) < 40) {
                    ++found;
                }
            }
        }
        return found;
    };
    const std::pair<int, QRgb> expected[] = {{0, qRgb(255, 0, 0)}, {1, qRgb(255, 106, 0)}, {2, qRgb(255, 255, 0)},
                                             {3, qRgb(255, 255, 255)}};
    for (const auto& [channel, colour] : expected) {
        EXPECT_GT(hasColour(channel, colour), 10) << "channel " << channel;
    }
}

void DrawPicture(CD3Display& wall, int channel, const std::string& camera);

// The on-screen text colour chosen in the settings, stored as "r,g,b" (red first): once the settings are applied
// (hub 1037), the camera names of the cells are drawn in it, red where red was chosen, never with red and blue
// changed round. Yellow against cyan and an azure against orange: both orders of the bytes are told apart.
TEST(ClientAreaTest, CameraNamesAreDrawnInTheOnScreenTextColourChosen)
{
    Fixture f(1);
    f.Send(Raised(f.installation, 1, 1, 11, 7));
    ASSERT_TRUE(uitest::WaitFor([&] { return f.area->Engine().GetChannelEvents().size() == 1; }));
    CD3Display& wall = f.area->OutputArea().GetDisplay();
    const int channel = f.area->Engine().GetChannelEvents().begin()->first;
    CGlobalSystemSettingInfo& screen = CGlobalDBInfo::GetInstance().GetSystemSettingInfo();
    const CLocalScreenOSD before = screen.GetScreenOSD();
    const struct {
        const char* stored;
        QRgb drawn;
        QRgb swapped;
    } cases[] = {{"255,255,0", qRgb(255, 255, 0), qRgb(0, 255, 255)}, {"0,128,255", qRgb(0, 128, 255), qRgb(255, 128, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CLocalScreenOSD osd = before;
        osd.SetTextColor(c.stored);
        osd.SetTextSize(28);
        screen.SaveScreenOSD(&osd);
        CWMManagerEx::GetInstance()->SendToAll(UM_OSD_SETTINGS_CHANGED, 0, 0);
        DrawPicture(wall, channel, "Camera 1");
        const uint64_t passes = wall.GetRenderPassCount();
        ASSERT_TRUE(uitest::WaitFor([&] { return wall.GetRenderPassCount() > passes + 2; }));
        uitest::Flush();
        const QImage shot = wall.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal r = shot.devicePixelRatio();
        // The camera's name at the cell's top left.
        const QRect cell = f.area->GetChannelCellRect(channel);
        const auto count = [&](QRgb colour) {
            int found = 0;
            for (int y = int((cell.top() + 2) * r); y < int((cell.top() + 50) * r); ++y) {
                for (int x = int((cell.left() + 2) * r); x < int((cell.left() + cell.width() / 2) * r); ++x) {
                    const QRgb p = shot.pixel(x, y);
                    if (std::abs(qRed(p) - qRed(colour)) < 30 && std::abs(qGreen(p) - qGreen(colour)) < 30 &&
                        std::abs(qBlue(p) - qBlue(colour)) < 30) {
                        ++found;
                    }
                }
            }
            return found;
        };
        EXPECT_GT(count(c.drawn), 20) << "the name in the colour chosen";
        EXPECT_LT(count(c.swapped), 3) << "not with red and blue changed round";
    }
    screen.SaveScreenOSD(&before);
    CWMManagerEx::GetInstance()->SendToAll(UM_OSD_SETTINGS_CHANGED, 0, 0);
}

// A line group of the event's device: line 1 starts it, lines 2 and 3 follow. In the cell the start line is green
// and carries the group's links (red curves from one line's arrow to the next), the other members are marked in
// orange. Saved as a picture (QT_SCALE_FACTOR=2 gives device pixel ratio 2).
TEST(ClientAreaScreenshot, LineGroupsDrawTheirStartLineLinksAndMarkTheOtherMembers)
{
    Fixture f(1);
    for (int n = 1; n <= 3; ++n) {
        CTBLQelLineCross line;
        line.SetQelLineCrossID(40 + n);
        line.SetQelDeviceID(1);
        line.SetNumber(n);
        line.SetEnable(1);
        line.SetIsLineGrouping(1);
        line.SetGroupNumber(1);
        line.SetOrderInGroup(n);
        line.SetIsStartLineInGroup(n == 1 ? 1 : 0);
        line.SetStartX(300 + 400 * (n - 1));
        line.SetStartY(250);
        line.SetEndX(300 + 400 * (n - 1));
        line.SetEndY(850);
        line.SetBaseWidth(1920);
        line.SetBaseHeight(1080);
        f.installation.Store().AddEntity(line);
    }
    f.Send(Raised(f.installation, 1, 1, 11, 7));
    ASSERT_TRUE(uitest::WaitFor([&] { return f.area->Engine().GetChannelEvents().size() == 1; }));
    CD3Display& wall = f.area->OutputArea().GetDisplay();
    CLayoutList& layout = wall.Layout();
    const int channel = f.area->Engine().GetChannelEvents().begin()->first;

    // The looks the cell holds: both group marks on the start line with its members' slots, the first alone on
    // the others.
    LineCrossAppearance look[3];
    for (int slot = 0; slot < 3; ++slot) {
        ASSERT_TRUE(layout.GetLineAppearance(channel, slot, &look[slot])) << slot;
        EXPECT_EQ(look[slot].groupMode, 1) << slot;
        EXPECT_EQ(look[slot].colourChoice1, 1) << slot;
        EXPECT_EQ(look[slot].colourChoice2, slot == 0 ? 1 : 0) << slot;
    }
    EXPECT_EQ(look[0].links, (std::array<int, 10>{0, 1, 2, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(look[1].links, (std::array<int, 10>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));

    // A 16:9 picture in the channel, so that the lines have a place in the cell; then what the wall drew.
    std::vector<uint8_t> picture(160 * 90, 60);
    picture.resize(160 * 90 * 3 / 2, 128);
    DisplayFrameInfo frame;
    frame.width = 160;
    frame.height = 90;
    frame.frameRate = 25;
    ASSERT_EQ(wall.DrawFrame(channel, false, picture.data(), "Camera 1", frame, "", 0), 1);
    const uint64_t passes = wall.GetRenderPassCount();
    ASSERT_TRUE(uitest::WaitFor([&] { return wall.GetRenderPassCount() > passes + 2; }));
    uitest::Flush();
    const QImage shot = wall.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::filesystem::path folder = std::filesystem::path(ZEM_EVENTMONITOR_SHOT_DIR);
    std::filesystem::create_directories(folder);
    const qreal r = shot.devicePixelRatio();
    shot.save(QString::fromStdString((folder / ("event_monitor_line_group_dpr" + std::to_string(int(r)) + ".png")).string()));

    auto near = [](QRgb p, QRgb colour) {
        return std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
               std::abs(qBlue(p) - qBlue(colour)) < 40;
    };
    // Pixels of a colour on a line's lower quarter (away from its number and the links), and in a box.
    auto onLine = [&](int slot, QRgb colour) {
        POINT a;
        POINT b;
        EXPECT_TRUE(layout.GetLineScreenPoints(channel, slot, &a, &b)) << slot;
        int found = 0;
        for (int y = int((a.y + (b.y - a.y) * 3 / 4) * r); y < int(b.y * r); ++y) {
            for (int x = int((a.x - 2) * r); x <= int((a.x + 2) * r); ++x) {
                found += near(shot.pixel(x, y), colour) ? 1 : 0;
            }
        }
        return found;
    };
    const QRgb green = qRgb(0, 255, 0);
    const QRgb orange = qRgb(255, 200, 16);
    EXPECT_GT(onLine(0, green), 10) << "the start line";
    EXPECT_EQ(onLine(0, orange), 0) << "the start line";
    for (int slot = 1; slot < 3; ++slot) {
        EXPECT_GT(onLine(slot, orange), 10) << "member " << slot + 1 << " is marked";
        EXPECT_EQ(onLine(slot, green), 0) << "member " << slot + 1 << " is marked";
    }
    // The links, red: a group's lines have no arrows of their own, so nothing else between them is red.
    POINT first;
    POINT last;
    POINT end;
    ASSERT_TRUE(layout.GetLineScreenPoints(channel, 0, &first, &end));
    ASSERT_TRUE(layout.GetLineScreenPoints(channel, 2, &last, &end));
    int red = 0;
    for (int y = int(first.y * r); y < int(end.y * r); ++y) {
        for (int x = int((first.x + 3) * r); x < int((last.x - 3) * r); ++x) {
            red += near(shot.pixel(x, y), qRgb(255, 0, 0)) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 50) << "the group's link curves";
}

// The same scenario on a real X server.
TEST(ClientAreaXvfb, TwentyEventsUnderXvfb)
{
    if (!zemtest::FindProgram("Xvfb")) {
        if (zemtest::RunningUnderCi()) {
            FAIL() << "Xvfb is missing (package xvfb)";
        }
        GTEST_SKIP() << "Xvfb is not installed";
    }
    zemtest::XvfbServer server;
    ASSERT_TRUE(server.Start()) << "Xvfb did not come up";
    zemtest::ScopedEnv onDisplay("DISPLAY", server.Display());
    zemtest::ScopedEnv onXcb("QT_QPA_PLATFORM", std::string("xcb"));
    zemtest::ScopedEnv noScale("QT_SCALE_FACTOR", std::nullopt);
    std::string output;
    const int status = zemtest::RunProgram({"/proc/self/exe", "--gtest_filter=UnderXvfb.*"}, &output, 180, true);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

TEST(UnderXvfb, TwentyEventsFillTheCellsAndTheStrip)
{
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    TwentyEventsScenario();
}


// Keys pressed over the event monitor's wall on a real X server: the wall's shortcuts act (the built-in ones and
// those of Xml/Shortcuts.xml beside the program), and the file is written back with every command.
TEST(ClientAreaXvfb, WallShortcutsUnderXvfb)
{
    uitest::RunTestsUnderXvfb("UnderXvfbWallKeys.*", {"-screen", "0", "1600x900x24"});
}

TEST(UnderXvfbWallKeys, KeysOverTheWallMoveItsSelectionAsTheShortcutsSay)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    ASSERT_TRUE(zemtest::FindProgram("xdotool")) << "xdotool is missing (package xdotool)";
    // The program's folder with a shortcut file that moves "LayoutSelPrev" from F to K; read when the first wall
    // of the process is made.
    zemtest::TempDir folder;
    CPathEnvironments::GetInstance().Init(folder.Path() + "/zem");
    std::filesystem::create_directories(folder.Path() + "/Xml");
    const std::string file = folder.Path() + "/Xml/Shortcuts.xml";
    std::ofstream(file) << "<Shortcuts><Shortcut><Category>2</Category><Command>LayoutSelPrev</Command>"
                           "<Key>K</Key></Shortcut></Shortcuts>";
    Fixture f(1);
    f.parent.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return f.parent.isActiveWindow(); }));
    CD3Display& wall = f.area->OutputArea().GetDisplay();
    auto xdotool = [](const QStringList& arguments) { ASSERT_EQ(QProcess::execute("xdotool", arguments), 0); };
    auto selected = [&] { return wall.Layout().GetSelectedPosition(); };

    // A click on the second cell selects it and gives the wall the focus.
    const CCell* cell = wall.Layout().GetCell(1);
    ASSERT_NE(cell, nullptr);
    const QPoint centre = wall.mapToGlobal(QPoint((cell->rect.left + cell->rect.right) / 2,
                                                  (cell->rect.top + cell->rect.bottom) / 2));
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(uitest::WaitFor([&] { return wall.hasFocus() && selected() == 1; })) << selected();

    // G (built in): the next cell; K (from the file): the previous one.
    xdotool({"key", "g"});
    EXPECT_TRUE(uitest::WaitFor([&] { return selected() == 2; })) << selected();
    xdotool({"key", "k"});
    EXPECT_TRUE(uitest::WaitFor([&] { return selected() == 1; })) << selected();
    // F lost its binding to the file, and Ctrl+G has none: each does nothing, as the G after it shows.
    xdotool({"key", "f", "g"});
    EXPECT_TRUE(uitest::WaitFor([&] { return selected() == 2; })) << selected();
    xdotool({"key", "ctrl+g", "g"});
    EXPECT_TRUE(uitest::WaitFor([&] { return selected() == 3; })) << selected();
    uitest::Flush();
    EXPECT_EQ(selected(), 3);

    // The file now lists all 51 commands, "LayoutSelPrev" with the operator's key.
    const std::string written = zemtest::ReadFile(file);
    int commands = 0;
    for (size_t at = written.find("<Command>"); at != std::string::npos; at = written.find("<Command>", at + 1)) {
        ++commands;
    }
    EXPECT_EQ(commands, 51) << written;
    EXPECT_TRUE(std::regex_search(written, std::regex("<Command>LayoutSelPrev</Command>\\s*<Key>K</Key>"))) << written;
}

// ---- The single-cell view of the event monitor's wall ------------------------------------------------------------

// The centre of a cell of the wall, in the wall's coordinates.
QPoint CellCentre(CD3Display& wall, int cell)
{
    const CCell* shown = wall.Layout().GetCell(cell);
    EXPECT_NE(shown, nullptr) << cell;
    return shown ? QPoint((shown->rect.left + shown->rect.right) / 2, (shown->rect.top + shown->rect.bottom) / 2)
                 : QPoint();
}

// The operator's two ways to toggle the single-cell view: the wall's key, or a double click on a cell.
enum class Toggle { kReturn, kDoubleClick };

void ToggleOver(CD3Display& wall, Toggle way, const QPoint& at)
{
    if (way == Toggle::kReturn) {
        QTest::keyClick(&wall, Qt::Key_Return);
    } else {
        QTest::mouseDClick(&wall, Qt::LeftButton, Qt::NoModifier, at);
    }
}

// A picture for the channel (its camera's name is the key its frames carry): grey with a band of colour.
void DrawPicture(CD3Display& wall, int channel, const std::string& camera)
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 90;
    std::vector<uint8_t> picture(kWidth * kHeight, 150);
    picture.resize(kWidth * kHeight * 3 / 2, 128);
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            picture[kWidth * kHeight + y * (kWidth / 2) + x] = y > kHeight / 6 && y < kHeight / 3 ? 220 : 128;
        }
    }
    DisplayFrameInfo frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.frameRate = 25;
    EXPECT_EQ(wall.DrawFrame(channel, false, picture.data(), camera, frame, "", 0), 1) << channel;
}

// Normal events of devices 1 to `devices`, in that order: the first four take the cells, the others wait.
bool RaiseNormalEvents(Fixture& f, int devices)
{
    for (int d = 1; d <= devices; ++d) {
        f.Send(Raised(f.installation, d, d, 0, 0));
    }
    return uitest::WaitFor([&] { return f.Waiting() == static_cast<size_t>(std::max(0, devices - 4)); });
}

// Return, or a double click, over the selected cell shows that cell alone and hands its event to the detail
// monitor, whose input area takes it; the strip's waiting event takes the freed cell. The same again brings the
// grid back and hands on the event the cell then showed. Saves the single-cell view as a picture
// (QT_SCALE_FACTOR=2 gives device pixel ratio 2).
TEST(ClientAreaScreenshot, TheToggleShowsTheSelectedCellAloneAndHandsItsEventToTheDetailMonitor)
{
    ReadyStorage storage;
    AcceptingInputArea inputArea;
    for (const Toggle way : {Toggle::kReturn, Toggle::kDoubleClick}) {
        SCOPED_TRACE(way == Toggle::kReturn ? "Return" : "double click");
        Fixture f(5);
        ASSERT_TRUE(RaiseNormalEvents(f, 5));  // device 5 waits
        CD3Display& wall = f.area->OutputArea().GetDisplay();
        CLayoutList& layout = wall.Layout();
        const std::string grid = layout.GetCurrentLayout().name;
        ASSERT_EQ(grid, "#Fixed#_2x2");
        const EventPtr chosen = f.area->Engine().GetCellEventData(2);
        ASSERT_TRUE(chosen);
        const QPoint third = CellCentre(wall, 2);
        QTest::mouseClick(&wall, Qt::LeftButton, Qt::NoModifier, third);
        ASSERT_EQ(layout.GetSelectedPosition(), 2);

        ToggleOver(wall, way, third);
        EXPECT_EQ(layout.GetCurrentLayout().name, kSingleCellLayout);
        EXPECT_EQ(layout.GetCellCount(), 1);
        EXPECT_EQ(layout.GetChannelOfCell(0), 2) << "the selected cell's channel, shown alone";
        EXPECT_EQ(f.area->GetChannelCellRect(2).size(), wall.size()) << "over the whole wall";
        // The hand-over runs once the wall's call has returned.
        uitest::Flush();
        ASSERT_EQ(inputArea.taken.size(), 1u);
        EXPECT_TRUE(IsSameEventKey(inputArea.taken[0], chosen->m_key)) << "the detail monitor took the cell's event";
        const EventPtr came = f.area->Engine().GetCellEventData(2);
        ASSERT_TRUE(came) << "the waiting event took the freed cell";
        EXPECT_EQ(came->m_key.m_nQelDeviceID, 5);
        EXPECT_EQ(f.Waiting(), 0u);
        EXPECT_EQ(layout.GetChannelOfCell(0), 2);
        EXPECT_EQ(layout.GetCurrentLayout().name, kSingleCellLayout);
        if (way == Toggle::kReturn) {
            DrawPicture(wall, 2, "Camera 5");
            SaveAreaShot(f, "event_monitor_single_cell");
        }

        // The same again: the grid comes back, the selection kept, and the cell's event goes to the detail monitor.
        ToggleOver(wall, way, CellCentre(wall, 0));
        EXPECT_EQ(layout.GetCurrentLayout().name, grid);
        EXPECT_EQ(layout.GetCellCount(), 4);
        EXPECT_EQ(layout.GetSelectedPosition(), 2);
        uitest::Flush();
        ASSERT_EQ(inputArea.taken.size(), 2u);
        EXPECT_TRUE(IsSameEventKey(inputArea.taken[1], came->m_key));
        for (const int channel : {0, 1, 3}) {
            EXPECT_FALSE(f.area->GetChannelCellRect(channel).isEmpty()) << channel;
        }
        inputArea.taken.clear();
    }
}

// While one cell is shown alone the monitor's grid stays its own: a cell freed meanwhile takes the strip's waiting
// event, and an event raised meanwhile takes a free cell of the grid; neither is lost, and both are in the grid's
// cells when it comes back.
TEST(ClientAreaTest, EventsThatComeWhileOneCellIsShownAloneTakeTheGridsFreeCells)
{
    ReadyStorage storage;
    AcceptingInputArea inputArea;
    Fixture f(7);
    ASSERT_TRUE(RaiseNormalEvents(f, 6));  // 5 and 6 wait, 5 the strip's last
    CD3Display& wall = f.area->OutputArea().GetDisplay();
    CLayoutList& layout = wall.Layout();
    auto deviceIn = [&](int channel) {
        const EventPtr event = f.area->Engine().GetCellEventData(channel);
        return event ? event->m_key.m_nQelDeviceID : 0;
    };
    ASSERT_EQ(deviceIn(3), 4);
    QTest::mouseClick(&wall, Qt::LeftButton, Qt::NoModifier, CellCentre(wall, 3));
    QTest::keyClick(&wall, Qt::Key_Return);
    uitest::Flush();
    ASSERT_EQ(layout.GetCurrentLayout().name, kSingleCellLayout);
    ASSERT_EQ(inputArea.taken.size(), 1u);
    ASSERT_EQ(deviceIn(3), 5) << "the strip's last event took the cell shown alone";

    // The first cell's event is finished: the waiting event takes that cell, out of sight for now.
    f.area->Engine().UpdateByFinishedEvent(f.area->Engine().GetCellEventData(0)->m_key);
    EXPECT_EQ(deviceIn(0), 6);
    EXPECT_EQ(f.Waiting(), 0u);
    // The second cell's too, and then a new event comes: it takes that cell.
    f.area->Engine().UpdateByFinishedEvent(f.area->Engine().GetCellEventData(1)->m_key);
    f.Send(Raised(f.installation, 7, 7, 0, 0));
    EXPECT_TRUE(uitest::WaitFor([&] { return deviceIn(1) == 7; })) << deviceIn(1);
    EXPECT_EQ(f.Waiting(), 0u);
    EXPECT_EQ(layout.GetCurrentLayout().name, kSingleCellLayout);
    EXPECT_EQ(layout.GetChannelOfCell(0), 3) << "the cell shown alone stays";

    // The grid comes back with both events in its cells.
    QTest::keyClick(&wall, Qt::Key_Return);
    EXPECT_EQ(layout.GetCurrentLayout().name, "#Fixed#_2x2");
    for (const int channel : {0, 1}) {
        EXPECT_EQ(layout.GetChannelOfCell(channel), channel);
        EXPECT_FALSE(f.area->GetChannelCellRect(channel).isEmpty()) << channel;
    }
    uitest::Flush();
    EXPECT_EQ(inputArea.taken.size(), 2u) << "the cell shown alone handed its event on";
    EXPECT_EQ(deviceIn(0), 6);
    EXPECT_EQ(deviceIn(1), 7);
}

}  // namespace
