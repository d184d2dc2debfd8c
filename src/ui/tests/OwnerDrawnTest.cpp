// The owner-drawn controls: scroll bar, list box, skinned menu and flat pop-up menu.
#include "ui/windows/ListBoxEx.h"
#include "ui/windows/MenuEx.h"
#include "ui/windows/ScrollBarEx.h"
#include "ui/windows/SkinPopupMenu.h"

#include "MenuCheck.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

struct ScrollLog {
    std::vector<std::pair<int, int>> calls;  // (code, position)
    CScrollBarEx::ScrollHandler Handler()
    {
        return [this](bool, int code, int position) { calls.emplace_back(code, position); };
    }
    int Count(int code) const
    {
        int n = 0;
        for (const auto& c : calls) {
            n += c.first == code ? 1 : 0;
        }
        return n;
    }
};

// Scroll bar ---------------------------------------------------------------------------------------------------------------

TEST(ScrollBarEx, ThumbPositions)
{
    struct Case {
        int length;
        int range;
        int position;
        int thumb;
    };
    const Case cases[] = {
        {300, 10, 5, 140},   // truncate(240 / 10 * 5 + 0.5) + 20
        {300, 10, 0, 20},
        {300, 10, 10, 260},  // the far end: length - 40
        {300, 3, 1, 100},    // 80 + 0.5 truncated
        {300, 0, 0, 20},     // nothing to scroll
        {50, 10, 5, 20},     // too short for a thumb track: kept at the start
    };
    for (const Case& c : cases) {
        QWidget owner;
        CScrollBarEx bar;
        ASSERT_TRUE(bar.CreateVertical(&owner, QRect(0, 0, 20, c.length)));
        bar.SetRange(0, c.range);
        bar.SetPos(c.position);
        EXPECT_EQ(bar.ThumbOffset(), c.thumb) << c.length << " " << c.range << " " << c.position;
        // And back: the thumb where the position put it gives that position.
        bar.PosFromThumb();
        if (c.range > 0 && c.length > 60) {
            EXPECT_EQ(bar.GetPos(), c.position);
        }
    }
}

TEST(ScrollBarEx, RangeCreationAndClampedPositions)
{
    QWidget owner;
    CScrollBarEx bar;
    EXPECT_FALSE(bar.Create(CScrollBarEx::SBS_HORZ, nullptr, QRect(0, 0, 10, 10)));
    ASSERT_TRUE(bar.Create(CScrollBarEx::SBS_HORZ, &owner, QRect(5, 5, 10, 10)));
    EXPECT_EQ(bar.geometry(), QRect(5, 5, 20, 20)) << "widened to 20 by 20";
    EXPECT_TRUE(bar.IsHorizontal());
    bar.SetRange(5, 20);
    int lo = -1;
    int hi = -1;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 20);
    bar.SetRange(0, -8);
    EXPECT_EQ(bar.GetRangeValue(), 8);
    bar.SetPos(50);
    EXPECT_EQ(bar.GetPos(), 8) << "positions stay within the range";
    bar.SetPos(-3);
    EXPECT_EQ(bar.GetPos(), 0);
}

TEST(ScrollBarEx, ArrowsTrackAndRangeZero)
{
    QWidget owner;
    owner.resize(300, 40);
    CScrollBarEx bar;
    bar.CreateBar(CScrollBarEx::SBS_HORZ, &owner, QRect(0, 0, 300, 20));
    ScrollLog log;
    bar.SetScrollHandler(log.Handler());
    bar.SetRange(0, 10);
    owner.show();
    uitest::Flush();
    // At position 0 the left arrow still tells the owner.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], (std::pair<int, int>(CScrollBarEx::SB_LINELEFT, 0)));
    // A short click on the right arrow: one step, on release.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(290, 10));
    EXPECT_EQ(log.calls.back(), (std::pair<int, int>(CScrollBarEx::SB_LINERIGHT, 1)));
    // A click on the track jumps the thumb there.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(log.calls[2], (std::pair<int, int>(CScrollBarEx::SB_THUMBTRACK, 5)));
    (void)bar.Render(1.0);
    EXPECT_EQ(bar.ThumbRect(), QRect(bar.ThumbOffset(), 0, 20, 20));

    bar.SetRange(0, 0);
    log.calls.clear();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(200, 10));
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls[0].second, 0) << "range 0: a click on the track gives 0";
    (void)bar.Render(1.0);
    EXPECT_EQ(bar.ThumbRect(), QRect(-1, -1, 0, 0)) << "and no thumb is drawn";
}

TEST(ScrollBarEx, AHeldArrowRepeatsAfterItsDelayAndStopsOutsideTheBar)
{
    QWidget owner;
    owner.resize(300, 40);
    CScrollBarEx bar;
    bar.CreateBar(CScrollBarEx::SBS_HORZ, &owner, QRect(0, 0, 300, 20));
    ScrollLog log;
    bar.SetScrollHandler(log.Handler());
    bar.SetRange(0, 100);
    owner.show();
    uitest::Flush();
    QCursor::setPos(bar.mapToGlobal(QPoint(290, 10)));
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(290, 10));
    EXPECT_EQ(log.Count(CScrollBarEx::SB_LINERIGHT), 0) << "nothing on the press itself";
    ASSERT_TRUE(uitest::WaitFor([&] { return log.Count(CScrollBarEx::SB_LINERIGHT) >= 3; }, 3000));
    const int held = log.Count(CScrollBarEx::SB_LINERIGHT);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(290, 10));
    EXPECT_GE(log.Count(CScrollBarEx::SB_LINERIGHT), held + 1) << "the release over the arrow adds a step";
    QTest::qWait(150);
    const int afterRelease = log.Count(CScrollBarEx::SB_LINERIGHT);
    QTest::qWait(150);
    EXPECT_EQ(log.Count(CScrollBarEx::SB_LINERIGHT), afterRelease) << "no repeat after the release";

    if (QCursor::pos() == bar.mapToGlobal(QPoint(290, 10))) {
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(290, 10));
        ASSERT_TRUE(uitest::WaitFor([&] { return log.Count(CScrollBarEx::SB_LINERIGHT) > afterRelease + 1; }, 3000));
        QCursor::setPos(bar.mapToGlobal(QPoint(150, 200)));
        EXPECT_TRUE(uitest::WaitFor([&] { return !bar.IsArrowPressed(); }, 3000))
            << "the cursor outside the bar stops the repetition";
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(150, 200));
    }
}

// List box -----------------------------------------------------------------------------------------------------------------

CListBoxEx::Row RowOf(const std::string& text)
{
    CListBoxEx::Row row;
    row.text = text;
    return row;
}

TEST(ListBoxEx, TheScrollBarShowsWhenRowsDoNotFit)
{
    CListBoxEx list;
    list.resize(200, 100);
    for (int i = 0; i < 10; ++i) {
        list.AddRow(RowOf("row " + std::to_string(i)));
    }
    list.show();
    uitest::Flush();
    ASSERT_NE(list.ScrollBar(), nullptr);
    EXPECT_TRUE(list.ScrollBar()->isVisible());
    int lo = 0;
    int hi = 0;
    list.ScrollBar()->GetRange(lo, hi);
    EXPECT_EQ(hi, 5);
    EXPECT_EQ(list.ScrollBar()->geometry(), QRect(180, 0, 20, 100));
    EXPECT_EQ(list.RowRect(3).right(), 200 - 1 - 1 - 20) << "rows make room for the bar";

    CListBoxEx few;
    few.resize(200, 100);
    for (int i = 0; i < 5; ++i) {
        few.AddRow(RowOf("row"));
    }
    few.show();
    uitest::Flush();
    EXPECT_FALSE(few.ScrollBar()->isVisible());
}

TEST(ListBoxEx, OneRowPerWheelNotchAndTheBarFollows)
{
    CListBoxEx list;
    list.resize(200, 100);
    for (int i = 0; i < 10; ++i) {
        list.AddRow(RowOf("row"));
    }
    list.show();
    uitest::Flush();
    QWheelEvent down(QPointF(50, 50), list.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.GetTopIndex(), 1);
    EXPECT_EQ(list.ScrollBar()->GetPos(), 1);
    QApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.GetTopIndex(), 2);
    EXPECT_EQ(list.ScrollBar()->GetPos(), 2);
    // Dragging the bar's thumb scrolls the rows.
    list.ScrollBar()->SetPos(5);
    EXPECT_EQ(list.GetTopIndex(), 5);
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(&list, &home);
    EXPECT_EQ(list.GetTopIndex(), 0);
}

TEST(ListBoxEx, ColoursHoverAndNotifications)
{
    CListBoxEx list;
    list.resize(200, 100);
    list.blocks[CListBoxEx::kNormal].background = {0xFF111111, 0xFF222222};
    for (int i = 0; i < 4; ++i) {
        list.AddRow(RowOf("row " + std::to_string(i)));
    }
    CListBoxEx::Row own = RowOf("own");
    own.ownColours = true;
    own.toolTip = "its tip";
    own.blocks[CListBoxEx::kNormal].background = {0xFF00AA00, 0xFF00AA00};
    list.AddRow(own);
    std::vector<std::pair<int, int>> notes;
    list.SetNotifyHandler([&](int code, int index) { notes.emplace_back(code, index); });
    EXPECT_EQ(list.RowColours(0).first, 0xFF111111u);
    EXPECT_EQ(list.RowColours(1).first, 0xFF222222u) << "odd rows";
    EXPECT_EQ(list.RowColours(4).first, 0xFF00AA00u) << "a row's own colours";
    list.singleColourSet = true;
    EXPECT_EQ(list.RowColours(0).first, 0xFF222222u) << "one set: the odd entries";
    EXPECT_EQ(list.GetToolTipText(4), "its tip");
    EXPECT_EQ(list.GetToolTipText(1), "row 1") << "no tip: the text";
    EXPECT_EQ(list.GetToolTipText(9), "");

    list.show();
    uitest::Flush();
    QTest::mouseMove(&list, QPoint(50, 25));
    QTest::mouseMove(&list, QPoint(60, 28));
    QTest::mouseMove(&list, QPoint(60, 45));
    const std::vector<std::pair<int, int>> hovers = {{4, 1}, {4, 2}};
    EXPECT_EQ(notes, hovers) << "one hover notification per row entered";
    EXPECT_EQ(list.HotRow(), 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&list, &leave);
    EXPECT_EQ(list.HotRow(), -1);
    notes.clear();
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(50, 65));
    QTest::mouseClick(&list, Qt::RightButton, {}, QPoint(50, 5));
    QTest::mouseDClick(&list, Qt::LeftButton, {}, QPoint(50, 65));
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0], (std::pair<int, int>(CListBoxEx::kSelectionChanged, 3)));
    EXPECT_EQ(notes[1], (std::pair<int, int>(CListBoxEx::kRightClicked, 0)));
    EXPECT_EQ(notes.back(), (std::pair<int, int>(CListBoxEx::kDoubleClicked, 3)));
    EXPECT_EQ(list.RowColours(3).first, list.blocks[CListBoxEx::kSelected].background[1]);
}

// Skinned menu -----------------------------------------------------------------------------------------------------------

TEST(MenuEx, EveryItemGetsTheWidestAndTallestSize)
{
    QMenu menu;
    menu.addAction("Go")->setData(1);
    menu.addAction("Show the recorded video of this camera")->setData(2);
    QAction* locked = menu.addAction("Delete");
    locked->setData(3);
    locked->setEnabled(false);
    menu.addSeparator();
    QMenu* sub = menu.addMenu("More");
    sub->addAction("A")->setData(10);
    CMenuEx skin;
    ASSERT_TRUE(skin.Attach(&menu));
    skin.Font().Set(0, 13, 400, 0xFFFFFF, "DejaVu Sans", 0);
    skin.Rebuild();
    const QSize longest = skin.MeasureText("Show the recorded video of this camera");
    EXPECT_EQ(skin.ItemSize(), longest);
    const QFontMetrics metrics(skin.Font().GetFont());
    EXPECT_EQ(longest, metrics.size(0, "Show the recorded video of this camera") + QSize(10, 5));
    EXPECT_EQ(skin.MeasureText("a\r\nlonger line").height(), 2 * metrics.size(0, "a").height() + 5) << "CR LF lines add up";
    EXPECT_EQ(skin.ItemDataCount(), 5);
    EXPECT_EQ(skin.ItemData(1)->text, "Show the recorded video of this camera");
    ASSERT_EQ(skin.ChildMenuCount(), 1);
    CMenuEx* child = skin.ChildMenu(0);
    EXPECT_EQ(child->Font().face, "DejaVu Sans") << "the submenu has a copy of the font";
    EXPECT_EQ(child->ItemSize(), child->MeasureText("A")) << "measured on its own";
    EXPECT_FALSE(locked->isEnabled()) << "a disabled item stays disabled";
    EXPECT_TRUE(menu.actions()[3]->isSeparator());
    skin.Rebuild();
    EXPECT_EQ(skin.ChildMenuCount(), 1) << "rebuilding replaces the child menus";
    EXPECT_EQ(skin.ItemDataCount(), 5);

    // Shown, the items are laid out at the one size.
    menu.popup(QPoint(10, 10));
    uitest::Flush();
    EXPECT_EQ(menu.actionGeometry(menu.actions()[0]).size(), skin.ItemSize());
    EXPECT_EQ(menu.actionGeometry(menu.actions()[0]).height(), menu.actionGeometry(menu.actions()[1]).height());
    menu.hide();
}

// A tick keeps its place: a menu with a checkable item gets a column for it before every text; an item that opens
// a submenu leaves room for its arrow, so the widest of those is wider by it.
TEST(MenuEx, ACheckableItemGetsATickColumnAndASubmenuRoomForItsArrow)
{
    const struct {
        const char* what;
        bool checkable;
        bool longestOpensSubmenu;
        int extra;
    } cases[] = {
        {"plain items", false, false, 0},
        {"a checkable item", true, false, CMenuEx::kCheckColumn},
        {"the longest item opens a submenu", false, true, CMenuEx::kArrowRoom},
        {"both", true, true, CMenuEx::kCheckColumn + CMenuEx::kArrowRoom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QMenu menu;
        QAction* pin = menu.addAction("Pin");
        pin->setCheckable(c.checkable);
        pin->setChecked(c.checkable);
        const char* longest = "Pause the events of the device";
        if (c.longestOpensSubmenu) {
            menu.addMenu(longest)->addAction("30 min");
        } else {
            menu.addAction(longest);
        }
        CMenuEx skin;
        skin.Attach(&menu);
        skin.Font().Set(0, 13, 400, 0xFFFFFF, "DejaVu Sans", 0);
        skin.Rebuild();
        EXPECT_EQ(skin.ItemSize(), skin.MeasureText(longest) + QSize(c.extra, 0));
        if (c.checkable) {
            // Shown, the checked item carries its tick in that column; the unchecked one beside it none.
            menu.popup(QPoint(10, 10));
            uitest::Flush();
            EXPECT_TRUE(uitest::ItemHasTick(menu, pin)) << "a checked item is drawn with its tick";
            EXPECT_FALSE(uitest::ItemHasTick(menu, menu.actions()[1]));
            menu.hide();
        }
    }
}

TEST(MenuEx, TrackReturnsTheChosenCommand)
{
    QMenu menu;
    menu.addAction("First")->setData(41);
    menu.addAction("Second")->setData(42);
    CMenuEx skin;
    skin.Attach(&menu);
    skin.Rebuild();
    QTimer::singleShot(50, &menu, [&] {
        menu.setActiveAction(menu.actions()[1]);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    EXPECT_EQ(skin.Track(QPoint(20, 20)), 42);
    QTimer::singleShot(50, &menu, [&] { menu.close(); });
    EXPECT_EQ(skin.Track(QPoint(20, 20)), 0);
}

// Flat pop-up menu --------------------------------------------------------------------------------------------------------

void FillMenu(CSkinPopupMenu& menu)
{
    menu.AddItem("&Open", 101);
    menu.AddItem("&Save", 102, CSkinPopupMenu::kBold);
    menu.AddSeparator();
    menu.AddItem("&Delete", 103, CSkinPopupMenu::kDisabled);
}

TEST(SkinPopupMenu, LayoutHeights)
{
    CSkinPopupMenu menu;
    FillMenu(menu);
    menu.Layout();
    EXPECT_EQ(menu.MenuSize().height(), 74) << "5 + 3 x 20 + 7 + 2";
    EXPECT_EQ(menu.Items()[3].top, 52);
    const QFontMetrics bold(menu.boldFont);
    EXPECT_GE(menu.MenuSize().width(), bold.size(Qt::TextShowMnemonic, "&Save").width() + 49);
    EXPECT_EQ(menu.ItemAt(QPoint(40, 6)), 0);
    EXPECT_EQ(menu.ItemAt(QPoint(40, 5)), -1) << "strictly inside an item";
    EXPECT_EQ(menu.ItemAt(QPoint(2, 10)), -1) << "the 3-pixel edge";
}

TEST(SkinPopupMenu, ChoosingMnemonicsDisabledItemsAndClickingOutside)
{
    CSkinPopupMenu menu;
    FillMenu(menu);
    // A click on an item chooses it.
    QTimer::singleShot(30, &menu, [&] {
        QTest::mouseMove(&menu, QPoint(40, 15));
        QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(40, 15));
    });
    EXPECT_EQ(menu.Track(100, 100), 101);
    EXPECT_FALSE(menu.isVisible());

    // The mnemonic of a disabled item and a release over it change nothing; a click outside closes with 0.
    bool stillOpen = false;
    QTimer::singleShot(30, &menu, [&] {
        QTest::keyClick(&menu, Qt::Key_D);
        QTest::mouseMove(&menu, QPoint(40, 60));
        QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(40, 60));
        stillOpen = menu.isVisible();
        QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(-50, -50));
    });
    EXPECT_EQ(menu.Track(100, 100), 0);
    EXPECT_TRUE(stillOpen);

    QTimer::singleShot(30, &menu, [&] { QTest::keyClick(&menu, Qt::Key_S); });
    EXPECT_EQ(menu.Track(100, 100), 102) << "a mnemonic chooses its item";
}

TEST(SkinPopupMenu, ASubmenuOpensAfterTheDelayAndItsChoiceEndsTheChain)
{
    CSkinPopupMenu sub;
    sub.AddItem("&Left", 201);
    sub.AddItem("&Right", 202);
    CSkinPopupMenu menu;
    menu.AddItem("&Move", 0, 0, -1, &sub);
    menu.AddItem("&Stop", 110);
    menu.submenuDelay = 20;
    QTimer::singleShot(30, &menu, [&] { QTest::mouseMove(&menu, QPoint(40, 15)); });
    QTimer::singleShot(200, &menu, [&] {
        if (sub.isVisible()) {
            QTest::keyClick(&sub, Qt::Key_R);
        } else {
            menu.CloseChain();
        }
    });
    EXPECT_EQ(menu.Track(100, 100), 202);
    EXPECT_FALSE(sub.isVisible());
    EXPECT_EQ(sub.pos(), QPoint(100 + menu.MenuSize().width() - 5, 100 + 5 - 3));
}

}  // namespace
