// Skin frame, pop-up message window, navigation bar, image slider and tray icon.
#include "ui/controls/SkinIds.h"
#include "ui/windows/ClockTitleBar.h"
#include "ui/windows/NavigationBar.h"
#include "ui/windows/PopupMessageWnd.h"
#include "ui/windows/SkinFrameWindow.h"
#include "ui/windows/SliderWnd.h"
#include "ui/windows/SystemTray.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QWindow>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

void SkinTitleBar(TITLEBAR_INFO& bar)
{
    bar.leftId = skin::kCaptionLeft;
    bar.middleId = skin::kCaptionMiddle;
    bar.rightId = skin::kCaptionRight;
    bar.closeId = skin::kCaptionClose;
    bar.buttonFlags = 4;
    bar.captionFont.Set(0, 13, 700, 0xFFFFFF, "DejaVu Sans", 0);
}

// Skin frame ---------------------------------------------------------------------------------------------------------

TEST(SkinFrameWindow, PlacementOnTheWorkArea)
{
    const QRect work(-1280, 40, 1280, 984);  // a monitor left of the primary, a panel on top
    const QRect rect(0, 0, 400, 300);
    struct Case {
        int h;
        int v;
        QPoint at;
    };
    const Case cases[] = {
        {0, 0, {0, 0}},
        {1, 1, {-1280, 40}},
        {2, 2, {-1280 + 440, 40 + 342}},
        {3, 3, {-400, 40 + 684}},
        {2, 0, {-840, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSkinFrameWindow::PlaceOnWorkArea(rect, work, c.h, c.v).topLeft(), c.at) << c.h << "," << c.v;
        EXPECT_EQ(CSkinFrameWindow::PlaceOnWorkArea(rect, work, c.h, c.v).size(), rect.size());
    }
}

TEST(SkinFrameWindow, LayoutClassNamesAndDestruction)
{
    CSkinFrameWindow first;
    CSkinFrameWindow second;
    SkinTitleBar(first.TitleBarInfo());
    SkinTitleBar(second.TitleBarInfo());
    first.horizontalPlacement = CSkinFrameWindow::kCentre;
    first.verticalPlacement = CSkinFrameWindow::kCentre;
    QRect rect(0, 0, 400, 300);
    ASSERT_TRUE(first.Create(nullptr, rect, 0));
    QRect other(10, 10, 200, 100);
    ASSERT_TRUE(second.Create(nullptr, other, 0));
    EXPECT_NE(first.ClassName(), second.ClassName()) << "each frame is named after itself";
    EXPECT_TRUE(first.ClassName().startsWith("TOVARIN_FRAMEWND_"));
    const QRect work = CMonitor::FromCursor().GetWorkRect();
    EXPECT_EQ(rect.topLeft(), QPoint(work.left() + (work.width() - 400) / 2, work.top() + (work.height() - 300) / 2));
    EXPECT_TRUE(first.windowIcon().isNull()) << "no icon resource: no icon";

    QLabel client;
    first.SetClientChild(&client);
    const int b = first.borderWidth;
    const int h = first.CaptionHeight();
    ASSERT_GT(h, 0);
    EXPECT_EQ(first.TitleBar().geometry(), QRect(b, b, 400 - 2 * b, h));
    EXPECT_EQ(client.geometry(), QRect(b, b + h, 400 - 2 * b, 300 - 2 * b - h));

    // The subscriber hears the destruction while the children still exist, then after.
    struct Seen {
        std::vector<std::string> topics;
        std::vector<bool> childVisible;
        QLabel* child;
    } seen{{}, {}, &client};
    first.Subscribe(
        [](const PublishedMessage& m) {
            auto* s = static_cast<Seen*>(m.context);
            s->topics.push_back(m.topic);
            s->childVisible.push_back(s->child->isVisibleTo(s->child->window()) && s->child->window()->isVisible());
        },
        &seen, 0);
    first.show();
    uitest::Flush();
    // The title bar's close button closes it.
    emit first.TitleBar().command(CTitleBar::kClose, 2);
    EXPECT_TRUE(first.IsDestroyed());
    EXPECT_FALSE(first.isVisible());
    const std::vector<std::string> expected = {"MSG_WINDOW_DESTROY", "MSG_WINDOW_DESTROYED"};
    EXPECT_EQ(seen.topics, expected);
    EXPECT_EQ(seen.childVisible, (std::vector<bool>{true, false}));
    // A destroyed window is not shown again.
    first.show();
    EXPECT_FALSE(first.isVisible());
    // The window system's close does the same.
    second.show();
    second.close();
    EXPECT_TRUE(second.IsDestroyed());

    // Given a parent: an application window of its own (no transient of the parent), destroyed with it.
    auto owner = std::make_unique<QWidget>();
    owner->show();
    CSkinFrameWindow third;
    SkinTitleBar(third.TitleBarInfo());
    QRect thirdRect(20, 20, 200, 100);
    ASSERT_TRUE(third.Create(owner.get(), thirdRect, 0));
    third.show();
    uitest::Flush();
    EXPECT_TRUE(third.isWindow());
    EXPECT_EQ(third.parentWidget(), nullptr);
    ASSERT_NE(third.windowHandle(), nullptr);
    EXPECT_EQ(third.windowHandle()->transientParent(), nullptr);
    owner.reset();
    EXPECT_TRUE(third.IsDestroyed());
    EXPECT_FALSE(third.isVisible());
}

// Pop-up message window ----------------------------------------------------------------------------------------------

struct MessageOwner {
    std::map<int, std::string> texts = {{1001, "Notice"}, {1003, "Time"}, {1005, "Camera"}, {1007, "Details"}};
    bool destroyed = false;
    static void On(const PublishedMessage& m)
    {
        auto* self = static_cast<MessageOwner*>(m.context);
        if (m.topic == CPopupMessageWnd::kTextQuery) {
            *reinterpret_cast<std::string*>(m.number) = self->texts[static_cast<int>(m.second)];
        } else if (m.topic == CPopupMessageWnd::kImageQuery && m.second == CPopupMessageWnd::kPauseButton) {
            *reinterpret_cast<int*>(m.number) = skin::kCaptionClose;
        } else if (m.topic == CPopupMessageWnd::kDestroyedTopic) {
            self->destroyed = true;
        }
    }
};

TEST(PopupMessageWnd, CountdownPauseAndEnd)
{
    EXPECT_EQ(CPopupMessageWnd::CountdownText(3661), "01:01:01");
    EXPECT_EQ(CPopupMessageWnd::CountdownText(1), "00:00:01");

    MessageOwner owner;
    CPopupMessageWnd window;
    SkinTitleBar(window.TitleBarInfo());
    window.Subscribe(&MessageOwner::On, &owner, 0);
    window.message = "Camera 7 lost its video";
    window.firstField = "Lobby entrance";
    window.secondField = "Recorder 2 reports no frames since 10:02.";
    window.countdownOn = true;
    window.secondsLeft = 12;
    QRect rect(100, 100, 520, 330);
    ASSERT_TRUE(window.Create(nullptr, rect, 0));
    EXPECT_TRUE(window.ClassName().startsWith("TOVARIN_POPUPMESSAGE_"));
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating)) << "the wall keeps the focus";
    auto* label = qobject_cast<QLabel*>(window.Control(CPopupMessageWnd::kFirstLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Camera : ");
    EXPECT_TRUE(window.PauseButton().IsButtonEnabled());
    EXPECT_EQ(window.CaptionText(), "00:00:12");
    window.OnTimer();
    EXPECT_EQ(window.CaptionText(), "00:00:11");
    // Paused at 11: the caption shows the caption text and the ticks do nothing.
    window.OnPauseButton(true);
    EXPECT_EQ(window.CaptionText(), "Notice");
    window.OnTimer();
    window.OnPauseButton(false);
    EXPECT_EQ(window.SecondsLeft(), 11) << "resumed where it was paused";
    window.secondsLeft = 1;
    window.OnTimer();
    EXPECT_TRUE(window.IsDestroyed()) << "the end of the countdown closes it";
    EXPECT_TRUE(owner.destroyed);

    // Layout: the band at the bottom, the button right-aligned on it.
    const int b = window.borderWidth;
    const QRect button = window.PauseButton().geometry();
    EXPECT_EQ(button.right() + 1, 520 - b - 20);
    EXPECT_EQ(button.center().y(), 330 - b - 30 + 14);
}

TEST(PopupMessageWnd, WithoutCountdownOrAnswers)
{
    CPopupMessageWnd window;
    SkinTitleBar(window.TitleBarInfo());
    int imageTypes = 0;
    window.Subscribe(
        [](const PublishedMessage& m) {
            // Published with the window, the control and a pointer to the result.
            if (m.topic == CPopupMessageWnd::kImageTypesQuery && m.second == CPopupMessageWnd::kPauseButton) {
                *static_cast<int*>(m.context) = *reinterpret_cast<int*>(m.number);
                EXPECT_NE(dynamic_cast<CPopupMessageWnd*>(reinterpret_cast<QObject*>(m.first)), nullptr);
            }
        },
        &imageTypes, 0);
    QRect rect(0, 0, 500, 300);
    ASSERT_TRUE(window.Create(nullptr, rect, 0));
    EXPECT_EQ(imageTypes, 7) << "7 images unless a subscriber says otherwise";
    EXPECT_FALSE(window.PauseButton().IsButtonEnabled()) << "no countdown: the button is off";
    EXPECT_EQ(window.CaptionText(), "");
    auto* label = qobject_cast<QLabel*>(window.Control(CPopupMessageWnd::kTimeLabel));
    EXPECT_EQ(label->text(), " : ") << "no answer: an empty label";
}

// Navigation bar -----------------------------------------------------------------------------------------------------

struct GroupOwner {
    int cancelTopic = 0;  // veto "GMSG_BEFORE_COLLAPSE" when set
    std::vector<std::string> topics;
    static void On(const PublishedMessage& m)
    {
        auto* self = static_cast<GroupOwner*>(m.context);
        self->topics.push_back(m.topic + ":" + std::to_string(m.first));
        if (m.topic == "GMSG_QUERY_CLOSE_IMAGE") {
            reinterpret_cast<NAVIGATION_IMAGE_QUERY*>(m.second)->imageId = skin::kCaptionClose;
        } else if (m.topic == "GMSG_QUERY_EXPAND_IMAGE") {
            auto* q = reinterpret_cast<NAVIGATION_IMAGE_QUERY*>(m.second);
            q->imageId = skin::kCaptionMinimize;
            q->text = "Fold";
        } else if (m.topic == "GMSG_QUERY_COLLAPSE_IMAGE") {
            reinterpret_cast<NAVIGATION_IMAGE_QUERY*>(m.second)->imageId = skin::kCaptionMaximize;
        } else if (m.topic == "GMSG_BEFORE_COLLAPSE" && self->cancelTopic != 0) {
            *reinterpret_cast<int32_t*>(m.second) = 1;
        }
    }
};

std::shared_ptr<CNavigationGroup> MakeGroup(int id, bool collapsible, bool expanded, int preferred)
{
    auto group = std::make_shared<CNavigationGroup>();
    group->groupId = id;
    group->collapsible = collapsible;
    group->expanded = expanded;
    group->preferredHeight = preferred;
    group->margin = 2;
    group->title = "Group " + std::to_string(id);
    return group;
}

TEST(NavigationBar, StackingFillingAndClosing)
{
    QWidget window;
    window.resize(240, 600);
    CNavigationBar bar;
    bar.spacing = 4;
    ASSERT_TRUE(bar.Create(&window, QRect(0, 0, 240, 600)));
    GroupOwner owner;
    bar.Subscribe(&GroupOwner::On, &owner, 0);
    auto a = MakeGroup(1, true, false, 150);
    auto b = MakeGroup(2, true, true, 200);
    auto c = MakeGroup(3, false, true, 120);
    QLabel contentA("a");
    QLabel contentB("b");
    a->content = &contentA;
    b->content = &contentB;
    // The bar republishes the groups' topics: the owner answers the queries through it.
    for (auto* g : {a.get(), b.get(), c.get()}) {
        g->Subscribe(&GroupOwner::On, &owner, 0);
    }
    ASSERT_TRUE(bar.AddGroup(a));
    ASSERT_TRUE(bar.AddGroup(b));
    ASSERT_TRUE(bar.AddGroup(c));
    window.show();
    uitest::Flush();
    const int t = CNavigationGroup::kDefaultTitleHeight;
    // a folded (m + t), b the first expanded one fills, c its preferred height.
    EXPECT_EQ(a->geometry(), QRect(4, 0, 232, 2 + t));
    const int sum = (2 + t + 4) + (4 + 120);
    EXPECT_EQ(b->geometry(), QRect(4, 2 + t + 4, 232, 600 - 4 - sum));
    EXPECT_EQ(c->geometry(), QRect(4, 2 + t + 4 + 600 - sum, 232, 120));
    EXPECT_FALSE(contentA.isVisibleTo(a.get())) << "a folded group hides its content";
    EXPECT_EQ(contentB.geometry(), b->GetContentRect());
    // The buttons from the right: close, then expand.
    ASSERT_NE(b->TitleButton(2), nullptr);
    ASSERT_NE(b->TitleButton(3), nullptr);
    EXPECT_EQ(b->TitleButton(2)->geometry().right() + 1, 232 - 2 - 3);
    EXPECT_EQ(b->TitleButton(3)->geometry().right() + 1, b->TitleButton(2)->geometry().left() - 3);
    EXPECT_EQ(c->TitleButton(3), nullptr) << "a group that cannot fold has no fold button";

    // Closing b: c moves up, nothing fills any more.
    b->OnCommand(CNavigationGroup::kCloseId);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(b->GetHeight(), 0);
    EXPECT_EQ(c->geometry().top(), 2 + t + 4);
    EXPECT_NE(std::find(owner.topics.begin(), owner.topics.end(), "GMSG_CLOSED:2"), owner.topics.end());
}

TEST(NavigationBar, ExpandCollapseAndTheVeto)
{
    QWidget window;
    window.resize(240, 600);
    CNavigationBar bar;
    bar.Create(&window, QRect(0, 0, 240, 600));
    GroupOwner owner;
    auto a = MakeGroup(1, true, true, 150);
    a->Subscribe(&GroupOwner::On, &owner, 0);
    a->extraButtons = {{skin::kCaptionMinimize, "More", 77}};
    ASSERT_TRUE(bar.AddGroup(a));
    EXPECT_EQ(a->ExpandImage(), skin::kCaptionMinimize);
    EXPECT_EQ(a->CollapseImage(), skin::kCaptionMaximize);
    owner.topics.clear();
    a->Expand(true);
    EXPECT_TRUE(owner.topics.empty()) << "expanding an expanded group publishes nothing";
    owner.cancelTopic = 1;
    const QRect before = a->geometry();
    a->OnCommand(CNavigationGroup::kExpandId);
    EXPECT_TRUE(a->expanded) << "vetoed";
    EXPECT_EQ(a->geometry(), before);
    EXPECT_EQ(owner.topics, (std::vector<std::string>{"GMSG_BEFORE_COLLAPSE:1"}));
    owner.cancelTopic = 0;
    a->OnCommand(CNavigationGroup::kExpandId);
    EXPECT_FALSE(a->expanded);
    EXPECT_EQ(owner.topics.back(), "GMSG_COLLAPSED:1");
    EXPECT_EQ(a->height(), 2 + CNavigationGroup::kDefaultTitleHeight) << "the bar lays a folded group out at m + t";
    a->OnCommand(4);
    EXPECT_EQ(owner.topics.back(), "GMSG_ETCBUTTON_CLICKED:1");
    const size_t count = owner.topics.size();
    a->OnCommand(5);
    EXPECT_EQ(owner.topics.size(), count) << "an extra button beyond the records is ignored";
}

// Image slider ---------------------------------------------------------------------------------------------------------

TEST(SliderWnd, PositionsPixelsAndNotifications)
{
    QWidget parent;
    CSliderWnd slider;
    QImage thumb(20, 16, QImage::Format_ARGB32);
    thumb.fill(Qt::gray);
    QImage track(8, 6, QImage::Format_ARGB32);
    track.fill(Qt::darkGray);
    slider.Image(CSliderWnd::kThumb).SetImage(thumb);
    for (int slot : {0, 1, 2, 3, 4}) {
        slider.Image(slot).SetImage(track);
    }
    std::vector<int> notes;
    slider.SetNotifyHandler([&](int id, int code) { notes.push_back(id * 10 + code); });
    ASSERT_TRUE(slider.Create(&parent, QRect(0, 0, 220, 10), 5));
    EXPECT_EQ(slider.height(), 16) << "as high as the thumb";
    EXPECT_EQ(slider.TrackTop(), 5);
    slider.SetRange(0, 9);
    slider.SetPos(4);
    EXPECT_EQ(slider.ThumbText(), "5");
    EXPECT_EQ(slider.ThumbRect().left(), 200 * 4 / 9);
    EXPECT_EQ(notes, (std::vector<int>{51}));
    slider.SetPos(4);
    EXPECT_EQ(notes.size(), 1u) << "the same position again: no notification";
    EXPECT_EQ(slider.PosFromPoint(QPoint(5, 0)), 0u) << "left of half a thumb: the minimum";
    EXPECT_EQ(slider.PosFromPoint(QPoint(400, 0)), 9u) << "beyond the end: the maximum";
    slider.SetPos(100);
    EXPECT_EQ(slider.GetPos(), 9u);
    slider.SetRange(0, 0);
    slider.UpdateThumb(3);
    EXPECT_EQ(slider.ThumbRect().left(), 0) << "a zero maximum maps nothing";
}

// Tray icon ------------------------------------------------------------------------------------------------------------

TEST(SystemTray, NotificationsAndAnimation)
{
    CSystemTray tray;
    tray.Create(7, QIcon(), "Zem");
    std::vector<int> commands;
    QWidget target;
    tray.SetTarget(&target, [&](int command) { commands.push_back(command); });
    int loads = 0;
    tray.SetMenuLoader([&](int id) {
        ++loads;
        auto menu = std::make_unique<QMenu>();
        QMenu* sub = menu->addMenu(QString::number(id));
        sub->addAction("Open")->setData(501);
        sub->addAction("Exit")->setData(502);
        return menu;
    });
    EXPECT_EQ(tray.HandleNotification(8, CSystemTray::WM_LBUTTONDBLCLK), 0) << "another icon's notification";
    tray.SetDefaultMenuItem(501, false);
    EXPECT_EQ(tray.HandleNotification(7, CSystemTray::WM_LBUTTONDBLCLK), 1);
    EXPECT_EQ(commands, (std::vector<int>{501}));
    EXPECT_EQ(loads, 0) << "a default command needs no menu";
    tray.SetDefaultMenuItem(1, true);
    tray.HandleNotification(7, CSystemTray::WM_LBUTTONDBLCLK);
    EXPECT_EQ(commands.back(), 502) << "by position: read from the first submenu";
    EXPECT_EQ(tray.HandleNotification(7, CSystemTray::WM_RBUTTONUP), 1);
    ASSERT_NE(tray.ShownMenu(), nullptr);
    EXPECT_EQ(tray.ShownMenu()->defaultAction()->data().toInt(), 502);
    tray.ShownMenu()->hide();
    EXPECT_EQ(loads, 1);

    double now = 100.0;
    tray.SetClock([&] { return now; });
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon restore(red);
    tray.ChangeIcon(restore);
    ASSERT_TRUE(tray.StartAnimation({QIcon(), QIcon(), QIcon()}, 1000, 5));
    std::vector<int> shown;
    for (double t : {1.0, 2.0, 3.0, 4.0}) {
        now = 100.0 + t;
        tray.AnimationTick();
        shown.push_back(tray.AnimationIndex());
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));
    now = 105.4;
    tray.AnimationTick();
    EXPECT_TRUE(tray.IsAnimating()) << "5.4 s rounds to 5: not over";
    now = 105.6;
    tray.AnimationTick();
    EXPECT_FALSE(tray.IsAnimating()) << "after 5.5 s it ends";
    EXPECT_EQ(tray.CurrentIcon().cacheKey(), restore.cacheKey()) << "and puts the icon back";
    EXPECT_FALSE(tray.EndAnimation());
    tray.HideIcon();
    EXPECT_FALSE(tray.ChangeIcon(restore));
}

// Clock title bar ------------------------------------------------------------------------------------------------------

// A strip of three state pictures of the width, as a file for a button.
QString StripFile(const QTemporaryDir& dir, int width)
{
    QImage strip(3 * width, 20, QImage::Format_ARGB32);
    strip.fill(Qt::darkGray);
    const QString path = dir.filePath(QString("strip%1.png").arg(width));
    strip.save(path);
    return path;
}

TEST(ClockTitleBar, MenuRowClockAndCommands)
{
    QTemporaryDir dir;
    QWidget window;
    window.resize(900, 80);
    CClockTitleBar bar;
    QImage logo(120, 40, QImage::Format_ARGB32);
    logo.fill(Qt::darkCyan);
    logo.save(dir.filePath("logo.png"));
    ui_util::CBitmapDC logoPicture;
    ASSERT_TRUE(logoPicture.LoadFromFile(dir.filePath("logo.png")));
    bar.SetLogo(logoPicture);
    bar.menuRowHeight = 24;
    bar.mainMenuCommand = 20001;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, int>> published;
    struct Log {
        std::vector<std::string>* asked;
        std::vector<std::pair<std::string, int>>* published;
    } log{&asked, &published};
    bar.Subscribe(
        [](const PublishedMessage& m) {
            auto* l = static_cast<Log*>(m.context);
            if (m.topic == CClockTitleBar::kQueryText) {
                const std::string which = reinterpret_cast<const char*>(m.first);
                l->asked->push_back(which);
                *reinterpret_cast<std::string*>(m.second) = which == "AM" ? "오전" : "오후";
            } else {
                l->published->emplace_back(m.topic, static_cast<int>(m.first));
            }
        },
        &log, 0);
    for (const auto& [id, width] : std::vector<std::pair<int, int>>{{301, 60}, {302, 80}, {303, 60}}) {
        bar.AddMenuButton(id)->LoadStateImages(StripFile(dir, width), 7);
    }
    ASSERT_TRUE(bar.CreateFromResources(skin::kCaptionLeft, skin::kCaptionMiddle, skin::kCaptionRight, 0, 1, "Zem",
                                        nullptr, &window, 0, 0, 0, 0, skin::kCaptionClose, 4, 100, 0));
    bar.resize(900, 80);
    bar.RepositionButtons(900, 80);
    EXPECT_EQ(asked, (std::vector<std::string>{"AM", "PM"}));
    ASSERT_NE(bar.Clock(), nullptr);
    EXPECT_TRUE(bar.Clock()->IsRunning());
    EXPECT_EQ(bar.MenuButton(301)->x(), 120);
    EXPECT_EQ(bar.MenuButton(302)->x(), 186);
    EXPECT_EQ(bar.MenuButton(303)->x(), 272);
    EXPECT_EQ(bar.MenuButton(302)->y(), 80 - 24 + 2) << "centred in the row along the bottom";
    const QRect text = bar.GetCaptionRect();
    EXPECT_EQ(text, QRect(120, 0, 780, 56));
    EXPECT_EQ(bar.Clock()->geometry().center().x(), text.center().x());

    std::vector<int> forwarded;
    QObject::connect(&bar, &CTitleBar::command, [&](int id, int) { forwarded.push_back(id); });
    bar.OnBarCommand(19999, 2);
    bar.OnBarCommand(20000, 2);
    bar.OnBarCommand(302, 2);
    bar.OnBarCommand(20001, 2);
    EXPECT_EQ(forwarded, (std::vector<int>{20000, 20001})) << "19999 stays, 20000 goes on";
    EXPECT_EQ(bar.CurrentMenu(), 302);
    const std::vector<std::pair<std::string, int>> expected = {{"MSG_MENU_CLICKED", 302},
                                                               {"MSG_MAINMENU_CLICKED", 20001}};
    EXPECT_EQ(published, expected);

    QWidget other;
    CClockTitleBar plain;
    plain.clockShown = false;
    ASSERT_TRUE(plain.CreateFromResources(skin::kCaptionLeft, skin::kCaptionMiddle, skin::kCaptionRight, 0, 1, "Zem",
                                          nullptr, &other, 0, 0, 0, 0, 0, 0, 100, 0));
    EXPECT_EQ(plain.Clock(), nullptr) << "with the clock off, no clock window or timer";
}

}  // namespace
