// The loading window: its size and place, the spinner beside the step in progress, step announcements, and
// a load on a worker thread while the user-interface thread goes on.
#include "app/ClientSkin.h"
#include "app/LoadResourceWnd.h"
#include "app/StartupUi.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "management/tests/MgmtTestSupport.h"
#include "tables/RegisterTableEntities.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "display/qt/GuiCallQueue.h"
#include "ui/windows/UiThreadRunner.h"

#include "AppTestSupport.h"
#include "QtTestEnvironment.h"
#include "XvfbRunner.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

std::unique_ptr<CLoadResourceWnd> MakeWindow(int steps, QWidget* owner = nullptr)
{
    auto window = std::make_unique<CLoadResourceWnd>();
    window->Create(owner);
    for (int i = 0; i < steps; ++i) {
        window->AddStep(i, LangText(CLoadResourceWnd::kFirstStepText + i));
    }
    return window;
}

// The picture of one row of the step list.
QImage Row(CLoadResourceWnd& window, int row)
{
    const QImage whole = window.grab().toImage();
    const qreal ratio = whole.devicePixelRatio();
    return whole.copy(QRect(0, static_cast<int>((4 + 30 * row) * ratio), whole.width(), static_cast<int>(30 * ratio)));
}

TEST(LoadResourceWndTest, SizeFollowsTheStepsAndTheWindowIsCentredOnTheOwnersScreen)
{
    QWidget owner;
    owner.setGeometry(100, 100, 300, 200);
    owner.show();
    const QRect screen = owner.screen()->geometry();
    {
        auto window = MakeWindow(5, &owner);
        EXPECT_EQ(window->ListSize(), QSize(208, 158));
        ASSERT_TRUE(window->Show());
        EXPECT_EQ(window->size(), QSize(208, 158));
        EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(window->geometry().center().y() - screen.center().y()), 1);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    }
    {
        auto window = MakeWindow(1, &owner);
        ASSERT_TRUE(window->Show());
        EXPECT_EQ(window->size(), ui_util::CBitmapDC(clientskin::kLoadSingleFace).Size())
            << "the one-step form takes its face picture's size";
    }
}

TEST(LoadResourceWndTest, ShowRefusesWithoutStepsAndWhileTheSpinnerRuns)
{
    auto empty = MakeWindow(0);
    EXPECT_FALSE(empty->Show());
    EXPECT_FALSE(empty->IsAnimating());
    auto window = MakeWindow(3);
    EXPECT_TRUE(window->Show());
    EXPECT_TRUE(window->IsAnimating());
    EXPECT_FALSE(window->Show());
}

TEST(LoadResourceWndTest, AddingAStepAgainReplacesItsTextAndAnUnknownDoneStepHasNone)
{
    auto window = MakeWindow(2);
    window->AddStep(1, "Replaced");
    window->SetStepDone(7);
    ASSERT_EQ(window->Steps().size(), 3u);
    EXPECT_EQ(window->Steps().at(1).text, "Replaced");
    EXPECT_FALSE(window->Steps().at(1).done);
    EXPECT_TRUE(window->Steps().at(7).done);
    EXPECT_EQ(window->Steps().at(7).text, "");
}

TEST(LoadResourceWndTest, TheSpinnerTurnsBesideTheFirstStepNotDone)
{
    auto window = MakeWindow(4);
    ASSERT_TRUE(window->Show());
    window->SetStepDone(0);
    window->SetStepDone(2);
    uitest::Flush();
    std::vector<QImage> before;
    for (int row = 0; row < 4; ++row) {
        before.push_back(Row(*window, row));
    }
    const int frame = window->GetFrameIndex();
    ASSERT_TRUE(uitest::WaitFor([&] { return window->GetFrameIndex() != frame; }, 2000));
    EXPECT_EQ(Row(*window, 0), before[0]) << "done: a still check mark";
    EXPECT_NE(Row(*window, 1), before[1]) << "the first step not done turns";
    EXPECT_EQ(Row(*window, 2), before[2]);
    EXPECT_EQ(Row(*window, 3), before[3]) << "later steps wait without a spinner";

    window->SetStepDone(1);
    window->SetStepDone(3);
    uitest::Flush();
    const QImage all = window->grab().toImage();
    const int next = window->GetFrameIndex();
    ASSERT_TRUE(uitest::WaitFor([&] { return window->GetFrameIndex() != next; }, 2000));
    EXPECT_EQ(window->grab().toImage(), all) << "all done: nothing turns";
}

TEST(LoadResourceWndTest, AStepAnnouncementMarksItsLineAfterTheStepDelay)
{
    auto window = MakeWindow(5);
    ASSERT_TRUE(window->Show());
    IMessagePublisher loader;
    loader.Subscribe(&CLoadResourceWnd::OnLoadStep, window.get(), 0);
    QElapsedTimer clock;
    clock.start();
    std::thread announcer([&] {
        loader.Publish("SOMETHING_ELSE", 0, 0);
        loader.Publish(CGlobalDBInfo::GetLoadStepName(2), 0, 0);  // "LOAD_CAMERA_INFO"
    });
    ASSERT_TRUE(uitest::WaitFor([&] { return window->Steps().at(2).done; }, 5000));
    EXPECT_GE(clock.elapsed(), 2 * CLoadResourceWnd::kStepDelayMs - 50);
    announcer.join();
    for (int i : {0, 1, 3, 4}) {
        EXPECT_FALSE(window->Steps().at(i).done) << i;
    }
    EXPECT_EQ(window->Steps().size(), 5u);
}

// The start-up's own loading view in front of the configuration load, run as the start-up runs it; what its
// window showed is read on the user-interface thread when the load closes it.
TEST(LoadResourceWndTest, TheStartUpsLoadMarksEveryStepOfItsWindow)
{
    ZEM_REQUIRE_MARIADB(maria);
    RegisterTableEntities();
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    const std::unique_ptr<IStartupUi> ui = MakeStartupUi();
    auto* startup = dynamic_cast<CLoadResourceView*>(ui->GetLoadView());
    ASSERT_NE(startup, nullptr);

    struct WatchedView : IGlobalLoadView {
        CLoadResourceView& view;
        CGuiCallQueue gui;
        std::map<int, CLoadResourceWnd::Step> shown;
        explicit WatchedView(CLoadResourceView& watched) : view(watched) {}
        LoadStepFollower ShowProgress(const std::vector<std::string>& texts) override
        {
            return view.ShowProgress(texts);
        }
        void CloseProgress() override
        {
            auto read = std::make_shared<std::promise<void>>();
            gui.Post([this, read] {
                uitest::WaitFor([this] {
                    const auto& steps = view.Window()->Steps();
                    return std::all_of(steps.begin(), steps.end(), [](const auto& step) { return step.second.done; });
                });
                shown = view.Window()->Steps();
                read->set_value();
            });
            read->get_future().wait();
            view.CloseProgress();
        }
        void ShowMessage(const std::string& title, const std::string& text) override { view.ShowMessage(title, text); }
        void ShowNotice(const std::string& text) override { view.ShowNotice(text); }
    } watched(*startup);

    CDBStore store;
    CGlobalDBInfo info(store);
    info.SetView(&watched);
    const bool loaded = RunOffUiThreadFor<bool>([&] {
        return info.LoadWithProgress(maria.user, maria.password, maria.address.host, maria.address.port, "MARIADB",
                                     db.Name());
    });
    EXPECT_TRUE(loaded);
    ASSERT_EQ(watched.shown.size(), 5u);
    for (const auto& [id, step] : watched.shown) {
        EXPECT_TRUE(step.done) << id;
        EXPECT_EQ(step.text, LangText(CLoadResourceWnd::kFirstStepText + id)) << id;
    }
    EXPECT_EQ(startup->Window(), nullptr) << "closed when the load ended";
    EXPECT_EQ(info.GetSubscriberCount(), 0);
}

// A 2 s load on a worker: the window animates, the user-interface thread's heartbeat never stalls and an
// event posted meanwhile runs at once.
void CheckAnimatesWhileALoadRuns()
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    int maxFrames = 0;
    bool windowSeen = false;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<CLoadResourceWnd*>(widget); window != nullptr && window->isVisible()) {
                windowSeen = true;
                maxFrames = std::max(maxFrames, window->GetFramesDrawn());
            }
        }
    });
    sampler.start(20);
    // The heartbeat of the user-interface thread, and an event posted halfway through the load.
    QElapsedTimer clock;
    clock.start();
    auto heartbeat = std::make_unique<apptest::CHeartbeat>();
    // The time the user-interface thread waited for a processor (a busy machine) does not count.
    const int guiThread = apptest::CurrentThreadId();
    std::atomic<qint64> postedAt{-1};
    std::atomic<qint64> waitingAtPost{0};
    qint64 handledAfter = -1;
    CGuiCallQueue gui;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        waitingAtPost = apptest::RunQueueWaitNs(guiThread);
        postedAt = clock.nsecsElapsed();
        gui.Post([&] {
            const qint64 waited = apptest::RunQueueWaitNs() - waitingAtPost;
            handledAfter = std::max<qint64>(0, (clock.nsecsElapsed() - postedAt - waited) / 1000000);
        });
    });

    std::vector<int> marked;
    const bool loaded = CLoadResourceView::RunLoad(&owner, [&](IGlobalLoadView& view) {
        std::vector<std::string> texts;
        for (int i = 0; i < 5; ++i) {
            texts.push_back(LangText(CLoadResourceWnd::kFirstStepText + i));
        }
        const LoadStepFollower follower = view.ShowProgress(texts);
        IMessagePublisher steps;
        steps.Subscribe(follower.callback, follower.context, 0);
        for (int i = 0; i < 4; ++i) {
            steps.Publish(CGlobalDBInfo::GetLoadStepName(i), 0, 0);  // each takes the step delay on this thread: 2 s in all
            marked.push_back(i);
        }
        steps.UnsubscribeAll();
        view.CloseProgress();
        return true;
    });
    poster.join();
    const qint64 longestStall = heartbeat->LongestStallMs();
    const qint64 longestStallEnd = heartbeat->LongestStallEndMs();
    heartbeat.reset();
    sampler.stop();

    EXPECT_TRUE(loaded);
    EXPECT_EQ(marked.size(), 4u);
    EXPECT_GE(clock.elapsed(), 4 * CLoadResourceWnd::kStepDelayMs - 50);
    EXPECT_TRUE(windowSeen);
    ASSERT_GE(handledAfter, 0) << "the posted event ran during the load";
#if !defined(ZEM_SANITIZE_thread)
    // The thread checker slows everything many times: there only the hand-over itself is checked.
    EXPECT_GE(maxFrames, 12) << "about 20 spinner frames in 2 s";
    EXPECT_LE(handledAfter, uitest::kStallBoundMs);
    EXPECT_LE(longestStall, uitest::kStallBoundMs)
        << "the user-interface thread stalled, ending " << longestStallEnd << " ms in";
#else
    EXPECT_GE(maxFrames, 2);
    (void)longestStall;
    (void)longestStallEnd;
#endif
    EXPECT_EQ(apptest::FindVisible<CLoadResourceWnd>(), nullptr) << "closed when the load ended";
}

TEST(LoadResourceWndTest, TheWindowAnimatesAndEventsRunWhileALoadRunsOnAWorker)
{
    CheckAnimatesWhileALoadRuns();
}

TEST(UnderXvfb, TheLoadingWindowAnimatesWhileALoadRunsOnAWorker)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    CheckAnimatesWhileALoadRuns();
}

TEST(LoadResourceWndTest, AMessageOfTheLoadWaitsForTheOperator)
{
    std::atomic<bool> answered{false};
    apptest::Later(100, [&] {
        ASSERT_TRUE(uitest::WaitFor([] { return apptest::FindVisible<CDlgMessageBox>() != nullptr; }));
        EXPECT_FALSE(answered) << "the load waits while the box is up";
        CDlgMessageBox* box = apptest::FindVisible<CDlgMessageBox>();
        EXPECT_EQ(box->Lines(), std::vector<std::string>({"The database cannot be opened."}));
        box->OnOK();
    });
    const bool loaded = CLoadResourceView::RunLoad(nullptr, [&](IGlobalLoadView& view) {
        view.ShowMessage("Zem Client", "The database cannot be opened.");
        answered = true;
        return false;
    });
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(answered);
}

TEST(LoadResourceWndTest, AViewThatGoesAwayReleasesALoadWaitingForAnAnswer)
{
    auto view = std::make_unique<CLoadResourceView>(nullptr);
    CLoadResourceView* loading = view.get();
    std::atomic<bool> returned{false};
    std::thread load([&returned, loading] {
        loading->ShowMessage("Zem Client", "Nobody will answer this.");
        returned = true;
    });
    // The user-interface thread does not run the box (no events handled here) and drops the view.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);
    view.reset();
    for (int i = 0; i < 200 && !returned; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(returned);
    load.join();
    uitest::Flush();  // the posted box died with the view
    EXPECT_EQ(apptest::FindVisible<CDlgMessageBox>(), nullptr);
}

// The program quits while the loading window shows a step (its event loops end and the user-interface thread
// waits for the load): the load's later waits for that thread, a message for the operator and another window,
// end without it, and the load's end is not waited for forever. Both ways a load runs: RunLoad, and the
// start-up's, with its view beside the work run off the user-interface thread.
TEST(LoadResourceWndTest, AQuitDuringAShownStepEndsTheLoadsWaitsForTheWindow)
{
    for (const bool startUpsWay : {false, true}) {
        SCOPED_TRACE(startUpsWay ? "start-up" : "RunLoad");
        bool stepShown = false;
        bool quitSeen = false;
        bool secondWindow = true;
        bool messageReturned = false;
        const auto load = [&](IGlobalLoadView& view) {
            const std::vector<std::string> texts = {LangText(CLoadResourceWnd::kFirstStepText)};
            stepShown = view.ShowProgress(texts).callback != nullptr;
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            for (int i = 0; i < 1000 && !quitSeen; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                quitSeen = IsUiThreadStoppedForQuit();
            }
            // Calls the user-interface thread no longer runs.
            view.ShowMessage("Zem Client", "The configuration could not be loaded.");
            messageReturned = true;
            secondWindow = view.ShowProgress(texts).callback != nullptr;
            view.CloseProgress();
            return false;
        };
        bool loaded = true;
        if (startUpsWay) {
            CLoadResourceView view(nullptr);
            RunOffUiThread([&] { loaded = load(view); });
        } else {
            loaded = CLoadResourceView::RunLoad(nullptr, load);
        }
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(stepShown);
        EXPECT_TRUE(quitSeen);
        EXPECT_TRUE(messageReturned);
        EXPECT_FALSE(secondWindow);
        EXPECT_FALSE(IsUiThreadStoppedForQuit());
        // The application's loop runs again for what follows (its start takes back the quit).
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        uitest::Flush();
        EXPECT_EQ(apptest::FindVisible<CDlgMessageBox>(), nullptr);
        EXPECT_EQ(apptest::FindVisible<CLoadResourceWnd>(), nullptr);
    }
}

}  // namespace
