// The combo tree: paths, check boxes, the notifications of opening, accepting and cancelling (an outside
// click among them), where the drop-down opens, and the tips of texts too long for it; and the window
// watchers and pop-up text it is built on.
#include "ui/controls/ComboTree.h"
#include "ui/controls/SubclassWnd.h"

#include "QtTestEnvironment.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

namespace {

class ComboTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(100, 100, 400, 300);
        outside.setParent(&window);
        outside.setGeometry(300, 250, 80, 30);
        outside.setText("OK");
    }

    void Make(bool checkBoxes = false)
    {
        combo.SetCheckBoxes(checkBoxes);
        ASSERT_TRUE(combo.Create(QRect(20, 20, 200, 24), &window, 220));
        QObject::connect(&combo, &ComboTree::command, [this](int id, int code) {
            EXPECT_EQ(id, ComboTree::kControlId);
            codes.push_back(code);
        });
        for (const char* path : {"Site", "Site/Lobby", "Site/Lobby/Camera 1", "Site/Lobby/Camera 2", "Site/Dock",
                                 "Depot"}) {
            combo.AddString(path);
        }
        window.show();
        uitest::Flush();
    }

    ComboTreeDropList& Tree() { return *combo.GetTree(); }
    TreeItem Item(const std::string& path) { return Tree().FindItemByPath(path); }
    QPoint Label(const std::string& path) { return Tree().GetItemRect(Item(path), true).center(); }

    void Open()
    {
        QTest::mouseClick(combo.GetButton(), Qt::LeftButton);
        ASSERT_TRUE(combo.GetDroppedState());
        Tree().EnsureVisible(Item("Site/Lobby/Camera 2"));
        uitest::Flush();
    }

    QWidget window;
    QPushButton outside;
    ComboTree combo;
    std::vector<int> codes;
};

TEST_F(ComboTreeTest, PathsAddFindAndName)
{
    Make();
    EXPECT_EQ(Tree().GetItemPath(Item("Site/Lobby/Camera 1")), "Site/Lobby/Camera 1");
    const int count = Tree().GetCount();
    EXPECT_EQ(combo.AddString("Site/Lobby/Camera 1"), kNoItem);  // already there: nothing added
    EXPECT_EQ(Tree().GetCount(), count);
    const TreeItem e = combo.AddString("Site/Gate/East");
    ASSERT_NE(e, kNoItem);
    const TreeItem gate = Tree().GetParentItem(e);
    EXPECT_EQ(Tree().GetItemText(gate), "Gate");
    EXPECT_EQ(Tree().GetParentItem(gate), Item("Site"));
    EXPECT_EQ(Tree().GetCount(), count + 2);
    EXPECT_EQ(Item("site/Lobby"), kNoItem);  // compared exactly
    EXPECT_EQ(Item(""), kNoItem);
    EXPECT_EQ(Item("Site/Nowhere"), kNoItem);
    EXPECT_EQ(combo.AddString(""), kNoItem);

    // Another delimiter.
    ComboTree dotted;
    dotted.SetDelimiter('.');
    ASSERT_TRUE(dotted.Create(QRect(0, 0, 100, 20), &window, 100));
    dotted.AddString("a.b/c.d");
    EXPECT_EQ(dotted.GetTree()->GetItemPath(dotted.GetTree()->FindItemByPath("a.b/c.d")), "a.b/c.d");
    EXPECT_EQ(dotted.GetTree()->GetItemText(dotted.GetTree()->FindItemByPath("a.b/c")), "b/c");
}

TEST_F(ComboTreeTest, SelectStringShowsTheItemsOwnText)
{
    Make();
    EXPECT_EQ(combo.SelectString("Site/Lobby"), Item("Site/Lobby"));
    EXPECT_EQ(combo.GetText(), "Lobby");
    EXPECT_EQ(combo.GetCurrentPath(), "Site/Lobby");
    EXPECT_EQ(combo.SelectString("Site/Gone"), kNoItem);
    EXPECT_EQ(combo.GetText(), "");
    EXPECT_EQ(codes, (std::vector<int>{ComboTree::CBN_SELCHANGE, ComboTree::CBN_SELCHANGE}));
    EXPECT_EQ(combo.SetItemData(Item("Depot"), 42), 0);
    EXPECT_EQ(combo.GetItemData(Item("Depot")), 42u);
    EXPECT_EQ(combo.SetItemData(kNoItem, 1), -1);
}

TEST_F(ComboTreeTest, AnOutsideClickSendsKillFocusThenCancelAndRestoresTheCaret)
{
    Make();
    combo.SelectString("Site/Lobby");
    codes.clear();
    Open();
    EXPECT_EQ(codes, (std::vector<int>{ComboTree::CBN_DROPDOWN}));
    EXPECT_TRUE(Tree().isVisible());
    EXPECT_EQ(combo.GetSavedPath(), "Site/Lobby");
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Label("Site/Lobby/Camera 2"));
    EXPECT_EQ(combo.GetCurrentPath(), "Site/Lobby/Camera 2");
    EXPECT_EQ(combo.GetText(), "Lobby");  // not until accepted

    QTest::mouseClick(&outside, Qt::LeftButton);
    EXPECT_EQ(codes, (std::vector<int>{ComboTree::CBN_DROPDOWN, ComboTree::CBN_SELCHANGE, ComboTree::CBN_KILLFOCUS,
                                       ComboTree::CBN_SELENDCANCEL}));
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_FALSE(Tree().isVisible());
    EXPECT_EQ(combo.GetCurrentPath(), "Site/Lobby");
}

TEST_F(ComboTreeTest, KeysAcceptAndCancel)
{
    Make();
    Open();
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Label("Site/Dock"));
    QTest::keyClick(&Tree(), Qt::Key_Return);
    EXPECT_EQ(combo.GetText(), "Site/Dock");
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(codes.back(), ComboTree::CBN_SELENDOK);

    codes.clear();
    QTest::keyClick(combo.GetEdit(), Qt::Key_Down, Qt::AltModifier);  // the control opens on Alt+Down
    EXPECT_TRUE(combo.GetDroppedState());
    QTest::keyClick(&Tree(), Qt::Key_Down);  // the caret moves: code 1
    QTest::keyClick(&Tree(), Qt::Key_Escape);
    EXPECT_EQ(codes, (std::vector<int>{ComboTree::CBN_DROPDOWN, ComboTree::CBN_SELCHANGE, ComboTree::CBN_SELENDCANCEL}));
    EXPECT_EQ(combo.GetCurrentPath(), "Site/Dock");
    EXPECT_EQ(combo.GetText(), "Site/Dock");

    // A double click (a click, then the double click): code 2, then the selection is accepted.
    codes.clear();
    Open();
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Label("Depot"));
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, Label("Depot"));
    EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()),
              (std::vector<int>{ComboTree::CBN_DBLCLK, ComboTree::CBN_SELENDOK}));
    EXPECT_EQ(combo.GetText(), "Depot");
    EXPECT_FALSE(combo.GetDroppedState());
}

TEST_F(ComboTreeTest, TheParentMovingClosesTheTree)
{
    Make();
    Open();
    codes.clear();
    window.move(window.pos() + QPoint(30, 0));
    uitest::Flush();
    EXPECT_EQ(codes, (std::vector<int>{ComboTree::CBN_KILLFOCUS, ComboTree::CBN_SELENDCANCEL}));
    EXPECT_FALSE(combo.GetDroppedState());
    // Closed, the hook is off the parent again.
    EXPECT_EQ(CSubclassWndMap::GetInstance().Lookup(&window), nullptr);
}

TEST_F(ComboTreeTest, NearTheScreenEdgesTheTreeOpensAboveAndAlignsRight)
{
    Make();
    const QRect screen = window.screen()->geometry();
    window.setGeometry(screen.right() - 200, screen.bottom() - 120, 240, 100);
    uitest::Flush();
    Open();
    const QRect control(combo.mapToGlobal(QPoint(0, 0)), combo.size());
    EXPECT_EQ(Tree().geometry().bottom(), control.top() - 1);
    EXPECT_EQ(Tree().geometry().right(), control.right());
    EXPECT_EQ(Tree().height(), ComboTree::kDroppedHeight);
}

TEST_F(ComboTreeTest, CheckBoxesSpreadDownAndSumUp)
{
    Make(true);
    Open();
    auto clickBox = [&](const std::string& path) {
        const QRect row = Tree().GetItemRect(Item(path), false);
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, QPoint(row.left() + 6, row.center().y()));
    };
    auto state = [&](const std::string& path) { return Tree().GetCheckState(Item(path)); };
    EXPECT_EQ(state("Site/Dock"), ComboTreeDropList::kUnchecked);
    clickBox("Site");
    for (const char* path : {"Site", "Site/Lobby", "Site/Lobby/Camera 1", "Site/Lobby/Camera 2", "Site/Dock"}) {
        EXPECT_EQ(state(path), ComboTreeDropList::kChecked) << path;
    }
    EXPECT_EQ(codes.back(), ComboTree::kCheckToggled);
    EXPECT_TRUE(combo.GetDroppedState());  // a box click keeps the tree open
    clickBox("Site/Lobby/Camera 1");
    EXPECT_EQ(state("Site/Lobby"), ComboTreeDropList::kPartlyChecked);
    EXPECT_EQ(state("Site"), ComboTreeDropList::kPartlyChecked);
    clickBox("Site/Lobby/Camera 1");
    EXPECT_EQ(state("Site/Lobby"), ComboTreeDropList::kChecked);
    EXPECT_EQ(state("Site"), ComboTreeDropList::kChecked);
    clickBox("Site/Lobby/Camera 2");
    clickBox("Site/Lobby");  // partly checked: unchecked with all below it
    EXPECT_EQ(state("Site/Lobby"), ComboTreeDropList::kUnchecked);
    EXPECT_EQ(state("Site/Lobby/Camera 1"), ComboTreeDropList::kUnchecked);
    EXPECT_EQ(state("Site"), ComboTreeDropList::kPartlyChecked);
    EXPECT_EQ(combo.GetText(), "");  // checks do not change the text
}

TEST_F(ComboTreeTest, ALongTextShowsInFullInThePopUpText)
{
    Make();
    combo.AddString("Depot/Loading bay camera with a name far too long for the drop-down");
    combo.SetDroppedWidth(150);
    Open();
    const std::string path = "Depot/Loading bay camera with a name far too long for the drop-down";
    Tree().EnsureVisible(Item(path));
    uitest::Flush();
    const QPoint at = Tree().viewport()->mapToGlobal(Tree().GetItemRect(Item(path), true).topLeft() + QPoint(10, 5));
    QCursor::setPos(at);
    uitest::SendMouse(Tree().viewport(), QEvent::MouseMove, at, Qt::NoButton);
    CPopupText& popup = CPopupText::Shared();
    ASSERT_TRUE(uitest::WaitFor([&] { return popup.isVisible(); }, 2000));
    EXPECT_EQ(popup.GetText(), "Loading bay camera with a name far too long for the drop-down");
    const QRect label = Tree().GetItemRect(Item(path), true);
    EXPECT_EQ(popup.geometry().topLeft(), Tree().viewport()->mapToGlobal(label.topLeft()) - QPoint(3, 0));
    EXPECT_FALSE(popup.isActiveWindow());
    // A short text that fits needs no tip.
    uitest::SendMouse(Tree().viewport(), QEvent::MouseMove, Tree().viewport()->mapToGlobal(Label("Site/Dock")),
                      Qt::NoButton);
    EXPECT_FALSE(popup.isVisible());
    combo.Cancel();
}

// Records the order in which watchers see an event.
class CRecorder : public CSubclassWnd {
public:
    CRecorder(std::vector<std::string>* seen, std::string name, bool consume = false)
        : m_seen(seen), m_name(std::move(name)), m_consume(consume)
    {
    }
    bool WindowProc(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            m_seen->push_back(m_name);
            if (m_consume) {
                return true;
            }
        }
        return CSubclassWnd::WindowProc(event);
    }

private:
    std::vector<std::string>* m_seen;
    std::string m_name;
    bool m_consume;
};

class CTarget : public QWidget {
public:
    explicit CTarget(std::vector<std::string>* seen) : m_seen(seen) {}
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            m_seen->push_back("window");
            return true;
        }
        return QWidget::event(event);
    }

private:
    std::vector<std::string>* m_seen;
};

TEST(SubclassWndTest, TheNewestWatcherSeesEventsFirst)
{
    std::vector<std::string> seen;
    CTarget window(&seen);
    CRecorder first(&seen, "first"), second(&seen, "second");
    first.HookWindow(&window);
    second.HookWindow(&window);
    auto send = [&] {
        seen.clear();
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&window, &event);
        return seen;
    };
    EXPECT_EQ(send(), (std::vector<std::string>{"second", "first", "window"}));
    EXPECT_EQ(CSubclassWndMap::GetInstance().Lookup(&window), &second);
    first.HookWindow(nullptr);  // the older one goes; the newer still watches
    EXPECT_EQ(send(), (std::vector<std::string>{"second", "window"}));
    second.HookWindow(nullptr);
    EXPECT_EQ(send(), (std::vector<std::string>{"window"}));
    EXPECT_EQ(CSubclassWndMap::GetInstance().Lookup(&window), nullptr);

    CRecorder consumer(&seen, "consumer", true);
    first.HookWindow(&window);
    consumer.HookWindow(&window);
    EXPECT_EQ(send(), (std::vector<std::string>{"consumer"}));
    CSubclassWndMap::GetInstance().RemoveAll(&window);
    EXPECT_FALSE(first.IsHooked());
    EXPECT_FALSE(consumer.IsHooked());
}

TEST(SubclassWndTest, ADestroyedWindowLosesItsWatchers)
{
    std::vector<std::string> seen;
    CRecorder a(&seen, "a"), b(&seen, "b");
    {
        auto window = std::make_unique<QWidget>();
        a.HookWindow(window.get());
        b.HookWindow(window.get());
    }
    EXPECT_FALSE(a.IsHooked());
    EXPECT_FALSE(b.IsHooked());
    EXPECT_EQ(b.GetNext(), nullptr);
    QWidget another;
    a.HookWindow(&another);  // free to watch again
    EXPECT_EQ(CSubclassWndMap::GetInstance().Lookup(&another), &a);
}

TEST(PopupTextTest, SizesToItsTextShowsLateAndHidesWhenTheMouseLeaves)
{
    QWidget owner;
    owner.setGeometry(50, 50, 200, 100);
    owner.show();
    uitest::Flush();
    CPopupText popup;
    popup.Create(QPoint(60, 60), &owner);
    popup.SetText("Camera 12");
    const QSize text = QFontMetrics(popup.font()).size(Qt::TextSingleLine, "Camera 12");
    EXPECT_EQ(popup.size(), text + QSize(8, 8));
    EXPECT_EQ(popup.pos(), QPoint(60, 60));

    // With the right edge kept, a longer text grows to the left.
    const int right = popup.geometry().right();
    popup.SetJustify(CPopupText::kKeepRightEdge);
    popup.SetText("Camera 12 at the loading dock");
    EXPECT_EQ(popup.geometry().right(), right);
    EXPECT_LT(popup.geometry().left(), 60);

    QCursor::setPos(owner.mapToGlobal(QPoint(20, 20)));
    popup.ShowDelayed();
    EXPECT_FALSE(popup.isVisible());
    ASSERT_TRUE(uitest::WaitFor([&] { return popup.isVisible(); }, 2000));
    EXPECT_FALSE(popup.isActiveWindow());
    EXPECT_FALSE(popup.IsCancelled());
    QCursor::setPos(QPoint(700, 500));  // over neither the pop-up nor its owner
    ASSERT_TRUE(uitest::WaitFor([&] { return !popup.isVisible(); }, 2000));
    EXPECT_TRUE(popup.IsCancelled());

    // A click on it hides it too.
    QCursor::setPos(owner.mapToGlobal(QPoint(20, 20)));
    popup.Show();
    QTest::mouseClick(&popup, Qt::LeftButton);
    EXPECT_FALSE(popup.isVisible());
}

}  // namespace

namespace {

// A real click of the X server (xdotool) outside the open tree: the pop-up's grab sees it.
TEST(UnderXvfb, ARealClickOutsideTheOpenComboTreeCancelsIt)
{
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    if (!zemtest::FindProgram("xdotool")) {
        FAIL() << "xdotool is missing (package xdotool)";
    }
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    // A control of the parent under the click: the click reaches it, as it does any control of the parent.
    QPushButton other("Other", &window);
    other.setGeometry(260, 220, 100, 60);
    int otherPressed = 0;
    QObject::connect(&other, &QPushButton::pressed, [&otherPressed] { ++otherPressed; });
    ComboTree combo;
    ASSERT_TRUE(combo.Create(QRect(20, 20, 200, 24), &window, 220));
    combo.AddString("Site/Lobby");
    combo.AddString("Site/Dock");
    combo.SelectString("Site/Lobby");
    std::vector<int> codes;
    QObject::connect(&combo, &ComboTree::command, [&](int, int code) { codes.push_back(code); });
    window.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }));
    combo.ShowDropDown();
    ASSERT_TRUE(uitest::WaitFor([&] { return combo.GetTree()->windowHandle()->isExposed(); }));
    combo.GetTree()->SelectItem(combo.GetTree()->FindItemByPath("Site/Dock"));
    const QPoint away = window.mapToGlobal(QPoint(300, 250));
    QProcess click;
    click.start("xdotool", {"mousemove", QString::number(away.x()), QString::number(away.y()), "click", "1"});
    ASSERT_TRUE(uitest::WaitFor([&] { return !combo.GetDroppedState(); }, 5000));
    uitest::WaitFor([&] { return click.state() == QProcess::NotRunning; });
    EXPECT_EQ(codes, (std::vector<int>{ComboTree::CBN_DROPDOWN, ComboTree::CBN_KILLFOCUS, ComboTree::CBN_SELENDCANCEL}));
    EXPECT_EQ(combo.GetCurrentPath(), "Site/Lobby");
    EXPECT_TRUE(uitest::WaitFor([&] { return otherPressed == 1; }, 2000)) << "the parent's control was not pressed";
}

}  // namespace
