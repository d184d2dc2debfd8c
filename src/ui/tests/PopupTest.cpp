#include "ui/controls/AnimateWindow.h"
#include "ui/controls/HookMessageBox.h"
#include "ui/controls/TrayDlg.h"
#include "ui/controls/Waiting.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

CWaiting* ShownWaitingPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* popup = dynamic_cast<CWaiting*>(widget); popup != nullptr && popup->IsShown()) {
            return popup;
        }
    }
    return nullptr;
}

TEST(WaitingTest, AJobOnAWorkerKeepsThePopupAnimatingAndTheGuiResponsive)
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    std::atomic<bool> jobRunning{false};
    int framesWhileRunning = 0;
    bool ownerDisabledWhileRunning = false;
    std::vector<long> latencies;

    // Probes posted while the job runs: each measures how long the GUI thread takes to handle it.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!jobRunning) {
            return;
        }
        const auto posted = Clock::now();
        QTimer::singleShot(0, [&latencies, posted] { latencies.push_back(ElapsedMs(posted)); });
        if (CWaiting* popup = ShownWaitingPopup()) {
            framesWhileRunning = popup->GetFramesDrawn();
            ownerDisabledWhileRunning = !owner.isEnabled();
        }
    });
    probe.start(40);

    CWaiting::RunWithWaiting(&owner, [&] {
        jobRunning = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        jobRunning = false;
    });
    probe.stop();

    EXPECT_GE(framesWhileRunning, 3);  // 50 ms a frame: about 8 while the job ran
    EXPECT_TRUE(ownerDisabledWhileRunning);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(ShownWaitingPopup(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_GE(latencies.size(), 3u);
    std::sort(latencies.begin(), latencies.end());
    EXPECT_LT(latencies[latencies.size() / 2], 50);
}

TEST(WaitingTest, HidingEarlyKeepsThePopupUpAnimatingForTheRestOfTheMinimumTime)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    std::unique_ptr<CWaiting> popup = CWaiting::Show(500, &owner);
    EXPECT_FALSE(owner.isEnabled());
    // Centred on the owner, at the face's size.
    EXPECT_EQ(popup->size(), ui_util::CBitmapDC(279).Size());
    EXPECT_EQ(popup->geometry().center(), QRect(owner.mapToGlobal(QPoint(0, 0)), owner.size()).center());

    QTest::qWait(100);
    const int framesBefore = popup->GetFramesDrawn();
    // Hiding runs no event of anyone else's and does not hold the caller.
    bool otherEventRan = false;
    QTimer::singleShot(0, [&otherEventRan] { otherEventRan = true; });
    const auto start = Clock::now();
    popup->Hide();
    EXPECT_LT(ElapsedMs(start), 100);
    EXPECT_FALSE(otherEventRan);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(owner.isEnabled());
    ASSERT_TRUE(uitest::WaitFor([&] { return !popup->isVisible(); }));
    EXPECT_GE(ElapsedMs(start), 350);  // the rest of the 500 ms
    EXPECT_GT(popup->GetFramesDrawn(), framesBefore);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_TRUE(otherEventRan);

    // Closed early, it goes once hidden; deleted early, it goes at once. Neither runs others' events.
    QPointer<CWaiting> closed(CWaiting::Show(500, &owner).release());
    std::unique_ptr<CWaiting> closing(closed.data());
    otherEventRan = false;
    QTimer::singleShot(0, [&otherEventRan] { otherEventRan = true; });
    CWaiting::Close(std::move(closing));
    EXPECT_FALSE(otherEventRan);
    EXPECT_FALSE(closed.isNull());
    ASSERT_TRUE(uitest::WaitFor([&] { return closed.isNull(); }));
    EXPECT_TRUE(owner.isEnabled());
    popup = CWaiting::Show(500, &owner);
    otherEventRan = false;
    QTimer::singleShot(0, [&otherEventRan] { otherEventRan = true; });
    popup.reset();
    EXPECT_FALSE(otherEventRan);
    EXPECT_TRUE(owner.isEnabled());
}

TEST(WaitingTest, TheMessageComesWithTheNextFrameAndARepaintRemovesIt)
{
    CWaiting popup;
    popup.Create(nullptr, 279, 288, 12, QPoint(120, 16), 20, 0);
    ASSERT_TRUE(uitest::WaitFor([&] { return popup.GetFramesDrawn() > 0; }));
    QCoreApplication::processEvents();
    const QRect text(0, 16 + ui_util::CBitmapDC(288).Height(), popup.width(), popup.height() - 16 - ui_util::CBitmapDC(288).Height());
    const auto onScreen = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(popup.winId()).toImage().copy(text);
    };
    const QImage face = onScreen();
    CFontSpec font;
    font.Set(0, 14, 700, 0xFFFFFF, "Tahoma", 1);
    popup.SetMessage("Reloading", font);
    const int drawn = popup.GetFramesDrawn();
    ASSERT_TRUE(uitest::WaitFor([&] { return popup.GetFramesDrawn() > drawn + 1; }));
    QCoreApplication::processEvents();
    EXPECT_NE(onScreen(), face) << "the message is not shown";
    popup.repaint();
    EXPECT_EQ(onScreen(), face) << "a repaint keeps the message";
    popup.Hide();
}

TEST(WaitingTest, FramesRunFromOneAndWrapAfterTheLast)
{
    CWaiting popup;
    // (frames drawn, frame shown) after each look: a busy machine may draw two frames between two looks.
    std::vector<std::pair<int, int>> looks;
    popup.Create(nullptr, 279, 288, 12, QPoint(120, 16), 1, 0);
    while (looks.empty() || looks.back().first < 14) {
        const int before = popup.GetFramesDrawn();
        ASSERT_TRUE(uitest::WaitFor([&] { return popup.GetFramesDrawn() > before; }));
        looks.emplace_back(popup.GetFramesDrawn(), popup.GetFrameIndex());
    }
    popup.Hide();
    // The first frame drawn is frame 1, the twelfth frame 0, the thirteenth frame 1 again.
    for (const auto& [drawn, shown] : looks) {
        EXPECT_EQ(shown, drawn % 12) << drawn;
    }
}

TEST(WaitingTest, WithoutOwnerThePopupIsCentredOnTheWorkArea)
{
    CWaiting popup;
    popup.Create(nullptr, 279, 288, 12, QPoint(120, 16), 50, 0);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(popup.geometry().center().x(), work.center().x(), 1);
    EXPECT_NEAR(popup.geometry().center().y(), work.center().y(), 1);
    popup.Hide();
}

TEST(WaitingTest, ItsButtonPublishesTheClick)
{
    CWaiting popup;
    popup.Button().Create(&popup, CWaiting::kButtonCommand);
    popup.Button().SetBitmap(227, 15);
    popup.Button().SizeToImage();
    popup.Create(nullptr, 279, 288, 12, QPoint(120, 16), 50, 0);
    int clicks = 0;
    popup.Subscribe("t", [](const PublishedMessage& m) { ++*static_cast<int*>(m.context); }, &clicks, 0,
                    "MSG_BUTTON_CLICKED");
    EXPECT_EQ(popup.Button().geometry().bottom() + 1, popup.height() - 5);
    QTest::mouseClick(&popup.Button(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(uitest::WaitFor([&] { return clicks == 1; }));
    popup.Hide();
}

TEST(NoticeTest, AShortTextIsThreeHundredWideAndThreeLinesMakeThreeBands)
{
    ANIMATE_INFO look;
    look.modal = false;
    auto notice = CAnimateWindow::Create("OK", look, 0, nullptr);
    EXPECT_EQ(notice->width(), 300);
    notice->Close();

    auto lines = CAnimateWindow::Create("first\r\nsecond\r\nthird", look, 0, nullptr);
    const QFontMetrics metrics(lines->NoticeFont());
    EXPECT_EQ(lines->height(), 3 * metrics.height() + 30);
    lines->Close();
}

TEST(NoticeTest, ItHidesItselfAfterItsSecondsAndReturnsFromAModalShow)
{
    CAnimateWindow::SetTickInterval(10);
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    bool ownerDisabled = false;
    QTimer::singleShot(15, [&] { ownerDisabled = !owner.isEnabled(); });
    auto result = CAnimateWindow::ShowMessage("Snapshot not saved", 0, &owner);  // modal by default
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.isEnabled());

    ANIMATE_INFO look;
    look.modal = false;
    look.opacity = 200;  // shown at once at half opacity
    auto notice = CAnimateWindow::Create("Saved", look, 2, nullptr);
    EXPECT_NEAR(notice->windowOpacity(), 128 / 255.0, 0.01);
    ASSERT_TRUE(uitest::WaitFor([&] { return notice->IsClosed(); }));
    EXPECT_EQ(notice->Ticks(), 4);  // fade-out at tick 2, closed at tick 3
    CAnimateWindow::SetTickInterval(1000);
}

TEST(NoticeTest, AClickDismissesIt)
{
    ANIMATE_INFO look;
    look.modal = false;
    auto notice = CAnimateWindow::Create("Click me", look, 0, nullptr);
    QTest::mouseClick(notice.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(notice->IsClosed());
    EXPECT_FALSE(notice->isVisible());
}

TEST(NoticeTest, AnAnimationButtonPublishesItsClickAndCollapses)
{
    CAnimationButton button;
    button.SetImages(128, 288, 12, 5);
    button.resize(24, 24);
    button.StartAnimation();
    int clicks = 0;
    button.Subscribe("t", [](const PublishedMessage& m) { ++*static_cast<int*>(m.context); }, &clicks, 0,
                     "ANIMATION_LBUTTON_CLICKED");
    button.show();
    uitest::WaitFor([&] { return button.GetFrameIndex() > 1; });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.IsAnimating());
    EXPECT_EQ(button.size(), QSize(0, 0));
}

class RecordingTray : public CTrayDlg {
public:
    std::vector<std::string> calls;

protected:
    int64_t OnTrayLButtonDown(const QPoint&) override
    {
        calls.push_back("down");
        return 5;
    }
    int64_t OnTrayLButtonDblClk(const QPoint&) override
    {
        calls.push_back("double");
        return 6;
    }
};

TEST(TrayTest, CallbacksForOtherIconsAndSuppressedShowing)
{
    RecordingTray tray;
    EXPECT_EQ(tray.OnTrayMessage(2, CTrayDlg::kLButtonDown), -1);
    EXPECT_TRUE(tray.calls.empty());
    EXPECT_EQ(tray.OnTrayMessage(1, CTrayDlg::kLButtonDown), 5);
    EXPECT_EQ(tray.OnTrayMessage(1, CTrayDlg::kLButtonDblClk), 6);
    EXPECT_EQ(tray.OnTrayMessage(1, 0x0208), 0);  // another mouse message
    EXPECT_EQ(tray.calls, (std::vector<std::string>{"down", "double"}));

    tray.show();
    EXPECT_FALSE(tray.isVisible());
    tray.SetVisibleAllowed(true);
    tray.show();
    EXPECT_TRUE(tray.isVisible());
}

TEST(TrayTest, ARightClickWithoutThatSubMenuDoesNothing)
{
    CTrayDlg tray;
    QMenu* sub = tray.Menu().addMenu("Tray");
    sub->addAction("Open");
    tray.SetSubMenuIndex(1);
    EXPECT_EQ(tray.ContextSubMenu(), nullptr);
    EXPECT_EQ(tray.OnTrayMessage(1, CTrayDlg::kRButtonDown), 0);
    tray.SetSubMenuIndex(0);
    EXPECT_EQ(tray.ContextSubMenu(), sub);
    // The index counts every item: a plain command there pops up nothing, not the sub-menu after it.
    tray.Menu().insertAction(tray.Menu().actions().front(), new QAction("Exit", &tray.Menu()));
    EXPECT_EQ(tray.ContextSubMenu(), nullptr);
    tray.SetSubMenuIndex(1);
    EXPECT_EQ(tray.ContextSubMenu(), sub);
}

class QuestionBox : public CHookMessageBox {
public:
    using CHookMessageBox::CHookMessageBox;
    QRect shownAt;
    bool closeControl = true;
    int changedResult = -1;
    QString textWindow;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;

protected:
    QString GetText() override { return "Stop recording?"; }
    QString GetCaption() override { return "Recorder"; }
    QString GetButtonText(int id) override { return id == kIdYes ? "Stop" : QString(); }
    void OnShown() override
    {
        shownAt = Box()->geometry();
        closeControl = Box()->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        textWindow = TextWindow() != nullptr ? TextWindow()->text() : QString();
        defaultButton = Box()->standardButton(Box()->defaultButton());
        EXPECT_EQ(Box()->button(QMessageBox::Yes)->text(), "Stop");
        EXPECT_FALSE(Box()->button(QMessageBox::No)->text().isEmpty());  // its own text stays
    }
    void OnResult(int& result) override { changedResult = result; }
};

// Clicks the button from outside the box's own callbacks, once the box has stayed up a while: a box that
// answered by itself is gone by then.
void ClickWhenStillUp(QuestionBox& box, QMessageBox::StandardButton button, bool& wasUp)
{
    QTimer::singleShot(300, [&box, button, &wasUp] {
        QMessageBox* shown = box.Box();
        wasUp = shown != nullptr && shown->isVisible();
        if (shown != nullptr) {
            shown->button(button)->click();
        }
    });
}

TEST(HookMessageBoxTest, AnOwnerlessBoxStaysUpCentredWithTheCallersTextsAndNoCloseControl)
{
    QuestionBox box(nullptr, 4 | 0x20);
    bool wasUp = false;
    ClickWhenStillUp(box, QMessageBox::No, wasUp);
    EXPECT_EQ(box.DoModal(), CHookMessageBox::kIdNo);
    EXPECT_TRUE(wasUp);
    EXPECT_EQ(box.changedResult, CHookMessageBox::kIdNo);
    EXPECT_FALSE(box.closeControl);
    EXPECT_EQ(box.textWindow, "Stop recording?");
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(box.shownAt.center().x(), work.center().x(), 2);
    EXPECT_NEAR(box.shownAt.center().y(), work.center().y(), 2);
}

TEST(HookMessageBoxTest, TheStylesDefaultButtonBitsPickTheDefaultButton)
{
    const struct {
        uint32_t style;
        QMessageBox::StandardButton expected;
    } cases[] = {
        {3, QMessageBox::Yes},
        {3 | 0x100, QMessageBox::No},
        {3 | 0x200, QMessageBox::Cancel},
        {4 | 0x100, QMessageBox::No},
    };
    for (const auto& c : cases) {
        QuestionBox box(nullptr, c.style, true);
        bool wasUp = false;
        ClickWhenStillUp(box, QMessageBox::Yes, wasUp);
        EXPECT_EQ(box.DoModal(), CHookMessageBox::kIdYes) << c.style;
        EXPECT_TRUE(wasUp) << c.style;
        EXPECT_TRUE(box.closeControl) << c.style;  // kept when asked
        EXPECT_EQ(box.defaultButton, c.expected) << c.style;
    }
}

}  // namespace
