#include "core/MultiLang.h"
#include "ui/controls/DlgBase.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/MoveWindow.h"
#include "ui/controls/ResizeWindow.h"
#include "ui/controls/Skin.h"
#include "ui/controls/SkinIds.h"
#include "ui/controls/TabPage.h"
#include "ui/controls/TitleBar.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

namespace {

using uitest::SendMouse;

TEST(SizingBandTest, ZoneTable)
{
    const QRect w(100, 100, 200, 100);  // right edge x 300, bottom edge y 200 lie outside
    struct Case {
        QPoint point;
        int code;
    };
    const Case cases[] = {
        {{100, 100}, HTTOPLEFT},     {{109, 109}, HTTOPLEFT},  {{110, 100}, HTTOP},
        {{289, 105}, HTTOP},         {{290, 105}, HTTOPRIGHT}, {{299, 150}, HTRIGHT},
        {{299, 199}, HTBOTTOMRIGHT}, {{150, 195}, HTBOTTOM},   {{105, 195}, HTBOTTOMLEFT},
        {{100, 150}, HTLEFT},        {{150, 150}, HTNOWHERE},  {{300, 150}, HTNOWHERE},
        {{150, 200}, HTNOWHERE},     {{99, 150}, HTNOWHERE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitTestSizingBand(w, c.point, 10), c.code) << c.point.x() << "," << c.point.y();
    }
}

class SkinnedDialog : public CDlgBase {
public:
    SkinnedDialog()
    {
        TITLEBAR_INFO& bar = TitleBarInfo();
        bar.leftId = skin::kCaptionLeft;
        bar.middleId = skin::kCaptionMiddle;
        bar.rightId = skin::kCaptionRight;
        bar.closeId = skin::kCaptionClose;
        bar.maximizeId = skin::kCaptionMaximize;
        bar.restoreId = skin::kCaptionRestore;
        bar.caption = "Dialog";
    }
    int cancels = 0;
    int oks = 0;
    void OnCancel() override
    {
        ++cancels;
        CDlgBase::OnCancel();
    }
    void OnOK() override
    {
        ++oks;
        CDlgBase::OnOK();
    }
};

TEST(DialogBaseTest, AltF4AndTheTitleBarCloseCancel)
{
    {
        SkinnedDialog dialog;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_F4, Qt::AltModifier);
        EXPECT_EQ(dialog.cancels, 1);
        EXPECT_EQ(dialog.oks, 0);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        SkinnedDialog dialog;
        dialog.show();
        QTest::mouseClick(dialog.TitleBar().CloseButton(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(uitest::WaitFor([&] { return dialog.cancels == 1; }));
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DialogBaseTest, FrameTitleBarAndInitialRect)
{
    SkinnedDialog dialog;
    dialog.setGeometry(dialog.GetInitialRect());
    dialog.show();
    uitest::Flush();
    EXPECT_EQ(dialog.size(), QSize(640, 480));
    EXPECT_EQ(dialog.geometry().center(), dialog.GetMonitorRect().center());
    EXPECT_EQ(dialog.TitleBar().geometry(), QRect(3, 3, 634, 30));
    const QImage image = dialog.grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 240), ColorFromRef(0xB58515));   // the frame
    EXPECT_EQ(image.pixelColor(320, 240), ColorFromRef(0x2F2F2F));  // the background
}

// A dialog taller than its screen (a short screen at ratio 2): centred over the window that opened it, as high as
// the screen and on it, and its buttons at the bottom of its layout reached by scrolling.
TEST(DialogBaseTest, ADialogTallerThanItsScreenOpensOverItsOpenerFittedToTheScreen)
{
    QWidget opener;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    opener.setGeometry(area.left() + area.width() / 2, area.top() + 50, area.width() / 3, area.height() / 2);
    opener.show();
    uitest::Flush();

    class TallDialog : public SkinnedDialog {
    public:
        explicit TallDialog(QWidget* parent) { setParent(parent, windowFlags()); }
    };
    TallDialog dialog(&opener);
    dialog.resize(400, area.height() + 300);
    auto* button = new QLineEdit(&dialog);
    button->setGeometry(150, area.height() + 300 - 40, 100, 24);
    dialog.show();
    uitest::Flush();
    ASSERT_TRUE(uitest::WaitFor([&] { return dialog.Scroller() != nullptr && dialog.Scroller()->IsScrolling(); }));

    EXPECT_LE(dialog.frameGeometry().height(), area.height());
    EXPECT_TRUE(area.contains(dialog.frameGeometry())) << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
    EXPECT_NEAR(dialog.frameGeometry().center().x(), opener.frameGeometry().center().x(), 2)
        << "over its opener, not at the screen's corner";
    // The bottom of its layout is reached.
    dialog.Scroller()->EnsureVisible(QRect(150, area.height() + 300 - 40, 100, 24));
    EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->geometry().y();
}

TEST(DialogBaseTest, OnlyAResizableDialogThatIsNotMaximizedAnswersSizingCodes)
{
    SkinnedDialog fixed;
    fixed.setGeometry(200, 200, 700, 500);
    fixed.show();
    EXPECT_EQ(fixed.HitTest(QPoint(202, 202)), HTNOWHERE);

    SkinnedDialog resizable;
    resizable.SetResizable(true);
    resizable.setGeometry(200, 200, 700, 500);
    resizable.show();
    uitest::Flush();
    EXPECT_EQ(resizable.HitTest(resizable.mapToGlobal(QPoint(2, 2))), HTTOPLEFT);
    EXPECT_EQ(resizable.HitTest(resizable.mapToGlobal(QPoint(699, 250))), HTRIGHT);
    EXPECT_EQ(resizable.minimumSize(), QSize(640, 480));

    // Dragging the right edge resizes it (by the window system, or by hand where there is none), never
    // below the minimum.
    const QPoint edge = resizable.mapToGlobal(QPoint(695, 250));
    SendMouse(&resizable, QEvent::MouseButtonPress, edge, Qt::LeftButton);
    SendMouse(&resizable, QEvent::MouseMove, edge + QPoint(40, 0), Qt::LeftButton);
    SendMouse(&resizable, QEvent::MouseButtonRelease, edge + QPoint(40, 0), Qt::NoButton);
    EXPECT_EQ(resizable.width(), 735);  // the right edge follows the cursor

    resizable.showMaximized();
    uitest::Flush();
    EXPECT_EQ(resizable.HitTest(resizable.mapToGlobal(QPoint(2, 2))), HTNOWHERE);
}

TEST(ResizeTest, AResizeDialogLowersItsMinimumToItsOwnSize)
{
    CResizeDlg dialog;
    dialog.resize(800, 600);
    dialog.show();
    EXPECT_EQ(dialog.minimumWidth, 800);
    EXPECT_EQ(dialog.minimumHeight, 600);
    EXPECT_EQ(dialog.minimumSize(), QSize(800, 600));
}

TEST(ResizeTest, AResizeWindowStopsAtItsMinimumWidth)
{
    CResizeWnd window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.SetMovable(true);
    window.setGeometry(100, 100, 300, 200);
    window.show();
    uitest::Flush();
    const QPoint left = window.mapToGlobal(QPoint(1, 100));
    SendMouse(&window, QEvent::MouseMove, left, Qt::NoButton);
    EXPECT_EQ(window.Zone(), CResizeWnd::kZoneLeft);
    SendMouse(&window, QEvent::MouseButtonPress, left, Qt::LeftButton);
    SendMouse(&window, QEvent::MouseMove, left + QPoint(150, 0), Qt::LeftButton);  // the left edge to 251
    ASSERT_NE(window.TrackFrame(), nullptr);
    EXPECT_EQ(window.DrawnRect().width(), 149);
    SendMouse(&window, QEvent::MouseMove, left + QPoint(250, 0), Qt::LeftButton);  // would be 49 wide: refused
    EXPECT_EQ(window.DrawnRect().width(), 149);
    EXPECT_EQ(window.geometry().width(), 300);  // nothing moves before the release
    SendMouse(&window, QEvent::MouseButtonRelease, left + QPoint(250, 0), Qt::NoButton);
    EXPECT_EQ(window.geometry(), QRect(251, 100, 149, 200));
}

class CountingMoveWindow : public CMoveWindow {
public:
    using CMoveWindow::CMoveWindow;
    int ends = 0;
    bool refuse = false;

protected:
    void OnTrackEnd(const QPoint& client, const QPoint& screen) override
    {
        ++ends;
        CMoveWindow::OnTrackEnd(client, screen);
    }
    bool CanTrack(const QPoint&, const QPoint&) override { return !refuse; }
    void OnTrackMove(const QPoint&, const QPoint& screen) override { m_target.moveTopLeft(screen - m_pressPoint); }
};

TEST(MoveWindowTest, TrackingTable)
{
    struct Case {
        const char* name;
        bool movable;
        bool refuse;
        QPoint drag;
        int ends;
        QPoint moved;  // where the window ends up
    };
    const Case cases[] = {
        {"not movable", false, false, {60, 30}, 0, {100, 100}},
        {"a click", true, false, {0, 0}, 1, {100, 100}},
        {"a drag", true, false, {60, 30}, 1, {160, 130}},
        {"every move refused", true, true, {60, 30}, 1, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingMoveWindow window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window.SetMovable(c.movable);
        window.refuse = c.refuse;
        window.setGeometry(100, 100, 200, 100);
        window.show();
        uitest::Flush();
        const QPoint start = window.mapToGlobal(QPoint(20, 20));
        SendMouse(&window, QEvent::MouseButtonPress, start, Qt::LeftButton);
        if (c.drag != QPoint()) {
            SendMouse(&window, QEvent::MouseMove, start + c.drag / 2, Qt::LeftButton);
            SendMouse(&window, QEvent::MouseMove, start + c.drag, Qt::LeftButton);
            EXPECT_EQ(window.IsFrameShown(), c.movable && !c.refuse);
        }
        SendMouse(&window, QEvent::MouseButtonRelease, start + c.drag, Qt::NoButton);
        EXPECT_EQ(window.ends, c.ends);
        EXPECT_EQ(window.pos(), c.moved);
        EXPECT_FALSE(window.IsFrameShown());
    }
}

struct BarHost {
    QWidget window{nullptr, Qt::Window | Qt::FramelessWindowHint};
    CTitleBar bar;

    explicit BarHost(bool selfMove, int buttonFlags = 7)
    {
        window.setGeometry(200, 150, 500, 300);
        bar.SetMovable(selfMove);
        bar.CreateFromResources(skin::kCaptionLeft, skin::kCaptionMiddle, skin::kCaptionRight, skin::kCaptionIcon, 1,
                                "Live view", nullptr, &window, 0, skin::kCaptionMinimize, skin::kCaptionMaximize,
                                skin::kCaptionRestore, skin::kCaptionClose, buttonFlags, 100, 0);
        window.show();
        uitest::Flush();
    }
};

TEST(TitleBarTest, LanguageTextsFromTheProgramsTableOrAGivenOne)
{
    CMultiLang empty;
    for (int number : {0, 1, 193, 100000}) {
        EXPECT_EQ(LangText(&CMultiLang::GetInstance(), number), LangText(number)) << number;
        EXPECT_EQ(LangText(&empty, number), "") << number;
        EXPECT_EQ(LangText(nullptr, number), "") << number;
    }
}

TEST(TitleBarTest, ButtonsLieRightToLeftFromTheMargin)
{
    BarHost host(false);
    CTitleBar& bar = host.bar;
    EXPECT_EQ(bar.GetBarHeight(), 30);
    EXPECT_EQ(bar.CloseButton()->geometry().right() + 1, 500 - 7);
    EXPECT_EQ(bar.MaximizeButton()->geometry().right() + 1, bar.CloseButton()->x());
    EXPECT_EQ(bar.RestoreButton()->geometry(), bar.MaximizeButton()->geometry());
    EXPECT_EQ(bar.MinimizeButton()->geometry().right() + 1, bar.MaximizeButton()->x());
    EXPECT_EQ(bar.GetButtonsLeft(), bar.MinimizeButton()->x());
    EXPECT_FALSE(bar.RestoreButton()->isVisibleTo(&bar));

    BarHost disabled(false, 0);  // flags 0: every button made, all disabled
    EXPECT_FALSE(disabled.bar.CloseButton()->IsButtonEnabled());
    EXPECT_FALSE(disabled.bar.MinimizeButton()->IsButtonEnabled());
}

TEST(TitleBarTest, DraggingTheBarMovesItsWindow)
{
    BarHost host(false);
    const QPoint start = host.bar.mapToGlobal(QPoint(100, 10));
    SendMouse(&host.bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(&host.bar, QEvent::MouseMove, start + QPoint(70, 40), Qt::LeftButton);
    SendMouse(&host.bar, QEvent::MouseButtonRelease, start + QPoint(70, 40), Qt::NoButton);
    EXPECT_EQ(host.window.pos(), QPoint(270, 190));
}

TEST(TitleBarTest, SelfMoveModeMovesAtTheReleaseAndAClickMovesNothing)
{
    BarHost host(true);
    const QPoint start = host.bar.mapToGlobal(QPoint(100, 10));
    SendMouse(&host.bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(&host.bar, QEvent::MouseButtonRelease, start, Qt::NoButton);
    EXPECT_EQ(host.window.pos(), QPoint(200, 150));

    SendMouse(&host.bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(&host.bar, QEvent::MouseMove, start + QPoint(10, 10), Qt::LeftButton);
    SendMouse(&host.bar, QEvent::MouseMove, start + QPoint(-50, 20), Qt::LeftButton);
    EXPECT_EQ(host.window.pos(), QPoint(200, 150));
    EXPECT_EQ(host.bar.DrawnRect().topLeft(), QPoint(150, 170));
    SendMouse(&host.bar, QEvent::MouseButtonRelease, start + QPoint(-50, 20), Qt::NoButton);
    EXPECT_EQ(host.window.pos(), QPoint(150, 170));
}

TEST(TitleBarTest, MaximizeKeepsTheWorkAreaAndRestoreGoesBack)
{
    BarHost host(false);
    QTest::mouseClick(host.bar.MaximizeButton(), Qt::LeftButton, {}, QPoint(5, 5));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(uitest::WaitFor([&] { return host.window.geometry() == work; }));
    EXPECT_TRUE(host.bar.IsMaximized());
    EXPECT_TRUE(host.bar.RestoreButton()->isVisibleTo(&host.bar));
    EXPECT_FALSE(host.bar.MaximizeButton()->isVisibleTo(&host.bar));

    QTest::mouseDClick(&host.bar, Qt::LeftButton, {}, QPoint(100, 10));
    ASSERT_TRUE(uitest::WaitFor([&] { return !host.bar.IsMaximized(); }));
    EXPECT_EQ(host.window.geometry(), QRect(200, 150, 500, 300));
}

TEST(TitleBarTest, ExtraButtonsAndTheCloseButtonReachTheOwner)
{
    BarHost host(false);
    std::vector<std::pair<int, int>> commands;
    QObject::connect(&host.bar, &CTitleBar::command, [&](int id, int code) { commands.push_back({id, code}); });
    auto extra = std::make_shared<CGButton>();
    extra->SetControlId(20001);
    extra->SetBitmap(skin::kCaptionMinimize, 15);
    extra->SizeToImage();
    host.bar.AddExtraButton(extra);
    extra->show();
    host.bar.RepositionButtons(0, 0);
    EXPECT_EQ(extra->geometry().right() + 1, host.bar.MinimizeButton()->x());
    QTest::mouseClick(extra.get(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(host.bar.CloseButton(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(uitest::WaitFor([&] { return commands.size() == 2; }));
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{20001, 1}, {CTitleBar::kClose, 2}}));
}

TEST(TitleBarTest, ASecondBarOnOneWindowStaysDetached)
{
    BarHost host(false);
    CTitleBar second;
    second.CreateFromResources(skin::kCaptionLeft, skin::kCaptionMiddle, skin::kCaptionRight, 0, 1, "Second", nullptr,
                               &host.window, 0, 0, 0, 0, skin::kCaptionClose, 7, 101, 0);
    host.window.showMaximized();
    ASSERT_TRUE(uitest::WaitFor([&] { return host.bar.IsMaximized(); }));
    EXPECT_FALSE(second.IsMaximized());
}

TEST(FontSpecTest, FacesAreCutAt31CharactersAndCopiesShareNoFont)
{
    CFontSpec spec;
    EXPECT_TRUE(spec.fresh);
    EXPECT_EQ(spec.GetFont().families().value(0), "Tahoma");
    spec.Set(0, 20, 700, 0x0000FF, std::string(40, 'A'), 37);
    EXPECT_FALSE(spec.fresh);
    EXPECT_EQ(spec.GetFont().families().value(0), QString(31, 'A'));
    EXPECT_EQ(spec.GetFont().pixelSize(), 20);
    EXPECT_EQ(spec.GetFont().weight(), QFont::Bold);
    EXPECT_EQ(spec.Color(), QColor(255, 0, 0));
    CFontSpec copy = spec;
    EXPECT_EQ(copy.format, 37);
    EXPECT_NE(&copy.GetFont(), &spec.GetFont());
}

TEST(DrawHelpersTest, TextLinesMoveTheRectangleDownAndAnEmptyListDrawsNothing)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CFontSpec font;
    font.Set(0, 12, 400, 0xFFFFFF, "DejaVu Sans", 0);
    QRect rect(0, 0, 200, 100);
    DrawTextLines(painter, rect, font, {}, 20, DT_LEFT);
    EXPECT_EQ(rect.top(), 0);
    DrawTextLines(painter, rect, font, {"one", "two"}, 20, DT_LEFT);
    EXPECT_EQ(rect.top(), 40);
    painter.end();
    EXPECT_NE(image.pixelColor(image.rect().center()).name(), "#ffffff");
    EXPECT_EQ(TextFlagsOf(37) & (Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine),
              Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
    EXPECT_TRUE(TextFlagsOf(DT_VCENTER) & Qt::AlignTop);  // vertical placement only on a single line
}

TEST(DrawHelpersTest, TabOrderSkipsDisabledAndHiddenControlsAndWraps)
{
    QWidget dialog;
    QLineEdit first(&dialog), second(&dialog), third(&dialog);
    first.setText("abc");
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    CTabOrder order;
    order.Add(&first, true);
    order.Add(&second);
    order.Add(&third);
    second.setEnabled(false);
    third.setFocus();
    ASSERT_TRUE(uitest::WaitFor([&] { return third.hasFocus(); }));
    EXPECT_TRUE(order.MoveFocus(false));
    EXPECT_TRUE(first.hasFocus());
    EXPECT_EQ(first.selectedText(), "abc");
    third.hide();
    EXPECT_TRUE(order.MoveFocus(true));  // back past the disabled and the hidden one: itself again
    EXPECT_TRUE(first.hasFocus());
    QLineEdit stranger(&dialog);
    stranger.show();
    stranger.setFocus();
    ASSERT_TRUE(uitest::WaitFor([&] { return stranger.hasFocus(); }));
    EXPECT_FALSE(order.MoveFocus(false));
}

TEST(SkinTest, SkinImagesDrawCrispAtEveryRatio)
{
    const QPixmap one = CSkin::Load(skin::kCaptionClose, 1.0);
    const QPixmap two = CSkin::Load(skin::kCaptionClose, 2.0);
    EXPECT_EQ(one.size(), QSize(120, 30));
    EXPECT_EQ(two.size(), QSize(240, 60));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_TRUE(CSkin::Load(4242, 1.0).isNull());
    ui_util::CBitmapDC missing(4242);
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_EQ(missing.Size(), QSize());
}

TEST(SkinTest, ABackBufferKeepsItsLogicalSizeAndCopiesOnlyTheAskedPart)
{
    ui_util::CMemDC buffer(2.0, 40, 20);
    EXPECT_EQ(buffer.Width(), 40);
    buffer.Fill(0x0000FF);  // red
    QImage target(40, 20, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter paint(&target);
    buffer.CopyToPaint(paint, QRect(0, 0, 10, 20));
    paint.end();
    EXPECT_EQ(target.pixelColor(5, 10), QColor(255, 0, 0));
    EXPECT_EQ(target.pixelColor(30, 10), QColor(0, 0, 0));

    QPixmap own(QSize(16, 8));
    {
        ui_util::CMemDC borrowed(own);
        EXPECT_EQ(borrowed.Height(), 8);
        borrowed.Fill(0x00FF00);
    }
    EXPECT_EQ(own.toImage().pixelColor(3, 3), QColor(0, 255, 0));  // the caller's pixmap, still there
}

TEST(TabInsertTest, TabsGoWhereTheyAreAskedFor)
{
    QWidget window;
    CTopTabPage page(&window);
    page.setGeometry(0, 0, 600, 200);
    page.AddTab(1, "one", nullptr);
    page.AddTab(2, "two", nullptr);
    EXPECT_TRUE(page.InsertTab(3, "three", nullptr, 0, 0));
    EXPECT_TRUE(page.AddTabAt(4, "four", nullptr, 0, page.GetTabRect(1).center()));
    std::vector<int> keys;
    for (int i = 0; i < page.GetCount(); ++i) {
        keys.push_back(page.GetTab(i)->key);
    }
    EXPECT_EQ(keys, (std::vector<int>{3, 4, 1, 2}));
    EXPECT_EQ(page.IndexOf(page.FindTab(1)), 2);
    EXPECT_EQ(page.GetSelectedKey(), 4);
}

}  // namespace
