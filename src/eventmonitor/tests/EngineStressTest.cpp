// The event monitor under load: events arriving through the window-message hub at 1,000 a second from a worker,
// live analytics records from four threads, both pool jobs finishing and closing events through the
// user-interface thread, and the operator's commands on that thread, while the analytics database that closing
// waits for comes and goes; then a shut-down while jobs may wait for it.
// Every message is accounted for, no event is in two places, and nothing deadlocks. Built under
// ThreadSanitizer too. ZEM_EVENT_STRESS_SECONDS shortens the 30 s run for a quick look.

#include "EventTestSupport.h"

#include "data/DataAdapter.h"
#include "display/qt/tests/TsanQt.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

using namespace eventtest;

namespace {

int StressSeconds()
{
    const char* text = std::getenv("ZEM_EVENT_STRESS_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 30;
}

// The client area's part: hub messages to the engine, the engine's posts and calls back onto this thread.
class Receiver : public QObject {
public:
    explicit Receiver(CEventMonitorEngine*& engine) : m_engine(engine) {}
    bool event(QEvent* e) override
    {
        CHubEvent* hub = CHubEvent::From(e);
        if (hub == nullptr) {
            return QObject::event(e);
        }
        if (hub->Message() == UM_NEW_EVENT) {
            hub->SetResult(m_engine->OnNewEvent(reinterpret_cast<const VAREventMessage*>(hub->WParam())));
        } else if (hub->Message() == UM_EVENT_FINISHED) {
            ++m_finishedAlarms;
        }
        return true;
    }
    std::atomic<int> m_finishedAlarms{0};

private:
    CEventMonitorEngine*& m_engine;
};

class StressWall : public FakeWall {
public:
    explicit StressWall(QObject* target, CEventMonitorEngine*& engine) : m_target(target), m_engine(engine) {}
    void PostProcessQueuedEvents() override
    {
        if (!m_pending.exchange(true)) {
            QMetaObject::invokeMethod(
                m_target,
                [this] {
                    m_pending = false;
                    m_engine->UpdateByNewEvent();
                },
                Qt::QueuedConnection);
        }
    }

private:
    QObject* m_target;
    CEventMonitorEngine*& m_engine;
    std::atomic<bool> m_pending{false};
};

TEST(EngineStressTest, ThousandEventsASecondWithJobsAndAnalyticsThreads)
{
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "eventmonitor_stress";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    auto hub = std::make_shared<CWMManager>();
    InstallWindowMessageHub(hub);

    constexpr int kDevices = 40;
    std::vector<Rule> rules;
    for (int d = 1; d <= kDevices; ++d) {
        rules.push_back({100 + d, d, 1 + d % 5, true, 7});          // region rule of event 7, ROINumber 1
        rules.push_back({200 + d, d, 2 + d % 3, true, 8, true, 1});  // line rule of event 8
    }
    TestInstallation installation(kDevices, rules, 2);
    CEventMonitorEngine* engine = nullptr;
    Receiver receiver(engine);
    StressWall wall(&receiver, engine);
    auto owned = std::make_unique<CEventMonitorEngine>(wall, &installation.Store());
    engine = owned.get();
    engine->SetEventNames({{7, "Intrusion"}, {8, "Loitering"}}, true);
    engine->Settings().m_bDisconnectFinishedEvent = true;
    engine->Settings().m_nFinishedEventDuration = 1;
    engine->Settings().m_bAlarmBatchProcess = true;
    engine->Settings().m_bAutoCloseExpiredEvent = true;
    // The analytics database is reached or not as the operator's timer decides.
    std::atomic<bool> analyticsUp{true};
    const std::shared_ptr<IDataAdapter> analyticsAdapter = CreateDataAdapter("sqlite");
    engine->SetAnalyticsAdapterSource([&] { return analyticsUp ? analyticsAdapter : nullptr; });
    engine->CallQueue().SetWaker([&receiver, engine] {
        QMetaObject::invokeMethod(&receiver, [engine] { engine->CallQueue().Drain(); }, Qt::QueuedConnection);
    });
    hub->Register(&receiver, UM_NEW_EVENT);
    hub->Register(&receiver, UM_EVENT_FINISHED);
    ASSERT_TRUE(engine->StartJobs());

    const int seconds = StressSeconds();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    // Events: 1,000 a second, spread over the devices, alarms and normal events mixed.
    std::thread producer([&] {
        std::mt19937 random(7);
        const auto start = std::chrono::steady_clock::now();
        uint64_t n = 0;
        while (!stop) {
            const auto due = start + std::chrono::microseconds(n * 1000);
            std::this_thread::sleep_until(due);
            const int device = 1 + static_cast<int>(random() % kDevices);
            const int kind = static_cast<int>(random() % 3);
            const SystemTime now = GetLocalSystemTime();
            VAREventMessage message =
                kind == 0 ? installation.Message(device, now, 0, 0, 0, static_cast<int32_t>(n % 7))
                : kind == 1 ? installation.Message(device, now, 100 + device, 7, 0, static_cast<int32_t>(n % 7))
                            : installation.Message(device, now, 0, 8, 200 + device, static_cast<int32_t>(n % 7));
            message.m_key.m_stCreated = now;
            GetWindowMessageHub()->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
            ++sent;
            ++n;
        }
    });
    // Live analytics: objects in the devices' regions and outside them.
    std::vector<std::thread> analytics;
    for (int t = 0; t < 4; ++t) {
        analytics.emplace_back([&, t] {
            std::mt19937 random(100 + t);
            while (!stop) {
                auto record = std::make_shared<CVAR>();
                record->m_nQelDeviceID = 1 + static_cast<int>(random() % kDevices);
                VARObject object;
                object.m_vecRegions.push_back(static_cast<int32_t>(random() % 2));
                record->SetObjects({object}, false);
                engine->OnAnalyticsReceived(record);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    // The operator: closes, pins, reports handled, changes the grid and the filter.
    std::mt19937 random(11);
    QTimer operatorTimer;
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        const auto cells = engine->GetChannelEvents();
        EventPtr some = cells.empty() ? nullptr : std::next(cells.begin(), random() % cells.size())->second;
        if (random() % 20 == 0) {
            analyticsUp = !analyticsUp;
        }
        switch (random() % 8) {
        case 0:
            engine->CloseEvent(some);
            break;
        case 1:
            engine->TogglePin(some);
            break;
        case 2:
            if (some) {
                const EventHandledRecord handled{some->m_key, some->m_nEventID};
                engine->OnEventHandled(&handled);
            }
            break;
        case 3:
            engine->CalcLayoutCells(static_cast<int>(random() % 3));
            break;
        case 4: {
            const std::vector<int32_t> filters[] = {{0, 7, 8}, {7, 8}, {0, 8}};
            engine->OnEventFilterChanged(&filters[random() % 3]);
            break;
        }
        case 5:
            if (some) {
                engine->OnEventCompleted(&some->m_key);
            }
            break;
        case 6: {
            int nothing = 0;
            EventSelectionRequest request;
            engine->OnSelectEventsToClose(&request, &nothing);
            engine->OnCloseSelectedEvents();
            break;
        }
        default:
            engine->DisplayDblClicked(static_cast<int>(random() % 16));
            break;
        }
    });
    operatorTimer.start(50);

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    stop = true;
    // The producer may wait for this thread inside its send: keep handling events while the threads end.
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        producer.join();
        for (auto& thread : analytics) {
            thread.join();
        }
        joined = true;
    });
    while (!joined) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    joiner.join();
    operatorTimer.stop();
    while (engine->GetEventCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    engine->UpdateByNewEvent();
    // The database back: the closes that waited for it go on.
    analyticsUp = true;
    QElapsedTimer waited;
    waited.start();
    while (engine->GetWaitingCloseCount() > 0 && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(engine->GetWaitingCloseCount(), 0u);

    // Shut-down with the jobs still running: they may be waiting for this thread right now.
    engine->StopJobs();

    const EventMonitorCounters& counters = engine->Counters();
    EXPECT_GT(sent.load(), static_cast<uint64_t>(seconds) * 500);
    EXPECT_EQ(counters.m_nQueued.load(), sent.load());
    EXPECT_EQ(counters.m_nRefused.load(), 0u);
    EXPECT_EQ(counters.m_nInvalid.load(), 0u);
    EXPECT_EQ(counters.m_nQueued.load(), counters.m_nAbsorbed.load() + counters.m_nMade.load())
        << "every message became an event or renewed one";
    const std::vector<EventPtr> groups = engine->GetGroupEvents();
    EXPECT_EQ(counters.m_nMade.load(), counters.m_nDeleted.load() + groups.size()) << "no event lost";
    EXPECT_GT(counters.m_nDeleted.load(), 0u);
    EXPECT_GT(receiver.m_finishedAlarms.load(), 0);
    EXPECT_GT(wall.m_pushed.load(), 0);

    const std::set<const _ASSIGNED_EVENT_DATA*> grouped = [&] {
        std::set<const _ASSIGNED_EVENT_DATA*> s;
        for (const EventPtr& e : groups) {
            s.insert(e.get());
        }
        return s;
    }();
    const auto cells = engine->GetChannelEvents();
    EXPECT_EQ(cells.size(), engine->GetAssignedCount());
    for (const auto& [channel, event] : cells) {
        EXPECT_EQ(event->m_nChannel.load(), channel);
        EXPECT_EQ(event->m_nThumbnailPos.load(), -1) << "shown twice";
        EXPECT_EQ(grouped.count(event.get()), 1u);
        EXPECT_EQ(wall.DeviceOf(channel), event->m_key.m_nQelDeviceID);
    }
    for (const EventPtr& event : engine->Strip().GetEvents()) {
        EXPECT_EQ(event->m_nChannel.load(), -1) << "shown twice";
        EXPECT_EQ(grouped.count(event.get()), 1u);
    }
    EXPECT_EQ(engine->Strip().GetItemCount(), static_cast<size_t>(engine->Strip().GetCount()));

    owned.reset();
    hub->Close();
    InstallWindowMessageHub(nullptr);
}

}  // namespace
