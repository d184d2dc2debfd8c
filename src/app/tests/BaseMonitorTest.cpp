// The monitor window base: where it opens, what it writes when it moves, its modal state while a client
// dialog is open, and how it asks before the program ends.
#include "app/BaseMonitor.h"
#include "app/ClientMessages.h"
#include "app/DlgBaseForZem.h"
#include "app/DlgInputString.h"
#include "app/ZemApp.h"
#include "core/ReplacingFile.h"
#include "ui/controls/MessageBox.h"
#include "ui/windows/WMManager.h"

#include "AppTestSupport.h"
#include "QtTestEnvironment.h"
#include "XvfbRunner.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <QThread>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <sstream>

namespace {

using apptest::CHubRecorder;
using apptest::CTestMonitor;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

MonitorRect Saved(const QRect& rect, bool maximized = false)
{
    return MonitorRect{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height(), maximized};
}

class BaseMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_folder.Path() + "/MonitorRectInfo.xml";
        apptest::UseMonitorRects(m_path, Saved(QRect(40, 30, 1280, 768)), Saved(QRect(60, 50, 1280, 768)));
    }
    void TearDown() override { apptest::UseMonitorRects("", MonitorRect{}, MonitorRect{}); }

    zemtest::TempDir m_folder;
    std::string m_path;
};

TEST(BaseMonitorPlacementTest, ASavedRectangleOffEveryScreenOpensCentredOnTheNearest)
{
    const QRect primary(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1920, 1080);
    const struct {
        const char* name;
        QRect saved;
        std::vector<QRect> screens;
        QRect expected;
    } cases[] = {
        {"on the primary screen", QRect(320, 180, 1280, 768), {primary, second}, QRect(320, 180, 1280, 768)},
        {"partly on a screen", QRect(1800, 900, 1280, 768), {primary}, QRect(1800, 900, 1280, 768)},
        {"second screen gone", QRect(2240, 180, 1280, 768), {primary}, QRect(320, 156, 1280, 768)},
        {"left of both", QRect(-3000, 100, 1280, 768), {primary, second}, QRect(320, 156, 1280, 768)},
        {"right of both", QRect(4200, 100, 1280, 768), {primary, second}, QRect(2240, 156, 1280, 768)},
        {"larger than the screen", QRect(5000, 0, 2560, 1440), {primary}, QRect(0, 0, 1920, 1080)},
        {"no screens known", QRect(5000, 0, 1280, 768), {}, QRect(5000, 0, 1280, 768)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CBaseMonitor::FitOntoScreens(c.saved, c.screens), c.expected);
    }
}

TEST_F(BaseMonitorTest, OpensAtItsSavedRectangleWithTheCaptionBar)
{
    CTestMonitor monitor(CBaseMonitor::kEventMonitor);
    ASSERT_TRUE(monitor.Create());
    EXPECT_EQ(monitor.geometry(), QRect(40, 30, 1280, 768));
    EXPECT_EQ(monitor.GetNormalPosition(), QRect(40, 30, 1280, 768));
    EXPECT_EQ(monitor.minimumSize(), QSize(1280, 768));
    EXPECT_GE(monitor.layouts, 1);
    EXPECT_EQ(monitor.TitleBar().objectName(), QString("TitleBar%1").arg(CBaseMonitor::kTitleBarId));
    EXPECT_NE(monitor.TitleBar().MinimizeButton(), nullptr);
    EXPECT_NE(monitor.TitleBar().MaximizeButton(), nullptr);
    EXPECT_NE(monitor.TitleBar().CloseButton(), nullptr);
}

TEST_F(BaseMonitorTest, ASmallerSavedSizeLowersTheMinimumALargerOneKeepsIt)
{
    const struct {
        QSize saved;
        QSize minimum;
    } cases[] = {{QSize(1024, 600), QSize(1024, 600)}, {QSize(1600, 900), QSize(1280, 768)}};
    for (const auto& c : cases) {
        apptest::UseMonitorRects(m_path, Saved(QRect(QPoint(10, 10), c.saved)), MonitorRect{});
        CTestMonitor monitor(CBaseMonitor::kEventMonitor);
        ASSERT_TRUE(monitor.Create());
        EXPECT_EQ(monitor.size(), c.saved);
        EXPECT_EQ(monitor.minimumSize(), c.minimum);
    }
}

TEST_F(BaseMonitorTest, MovingAndResizingRewriteTheFileMaximisingKeepsTheNormalRectangle)
{
    // Smaller than the offscreen screen, so that maximising has room.
    apptest::UseMonitorRects(m_path, Saved(QRect(40, 30, 1280, 768)), Saved(QRect(60, 50, 400, 300)));
    CTestMonitor monitor(CBaseMonitor::kDetailMonitor);
    ASSERT_TRUE(monitor.Create());
    monitor.move(100, 80);
    uitest::Flush();
    CBaseMonitor::FlushPlacementSaves();
    EXPECT_EQ(apptest::ReadMonitorRect(m_path, CBaseMonitor::kDetailMonitor), Saved(QRect(100, 80, 400, 300)));
    monitor.resize(420, 320);
    uitest::Flush();
    CBaseMonitor::FlushPlacementSaves();
    EXPECT_EQ(apptest::ReadMonitorRect(m_path, CBaseMonitor::kDetailMonitor), Saved(QRect(100, 80, 420, 320)));
    EXPECT_EQ(apptest::ReadMonitorRect(m_path, CBaseMonitor::kEventMonitor), Saved(QRect(40, 30, 1280, 768)))
        << "the other monitor's entry stays";

    monitor.showMaximized();
    ASSERT_TRUE(uitest::WaitFor([&] { return monitor.isMaximized(); }));
    uitest::Flush();
    CBaseMonitor::FlushPlacementSaves();
    EXPECT_NE(monitor.geometry(), QRect(100, 80, 420, 320));
    EXPECT_EQ(apptest::ReadMonitorRect(m_path, CBaseMonitor::kDetailMonitor), Saved(QRect(100, 80, 420, 320), true));

    const std::string before = ReadFile(m_path);
    monitor.showMinimized();
    uitest::Flush();
    CBaseMonitor::FlushPlacementSaves();
    EXPECT_EQ(ReadFile(m_path), before) << "minimising writes nothing";

    monitor.showNormal();
    monitor.setGeometry(120, 90, 420, 320);
    uitest::Flush();
    CBaseMonitor::FlushPlacementSaves();
    EXPECT_EQ(apptest::ReadMonitorRect(m_path, CBaseMonitor::kDetailMonitor), Saved(QRect(120, 90, 420, 320)));
}

// Where MonitorRectInfo.xml is put in place, and how often.
std::atomic<int> g_placementWrites{0};
std::atomic<int> g_placementWritesOnUiThread{0};
std::atomic<QThread*> g_uiThread{nullptr};

void CountPlacementWrite(const std::string& temporaryPath)
{
    if (temporaryPath.find("MonitorRectInfo") == std::string::npos) {
        return;
    }
    ++g_placementWrites;
    if (QThread::currentThread() == g_uiThread.load()) {
        ++g_placementWritesOnUiThread;
    }
    // As a busy disk: the moves of a drag come faster than the writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A drag: many moves in a row. The file is written beside the user-interface thread, far fewer times than the
// window moved, and once the writes are done it holds where the window stopped.
TEST_F(BaseMonitorTest, ADragWritesThePlacementBesideTheWindowsThreadOnceForManyMoves)
{
    apptest::UseMonitorRects(m_path, Saved(QRect(40, 30, 400, 300)), Saved(QRect(60, 50, 400, 300)));
    CTestMonitor monitor(CBaseMonitor::kEventMonitor);
    ASSERT_TRUE(monitor.Create());
    uitest::Flush();
    CBaseMonitor::FlushPlacementSaves();
    g_uiThread = QThread::currentThread();
    g_placementWrites = 0;
    g_placementWritesOnUiThread = 0;
    CReplacingFile::SetBeforeRenameHook(&CountPlacementWrite);
    constexpr int kMoves = 60;
    for (int i = 1; i <= kMoves; ++i) {
        monitor.move(40 + i, 30 + i / 2);
        QCoreApplication::processEvents();
    }
    CBaseMonitor::FlushPlacementSaves();
    CReplacingFile::SetBeforeRenameHook(nullptr);
    EXPECT_EQ(apptest::ReadMonitorRect(m_path, CBaseMonitor::kEventMonitor),
              Saved(QRect(40 + kMoves, 30 + kMoves / 2, 400, 300)));
    EXPECT_GE(g_placementWrites.load(), 1);
    EXPECT_LT(g_placementWrites.load(), kMoves / 2) << "moves made while a write waits share the next one";
    EXPECT_EQ(g_placementWritesOnUiThread.load(), 0) << "the window's thread never waits on the disk";
}

// The placement is kept in the screen's own pixels: read back at another device pixel ratio it is the same place
// on the screen. Runs in a process of its own on a 2560 x 1080 screen at ratio 2 (1280 x 540 logical pixels).
TEST(BaseMonitorPlacementTest, APlacementSavedAtRatioOneIsTheSamePlaceAtRatioTwo)
{
    uitest::RunTestsOnOneOffscreenScreen("BaseMonitorAtRatioTwo.*", QSize(2560, 1080), 2);
}

TEST(BaseMonitorAtRatioTwo, ASavedPlacementOpensWhereItWasAndIsSavedInDevicePixels)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen->devicePixelRatio() != 2 || screen->geometry() != QRect(0, 0, 1280, 540)) {
        GTEST_SKIP() << "runs on a 2560 x 1080 screen at ratio 2 only "
                        "(BaseMonitorPlacementTest.APlacementSavedAtRatioOneIsTheSamePlaceAtRatioTwo)";
    }
    zemtest::TempDir folder;
    const std::string path = folder.Path() + "/MonitorRectInfo.xml";
    // As a run at ratio 1 on this screen left them: one monitor on each half.
    apptest::UseMonitorRects(path, Saved(QRect(0, 0, 1280, 1080)), Saved(QRect(1280, 0, 1280, 1080)));
    CTestMonitor eventMonitor(CBaseMonitor::kEventMonitor);
    CTestMonitor detailMonitor(CBaseMonitor::kDetailMonitor);
    ASSERT_TRUE(eventMonitor.Create());
    ASSERT_TRUE(detailMonitor.Create());
    EXPECT_EQ(eventMonitor.geometry(), QRect(0, 0, 640, 540));
    EXPECT_EQ(detailMonitor.geometry(), QRect(640, 0, 640, 540));
    detailMonitor.move(600, 10);
    uitest::Flush();
    CBaseMonitor::FlushPlacementSaves();
    EXPECT_EQ(apptest::ReadMonitorRect(path, CBaseMonitor::kDetailMonitor), Saved(QRect(1200, 20, 1280, 1080)));

    // Nothing saved yet: the two monitors take the two halves of the screen, not one over the other.
    const std::vector<ScreenRect> monitors = CZemApp::GetMonitorRects();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors.front(), (ScreenRect{0, 0, 2560, 1080}));
    const auto [eventRect, detailRect] =
        CZemApp::GetFirstStartRects({320, 180, 1600, 948}, {2240, 180, 3520, 948}, monitors);
    EXPECT_EQ(eventRect, (ScreenRect{0, 0, 1280, 1080}));
    EXPECT_EQ(detailRect, (ScreenRect{1280, 0, 2560, 1080}));
    apptest::UseMonitorRects("", MonitorRect{}, MonitorRect{});
}

// Hub 1033 while a client dialog is open over both monitors: the dialog cancels, and the monitors, modal
// while it was open, take input again (1026 then 1027 seen).
void CheckReloadCancelsAnOpenDialog()
{
    CTestMonitor eventMonitor(CBaseMonitor::kEventMonitor);
    CTestMonitor detailMonitor(CBaseMonitor::kDetailMonitor);
    ASSERT_TRUE(eventMonitor.Create());
    ASSERT_TRUE(detailMonitor.Create());
    CHubRecorder hub({UM_DIALOG_OPENED, UM_DIALOG_CLOSED});
    CDlgInputString dialog;
    bool modalWhileOpen = false;
    apptest::Later(50, [&] {
        ASSERT_TRUE(uitest::WaitFor([&] { return dialog.isVisible(); }));
        modalWhileOpen = eventMonitor.IsInModalState() && detailMonitor.IsInModalState();
        CWMManagerEx::GetInstance()->SendToAll(UM_RELOAD_CONFIGURATION, 0, 0);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(modalWhileOpen);
    EXPECT_FALSE(eventMonitor.IsInModalState());
    EXPECT_FALSE(detailMonitor.IsInModalState());
    EXPECT_EQ(hub.Seen(), std::vector<uint32_t>({UM_DIALOG_OPENED, UM_DIALOG_CLOSED}));
}

// A dialog opened over a monitor's contents (a child window of one of its widgets) takes input while the
// monitor's own widgets take none; after the dialog they take it again.
TEST_F(BaseMonitorTest, ADialogOpenedOverAMonitorTakesInputWhileTheMonitorTakesNone)
{
    CTestMonitor monitor(CBaseMonitor::kDetailMonitor);
    ASSERT_TRUE(monitor.Create());
    QPushButton contents(&monitor);
    contents.setGeometry(40, 200, 100, 30);
    contents.show();
    int monitorClicks = 0;
    QObject::connect(&contents, &QPushButton::clicked, [&] { ++monitorClicks; });
    CDlgBaseForZem dialog(&contents);
    dialog.setWindowFlag(Qt::Window);
    QPushButton dialogButton(&dialog);
    dialogButton.setGeometry(10, 10, 100, 30);
    int dialogClicks = 0;
    QObject::connect(&dialogButton, &QPushButton::clicked, [&] { ++dialogClicks; });
    bool modalWhileOpen = false;
    apptest::Later(50, [&] {
        ASSERT_TRUE(uitest::WaitFor([&] { return dialog.isVisible(); }));
        modalWhileOpen = monitor.IsInModalState() && dialog.isEnabled() && dialogButton.isEnabled();
        QTest::mouseClick(&contents, Qt::LeftButton);
        QTest::mouseClick(&dialogButton, Qt::LeftButton);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(modalWhileOpen);
    EXPECT_EQ(dialogClicks, 1);
    EXPECT_EQ(monitorClicks, 0);
    EXPECT_FALSE(monitor.IsInModalState());
    QTest::mouseClick(&contents, Qt::LeftButton);
    EXPECT_EQ(monitorClicks, 1);
}

TEST_F(BaseMonitorTest, HubReloadCancelsAnOpenDialogAndBothMonitorsLeaveTheirModalState)
{
    CheckReloadCancelsAnOpenDialog();
}

TEST(UnderXvfb, HubReloadCancelsAnOpenDialogAndBothMonitorsLeaveTheirModalState)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    CheckReloadCancelsAnOpenDialog();
}

TEST(UnderXvfb, AMovedMonitorRewritesTheFileAndAGoneScreensRectangleOpensOnThePrimary)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    zemtest::TempDir folder;
    const std::string path = folder.Path() + "/MonitorRectInfo.xml";
    // The detail monitor stood on a second screen right of a 1920-pixel one; this server has one screen.
    apptest::UseMonitorRects(path, Saved(QRect(20, 20, 400, 300)), Saved(QRect(2240, 180, 1280, 768)));
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    {
        CTestMonitor detail(CBaseMonitor::kDetailMonitor);
        ASSERT_TRUE(detail.Create());
        ASSERT_TRUE(uitest::WaitFor([&] { return detail.windowHandle()->isExposed(); }));
        EXPECT_TRUE(primary.contains(detail.geometry())) << detail.geometry().x() << "," << detail.geometry().y();
        EXPECT_EQ(detail.geometry().center(), primary.center());
    }
    CTestMonitor monitor(CBaseMonitor::kEventMonitor);
    ASSERT_TRUE(monitor.Create());
    ASSERT_TRUE(uitest::WaitFor([&] { return monitor.windowHandle()->isExposed(); }));
    EXPECT_EQ(monitor.geometry(), QRect(20, 20, 400, 300));
    monitor.move(60, 70);
    ASSERT_TRUE(uitest::WaitFor(
        [&] { return apptest::ReadMonitorRect(path, CBaseMonitor::kEventMonitor) == Saved(QRect(60, 70, 400, 300)); },
        3000));
    monitor.resize(500, 320);
    EXPECT_TRUE(uitest::WaitFor(
        [&] { return apptest::ReadMonitorRect(path, CBaseMonitor::kEventMonitor) == Saved(QRect(60, 70, 500, 320)); },
        3000));
    apptest::UseMonitorRects("", MonitorRect{}, MonitorRect{});
}

// Two monitors side by side on one desktop (the offscreen platform's screens): the test runs again in a process of
// its own on them.
TEST(BaseMonitorPlacementTest, OnTwoScreensSideBySide)
{
    uitest::RunTestsOnTwoOffscreenScreens("BaseMonitorOnTwoScreens.*");
}

// The client's message box over a window that hangs off the bottom-right corner of the right screen: kept on that
// screen, the one nearest to it, in the corner by its window, not thrown onto the left one.
TEST(BaseMonitorOnTwoScreens, AMessageBoxOffTheRightScreensCornerStaysOnThatScreen)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() != 2) {
        GTEST_SKIP() << "runs on two offscreen screens only (BaseMonitorPlacementTest.OnTwoScreensSideBySide)";
    }
    QWidget owner(nullptr, Qt::Window | Qt::FramelessWindowHint);
    owner.setGeometry(2600, 1700, 800, 600);
    owner.show();
    QRect shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CDlgMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible()) {
            poll.stop();
            shown = box->geometry();
            box->reject();
        }
    });
    poll.start(20);
    ShowClientMessageBox("Zem", "Close the selected events?", 4, &owner);
    ASSERT_FALSE(shown.isNull());
    const QRect right = screens[1]->availableGeometry();
    EXPECT_TRUE(right.contains(shown)) << shown.x() << "," << shown.y();
    EXPECT_EQ(shown.bottomRight(), right.bottomRight()) << "in the corner by its window";
}

TEST_F(BaseMonitorTest, EnterAndEscapeDoNothing)
{
    CTestMonitor monitor(CBaseMonitor::kEventMonitor);
    ASSERT_TRUE(monitor.Create());
    CHubRecorder hub({UM_EXIT_REQUEST});
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&monitor, key);
    }
    uitest::Flush();
    EXPECT_TRUE(monitor.isVisible());
    EXPECT_TRUE(hub.Seen().empty());
}

TEST_F(BaseMonitorTest, AltF4AndTheCloseButtonAskBeforeTheProgramEnds)
{
    CTestMonitor monitor(CBaseMonitor::kEventMonitor);
    ASSERT_TRUE(monitor.Create());
    CHubRecorder hub({UM_EXIT_REQUEST});
    const struct {
        bool closeButton;
        int answer;
        size_t exitRequests;
    } cases[] = {{false, CDlgMessageBox::kNo, 0}, {false, CDlgMessageBox::kYes, 1}, {true, CDlgMessageBox::kNo, 1},
                 {true, CDlgMessageBox::kYes, 2}};
    for (const auto& c : cases) {
        std::string caption;
        std::vector<std::string> lines;
        apptest::Later(50, [&] {
            ASSERT_TRUE(uitest::WaitFor([] { return apptest::FindVisible<CDlgMessageBox>() != nullptr; }));
            CDlgMessageBox* box = apptest::FindVisible<CDlgMessageBox>();
            caption = box->TitleBar().GetTitle();
            lines = box->Lines();
            QTest::mouseClick(box->Button(c.answer), Qt::LeftButton, {}, QPoint(5, 5));
        });
        if (c.closeButton) {
            QTest::mouseClick(monitor.TitleBar().CloseButton(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QTest::keyClick(&monitor, Qt::Key_F4, Qt::AltModifier);
        }
        ASSERT_TRUE(uitest::WaitFor([&] { return !lines.empty(); }));
        EXPECT_EQ(caption, "Zem Client");
        EXPECT_EQ(lines, std::vector<std::string>({"Do you want to end the program?"}));
        EXPECT_EQ(hub.Seen().size(), c.exitRequests);
        EXPECT_TRUE(monitor.isVisible()) << "the controller ends the program, not the monitor";
    }
}

TEST_F(BaseMonitorTest, AWindowSystemCloseAsksTheControllerWithoutAQuestion)
{
    CTestMonitor monitor(CBaseMonitor::kEventMonitor);
    ASSERT_TRUE(monitor.Create());
    CHubRecorder hub({UM_EXIT_REQUEST});
    EXPECT_FALSE(monitor.close());
    EXPECT_TRUE(monitor.isVisible());
    EXPECT_EQ(apptest::FindVisible<CDlgMessageBox>(), nullptr);
    EXPECT_EQ(hub.Seen(), std::vector<uint32_t>({UM_EXIT_REQUEST}));
}

}  // namespace
