// The value and small controls: slider, splitter, calendar, clock, schedule grid, formatted edit,
// coloured controls and the colour combos. Tests drive them with mouse and keys and check what came out:
// the value, the posted notifications, where the bar went, which cells were painted.
#include "core/DateTime.h"
#include "ui/controls/Calendar.h"
#include "ui/controls/ClockControl.h"
#include "ui/controls/ColorControls.h"
#include "ui/controls/ColorPickerCombo.h"
#include "ui/controls/CustomEdit.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/ScheduleCtrl.h"
#include "ui/controls/SkinIds.h"
#include "ui/controls/Slider.h"
#include "ui/controls/Splitter.h"

#include "QtTestEnvironment.h"
#include "SpinFieldLook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <string>
#include <vector>

namespace {

void MouseAt(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
{
    uitest::SendMouse(widget, type, widget->mapToGlobal(at), buttons);
}

// --- slider ------------------------------------------------------------------------------------------------

struct SliderFixture {
    QWidget window;
    CSlider slider;

    SliderFixture()
    {
        window.resize(440, 60);
        slider.Create(0x2F2F2F, skin::kSliderStartCap, skin::kSliderEndCap, skin::kSliderTrack, skin::kSliderThumb,
                      &window, 77);
        slider.setGeometry(0, 0, 400, 20);
    }
    void Press(int x) { MouseAt(&slider, QEvent::MouseButtonPress, {x, 10}); }
    void Move(int x) { MouseAt(&slider, QEvent::MouseMove, {x, 10}); }
    void Release(int x) { MouseAt(&slider, QEvent::MouseButtonRelease, {x, 10}, Qt::NoButton); }
};

TEST(SliderTest, PressPositionTableOnA400PixelTrack)
{
    SliderFixture f;
    ASSERT_EQ(f.slider.Thumb()->width(), 20);
    f.slider.SetRange(0, 3599);
    EXPECT_DOUBLE_EQ(f.slider.PixelsPerStep(), 380.0 / 3600.0);
    struct Case {
        int x;
        int value;
    };
    for (const Case& c : {Case{10, 0}, Case{0, 0}, Case{-30, 0}, Case{11, 9}, Case{201, 1809}, Case{389, 3590},
                          Case{390, 3599}, Case{395, 3599}, Case{1000, 3599}}) {
        f.Press(c.x);
        f.Release(c.x);
        EXPECT_EQ(f.slider.GetPosition(), c.value) << "x = " << c.x;
        EXPECT_EQ(f.slider.PixelToValue(c.x), c.value) << "x = " << c.x;
    }
}

TEST(SliderTest, SetPositionPlacesTheThumbAndPostsNothing)
{
    SliderFixture f;
    QSignalSpy changing(&f.slider, &CSlider::sliderChanging);
    QSignalSpy pressed(&f.slider, &CSlider::sliderPressed);
    f.slider.SetRange(20, 90);
    EXPECT_EQ(f.slider.GetPosition(), 55);
    f.slider.SetPosition(80);
    EXPECT_EQ(f.slider.GetPosition(), 80);
    EXPECT_EQ(f.slider.ValueToPixel(80), 335);  // 380 x 60 / 70 + 10
    EXPECT_EQ(f.slider.Thumb()->x() + f.slider.Thumb()->width() / 2, 335);
    f.slider.SetPosition(95);  // outside the range
    f.slider.SetPosition(19);
    EXPECT_EQ(f.slider.GetPosition(), 80);
    uitest::Flush();
    EXPECT_EQ(changing.count(), 0);
    EXPECT_EQ(pressed.count(), 0);
}

TEST(SliderTest, PressDragReleaseNotifications)
{
    SliderFixture f;
    f.slider.SetRange(0, 100);
    QSignalSpy changing(&f.slider, &CSlider::sliderChanging);
    QSignalSpy pressed(&f.slider, &CSlider::sliderPressed);
    QSignalSpy released(&f.slider, &CSlider::sliderReleased);
    const int x30 = f.slider.ValueToPixel(30);
    f.Press(x30);
    ASSERT_EQ(f.slider.GetPosition(), 30);
    EXPECT_TRUE(f.slider.IsDragging());
    f.slider.SetPosition(70);  // the owner cannot move it while the user drags
    EXPECT_EQ(f.slider.GetPosition(), 30);
    f.Move(f.slider.ValueToPixel(40));
    f.Move(f.slider.ValueToPixel(40));  // no change: nothing posted
    f.Release(f.slider.ValueToPixel(45));
    EXPECT_EQ(pressed.count(), 0);  // not yet: posted, delivered later
    uitest::Flush();
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), 30);
    EXPECT_EQ(pressed[0][1].toInt(), 77);
    ASSERT_EQ(changing.count(), 2);
    EXPECT_EQ(changing[0][0].toInt(), 40);
    EXPECT_EQ(changing[1][0].toInt(), 45);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released[0][0].toInt(), 45);
    EXPECT_FALSE(f.slider.IsDragging());

    // A press on the value it has posts no press, but the release comes all the same.
    f.Press(f.slider.ValueToPixel(45));
    f.Release(f.slider.ValueToPixel(45));
    uitest::Flush();
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 2);
}

TEST(SliderTest, TheThumbPassesItsMouseToTheSlider)
{
    SliderFixture f;
    f.slider.SetRange(0, 100);
    f.slider.SetPosition(50);
    CThumb* thumb = f.slider.Thumb();
    QSignalSpy released(&f.slider, &CSlider::sliderReleased);
    MouseAt(thumb, QEvent::MouseButtonPress, {10, 10});
    EXPECT_TRUE(f.slider.IsDragging());
    EXPECT_EQ(thumb->GetState(), CIButton::kStatePressed);
    const int target = f.slider.ValueToPixel(80);
    MouseAt(thumb, QEvent::MouseMove, thumb->mapFromParent(QPoint(target, 10)));
    EXPECT_EQ(f.slider.GetPosition(), 80);
    MouseAt(thumb, QEvent::MouseButtonRelease, thumb->mapFromParent(QPoint(target, 10)), Qt::NoButton);
    uitest::Flush();
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(f.slider.GetPosition(), 80);
}

TEST(SliderTest, ThrottledMovesAreDroppedButTheReleaseSetsTheValue)
{
    SliderFixture f;
    f.slider.SetRange(0, 100);
    uint64_t now = 1000;
    f.slider.SetTickSource([&now] { return now; });
    f.slider.SetMoveThrottle(100);
    f.Press(f.slider.ValueToPixel(10));
    now += 150;
    f.Move(f.slider.ValueToPixel(20));
    EXPECT_EQ(f.slider.GetPosition(), 20);
    now += 50;
    f.Move(f.slider.ValueToPixel(30));
    EXPECT_EQ(f.slider.GetPosition(), 20);  // within 100 ms of the last handled move
    now += 50;
    f.Move(f.slider.ValueToPixel(35));
    EXPECT_EQ(f.slider.GetPosition(), 20);  // exactly 100 ms: still too soon
    now += 1;
    f.Move(f.slider.ValueToPixel(40));
    EXPECT_EQ(f.slider.GetPosition(), 40);
    now += 10;
    f.Release(f.slider.ValueToPixel(60));
    EXPECT_EQ(f.slider.GetPosition(), 60);
}

// A drag whose release never comes (a modal window opened under the pressed button takes it, or the button
// came up elsewhere) ends as a release where the thumb is: the owner's positions reach the bar again at
// once, not only after the next click.
TEST(SliderTest, ADragWhoseReleaseIsLostEndsAndTheBarFollowsTheOwnerAgain)
{
    SliderFixture f;
    f.window.show();
    f.slider.SetRange(0, 100);
    QSignalSpy released(&f.slider, &CSlider::sliderReleased);
    f.Press(f.slider.ValueToPixel(30));
    ASSERT_TRUE(f.slider.IsDragging());
    {
        QDialog modal(&f.window);
        modal.setModal(true);
        modal.show();
        uitest::Flush();
    }
    EXPECT_FALSE(f.slider.IsDragging());
    f.slider.SetPosition(70);
    EXPECT_EQ(f.slider.GetPosition(), 70);
    uitest::Flush();
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released[0][0].toInt(), 30);

    // A move over the thumb (which follows the mouse unpressed) that finds the button up ends the drag the
    // same way.
    f.Press(f.slider.ValueToPixel(20));
    CThumb* thumb = f.slider.Thumb();
    MouseAt(thumb, QEvent::MouseMove, {thumb->width() / 2 + 3, thumb->height() / 2}, Qt::NoButton);
    EXPECT_FALSE(f.slider.IsDragging());
    EXPECT_EQ(f.slider.GetPosition(), 20);
    f.slider.SetPosition(90);
    EXPECT_EQ(f.slider.GetPosition(), 90);
    uitest::Flush();
    EXPECT_EQ(released.count(), 2);
}

// A date-time field on a dark window, at the heights the dialogs give it: its arrows stand out plainly on
// their buttons in the light-field look.
TEST(SpinFieldLookTest, ArrowsStandOutOnADarkOwnerAtEveryHeight)
{
    QWidget owner;
    QPalette dark = owner.palette();
    dark.setColor(QPalette::Window, QColor(0x36, 0x36, 0x36));
    dark.setColor(QPalette::WindowText, QColor(0xCC, 0xCC, 0xCC));
    owner.setPalette(dark);
    owner.resize(220, 120);
    int top = 5;
    std::vector<QDateTimeEdit*> fields;
    for (const int height : {17, 20, 25}) {
        auto* field = new QDateTimeEdit(&owner);
        field->setDisplayFormat("yyyy-MM-dd  HH:mm:ss");
        field->setGeometry(5, top, 200, height);
        SetLightSpinBoxLook(*field);
        fields.push_back(field);
        top += height + 5;
    }
    owner.show();
    uitest::Flush();
    for (QDateTimeEdit* field : fields) {
        EXPECT_GE(uitest::SpinArrowContrast(*field), 100) << field->height();
    }
}

TEST(SliderTest, ARangeWithoutWidthDoesNotDivideByZero)
{
    SliderFixture f;
    f.slider.SetRange(5, 5);
    EXPECT_EQ(f.slider.GetPosition(), 5);
    EXPECT_EQ(f.slider.ValueToPixel(5), 10);
    f.Press(300);
    f.Release(300);
    EXPECT_EQ(f.slider.GetPosition(), 5);
    EXPECT_FALSE(f.slider.grab().isNull());
}

TEST(SliderTest, TheTrackLeftOfTheThumbShowsFilled)
{
    SliderFixture f;
    f.slider.SetRange(0, 100);
    f.slider.SetPosition(50);
    f.window.show();
    uitest::Flush();
    const QImage shot = f.slider.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 10), QColor(0x15, 0x85, 0xB5));  // filled part
    EXPECT_EQ(shot.pixelColor(300, 10), QColor(0x4A, 0x4A, 0x4A));  // empty part
    EXPECT_EQ(shot.pixelColor(100, 2), QColor(0x2F, 0x2F, 0x2F));   // the background above the track
    EXPECT_EQ(f.slider.toolTip(), "50");
}

// Caps lower than the track: they lie at the track's top, not centred on their own height.
TEST(SliderTest, TheCapsLieAtTheTopOfTheTrack)
{
    QTemporaryDir dir;
    const auto picture = [&](const char* name, int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    };
    const QString start = picture("start.png", 16, 6, Qt::red);
    const QString end = picture("end.png", 16, 6, Qt::blue);
    const QString track = picture("track.png", 2, 10, Qt::darkGray);
    const QString thumb = picture("thumb.png", 40, 10, Qt::green);
    QWidget window;
    window.resize(440, 60);
    CSlider slider;
    ASSERT_TRUE(slider.CreateFromFiles(0x2F2F2F, start, end, track, thumb, &window));
    slider.setGeometry(0, 0, 400, 30);
    slider.SetRange(0, 100);
    slider.SetPosition(50);  // the thumb away from the caps
    window.show();
    uitest::Flush();
    const QImage shot = slider.grab().toImage();
    // The track spans rows 10 to 19; the caps rows 10 to 15.
    EXPECT_EQ(shot.pixelColor(1, 10), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(1, 15), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(1, 16), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(397, 10), QColor(Qt::blue));
    EXPECT_NE(shot.pixelColor(397, 17), QColor(Qt::blue));
}

// --- splitter ----------------------------------------------------------------------------------------------

class Page : public QWidget, public ISplitterPage {
public:
    using QWidget::QWidget;
    bool MayResize() override { return mayResize; }
    bool mayResize = true;
};

struct Moved {
    std::vector<std::pair<int, int>> moves;
    static void Record(const PublishedMessage& m)
    {
        static_cast<Moved*>(m.context)->moves.emplace_back(static_cast<int>(static_cast<intptr_t>(m.first)),
                                                           static_cast<int>(static_cast<intptr_t>(m.second)));
    }
};

struct SplitterFixture {
    QWidget parent;
    Page first{&parent};
    Page second{&parent};
    CSplitter bar;
    Moved moved;

    explicit SplitterFixture(bool horizontal)
    {
        parent.resize(800, 400);
        bar.Create(&parent, horizontal, 6, &first, &second);
        bar.SetBarBitmap(skin::kSplitterBar);
        if (horizontal) {
            bar.setGeometry(0, 200, 800, 6);
            second.setGeometry(0, 206, 800, 194);
        } else {
            bar.setGeometry(300, 0, 6, 400);
            second.setGeometry(306, 0, 494, 400);
        }
        bar.Subscribe("test", &Moved::Record, &moved, 0, CSplitter::kPositionChanged);
    }
};

TEST(SplitterTest, VerticalBarKeepsItsMinimums)
{
    SplitterFixture f(false);
    f.bar.SetMinimums(100, 150);
    struct Case {
        int x;
        int left;
    };
    for (const Case& c : {Case{40, 100}, Case{700, 650}, Case{400, 400}, Case{100, 100}, Case{650, 650}}) {
        f.bar.MoveBar({c.x, 0});
        EXPECT_EQ(f.bar.x(), c.left) << c.x;
        EXPECT_EQ(f.bar.width(), 6);
    }
    ASSERT_EQ(f.moved.moves.size(), 5u);
    EXPECT_EQ(f.moved.moves[0], std::make_pair(300, 100));
    EXPECT_EQ(f.moved.moves[1], std::make_pair(100, 650));
}

TEST(SplitterTest, DraggingMovesTheBandWithinTheParentAndTheBarAtTheRelease)
{
    SplitterFixture f(false);
    MouseAt(&f.bar, QEvent::MouseButtonPress, {3, 100});
    ASSERT_TRUE(f.bar.IsDragging());
    EXPECT_EQ(f.bar.BandRect(), QRect(300, 0, 6, 400));
    MouseAt(&f.bar, QEvent::MouseMove, f.bar.mapFromParent(QPoint(900, 100)));
    EXPECT_EQ(f.bar.BandRect().x(), 800 - CSplitter::kEdgeGap);  // never beyond the frame gap
    EXPECT_EQ(f.bar.x(), 300);                                    // the bar itself waits
    MouseAt(&f.bar, QEvent::MouseMove, f.bar.mapFromParent(QPoint(-50, 100)));
    EXPECT_EQ(f.bar.BandRect().x(), 0);
    MouseAt(&f.bar, QEvent::MouseMove, f.bar.mapFromParent(QPoint(500, 100)));
    MouseAt(&f.bar, QEvent::MouseButtonRelease, f.bar.mapFromParent(QPoint(500, 100)), Qt::NoButton);
    EXPECT_FALSE(f.bar.IsDragging());
    EXPECT_EQ(f.bar.geometry(), QRect(500, 0, 6, 400));
    EXPECT_EQ(f.first.geometry(), QRect(0, 0, 500, 400));  // a vertical layout reaches the bar
    EXPECT_EQ(f.second.geometry(), QRect(506, 0, 294, 400));
    ASSERT_EQ(f.moved.moves.size(), 1u);
    EXPECT_EQ(f.moved.moves[0], std::make_pair(300, 500));
}

TEST(SplitterTest, HorizontalLayoutLeavesAPixelAboveTheBar)
{
    SplitterFixture f(true);
    MouseAt(&f.bar, QEvent::MouseButtonPress, {100, 3});
    MouseAt(&f.bar, QEvent::MouseMove, f.bar.mapFromParent(QPoint(100, 500)));
    EXPECT_EQ(f.bar.BandRect().y(), 400 - CSplitter::kEdgeGap);
    MouseAt(&f.bar, QEvent::MouseMove, f.bar.mapFromParent(QPoint(100, 150)));
    MouseAt(&f.bar, QEvent::MouseButtonRelease, f.bar.mapFromParent(QPoint(100, 150)), Qt::NoButton);
    EXPECT_EQ(f.bar.geometry(), QRect(0, 150, 800, 6));
    EXPECT_EQ(f.first.geometry(), QRect(0, 0, 800, 149));
    EXPECT_EQ(f.second.geometry(), QRect(0, 156, 800, 244));
}

TEST(SplitterTest, LayoutWithoutKeepBarKeepsTheSecondPanesSize)
{
    SplitterFixture f(false);
    f.bar.SetKeepBar(false);
    f.parent.resize(900, 400);  // the second pane still ends at 800
    f.bar.LayoutPanes();
    EXPECT_EQ(f.bar.x(), 400);
    EXPECT_EQ(f.second.geometry(), QRect(406, 0, 494, 400));
}

TEST(SplitterTest, APaneThatSaysNoAndAnInvisibleBarStopDragging)
{
    SplitterFixture f(false);
    EXPECT_TRUE(f.bar.CanResize());
    EXPECT_EQ(f.bar.cursor().shape(), Qt::SplitHCursor);
    f.second.mayResize = false;
    EXPECT_FALSE(f.bar.CanResize());
    MouseAt(&f.bar, QEvent::MouseButtonPress, {3, 100});
    EXPECT_FALSE(f.bar.IsDragging());
    EXPECT_EQ(f.bar.cursor().shape(), Qt::ArrowCursor);
    MouseAt(&f.bar, QEvent::MouseButtonRelease, {3, 100}, Qt::NoButton);

    f.second.mayResize = true;
    f.bar.SetBarVisible(false);
    EXPECT_FALSE(f.bar.CanResize());
    f.bar.LayoutPanes();
    EXPECT_EQ(f.bar.width(), 0);  // takes no room
    EXPECT_EQ(f.second.geometry(), QRect(300, 0, 500, 400));
}

TEST(SplitterTest, APagesSizeChangeMovesTheBar)
{
    SplitterFixture f(false);
    IMessagePublisher page;
    f.bar.WatchPage(page);
    page.Publish(CSplitter::kPageSizeChanged, 200, 260);
    EXPECT_EQ(f.bar.x(), 360);
    page.Publish("MSG_SOMETHING_ELSE", 0, 500);
    EXPECT_EQ(f.bar.x(), 360);
}

// --- calendar ----------------------------------------------------------------------------------------------

TEST(CalendarTest, MonthTables)
{
    struct Case {
        int year;
        int month;
        int firstWeekday;
        int days;
        int rows;
    };
    const Case cases[] = {
        {2015, 2, 0, 28, 4},  // 28 days from a Sunday
        {2020, 8, 6, 31, 6},  // 31 days from a Saturday
        {2021, 2, 1, 28, 5},
        {2024, 2, 4, 29, 5},
        {2023, 9, 5, 30, 5},
        {2018, 9, 6, 30, 6},
        {2021, 10, 5, 31, 6},
        {2023, 3, 3, 31, 5},
        {1901, 1, 2, 31, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(CCalendar::GetFirstWeekday(c.year, c.month), c.firstWeekday);
        EXPECT_EQ(CCalendar::GetDaysInMonth(c.year, c.month), c.days);
        EXPECT_EQ(CCalendar::GetWeekRows(c.firstWeekday, c.days), c.rows);
    }
    EXPECT_EQ(CCalendar::GetDaysInMonth(2000, 2), 29);
    EXPECT_EQ(CCalendar::GetDaysInMonth(2100, 2), 28);
    EXPECT_EQ(CCalendar::GetDaysInMonth(2020, 13), -1);
    EXPECT_EQ(CCalendar::GetDaysInMonth(1900, 1), -1);
    EXPECT_EQ(CCalendar::GetFirstWeekday(1900, 5), -1);
    EXPECT_EQ(CCalendar::GetFirstWeekday(2020, 0), -1);
    EXPECT_EQ(CCalendar::GetWeekRows(7, 30), -1);
    EXPECT_EQ(CCalendar::GetWeekRows(0, 27), -1);
}

TEST(CalendarTest, YearsUpTo1900AndImpossibleDatesAreRefused)
{
    CCalendar calendar;
    calendar.Create(QRect(0, 0, 252, 236), nullptr);
    ASSERT_TRUE(calendar.SetDate({2020, 5, 17}));
    struct Case {
        CCalendarDate date;
        bool accepted;
    };
    for (const Case& c : {Case{{1900, 12, 31}, false}, Case{{1, 1, 1}, false}, Case{{1901, 1, 1}, true},
                          Case{{2020, 0, 5}, false}, Case{{2020, 13, 5}, false}, Case{{2020, 5, 0}, false},
                          Case{{2020, 5, 32}, false}, Case{{2020, 2, 31}, true}}) {
        EXPECT_EQ(calendar.SetDate(c.date), c.accepted) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        EXPECT_EQ(CCalendar::IsInvalidDate(c.date), !c.accepted);
    }
}

TEST(CalendarTest, PreviousFromTheThirtyFirstOfMarch)
{
    for (const auto& [year, expectedDay] : {std::pair{2023, 28}, std::pair{2024, 29}}) {
        CCalendar calendar;
        calendar.Create(QRect(0, 0, 252, 236), nullptr);
        calendar.CreatePrevButton();
        calendar.CreateNextButton();
        QSignalSpy changed(&calendar, &CCalendar::monthChanged);
        calendar.SetDate({static_cast<int16_t>(year), 3, 31});
        // Through the button, as the user does it.
        QTest::mouseClick(calendar.PrevButton(), Qt::LeftButton);
        ASSERT_TRUE(uitest::WaitFor([&] { return changed.count() == 1; }));
        EXPECT_EQ(calendar.GetDate(), (CCalendarDate{static_cast<int16_t>(year), 2, static_cast<int16_t>(expectedDay)}));
        EXPECT_EQ(changed[0][0].toInt(), year);
        EXPECT_EQ(changed[0][1].toInt(), 2);
    }
}

TEST(CalendarTest, MonthButtonsWrapTheYearButStopAfter1901)
{
    CCalendar calendar;
    calendar.Create(QRect(0, 0, 252, 236), nullptr);
    QSignalSpy changed(&calendar, &CCalendar::monthChanged);
    calendar.SetDate({2020, 12, 15});
    calendar.OnCommand(CCalendar::kNextButtonId);
    EXPECT_EQ(calendar.GetDate(), (CCalendarDate{2021, 1, 15}));
    calendar.OnCommand(CCalendar::kPrevButtonId);
    EXPECT_EQ(calendar.GetDate(), (CCalendarDate{2020, 12, 15}));
    calendar.SetDate({1901, 1, 10});
    calendar.OnCommand(CCalendar::kPrevButtonId);
    EXPECT_EQ(calendar.GetDate(), (CCalendarDate{1901, 1, 10}));
    uitest::Flush();
    EXPECT_EQ(changed.count(), 2);
}

TEST(CalendarTest, ClickingADaySelectsItAndTellsTheOwner)
{
    CCalendar calendar;
    calendar.Create(QRect(0, 0, 252, 236), nullptr);
    calendar.SetDate({2020, 8, 1});  // a Saturday: 6 rows
    QSignalSpy clicked(&calendar, &CCalendar::dayClicked);
    // Day 20 is a Thursday (column 4) in the fourth row (row 3).
    const QRect area(8, 70, 236, 158);
    const QPoint day20(area.left() + 4 * (area.width() / 7) + 5, area.top() + 3 * (area.height() / 6) + 5);
    EXPECT_EQ(calendar.DayFromPoint(day20), 20);
    EXPECT_EQ(calendar.DayFromPoint({area.left() + 2, area.top() + 2}), -5);  // before the 1st
    EXPECT_EQ(calendar.DayFromPoint({2, 2}), -1);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, day20);
    EXPECT_EQ(calendar.GetDate().day, 20);
    uitest::Flush();
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 8);
    EXPECT_EQ(clicked[0][1].toInt(), 20);

    // Only marked dates can be clicked when asked.
    calendar.SetMarkedOnly(true);
    calendar.AddMarkedDate({2020, 8, 21});
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, day20);
    uitest::Flush();
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, day20 + QPoint(area.width() / 7, 0));
    uitest::Flush();
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(calendar.GetDate().day, 21);
}

// Pixels of exactly this colour inside the rectangle.
int CountColour(const QImage& image, const QRect& rect, QColor colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            count += image.pixelColor(x, y) == colour;
        }
    }
    return count;
}

TEST(CalendarTest, ASelectedSundayKeepsTheSundayColour)
{
    CCalendar calendar;
    calendar.Create(QRect(0, 0, 252, 236), nullptr);
    CalendarArea title;
    title.rect = QRect(44, 8, 164, 32);
    title.font.Set(0, 15, 700, 0xFFFFFF, "DejaVu Sans", 0x25);
    CalendarArea names;
    names.rect = QRect(8, 46, 236, 22);
    names.font.Set(0, 12, 400, 0xBBBBBB, "DejaVu Sans", 0x25);
    CalendarArea days;
    days.rect = QRect(8, 70, 236, 158);
    days.font.Set(0, 16, 700, 0xE6E6E6, "DejaVu Sans", 0x25);
    calendar.SetStyle(title, names, days, {"S", "M", "T", "W", "T", "F", "S"});
    calendar.SetColors(0x585858, 0x0000FF, 0xFF0000);  // Sunday red, Saturday blue
    calendar.SetDate({2020, 8, 2});                     // a Sunday, first column of the second row
    const QImage shot = calendar.grab().toImage();
    const QRect cell(8, 70 + 158 / 6, 236 / 7, 158 / 6);
    EXPECT_GT(CountColour(shot, cell, QColor(255, 0, 0)), 5);
    calendar.SetDate({2020, 8, 4});  // a Tuesday: the selected text colour, black
    const QImage tuesday = calendar.grab().toImage();
    const QRect tuesdayCell(8 + 2 * (236 / 7), 70 + 158 / 6, 236 / 7, 158 / 6);
    EXPECT_GT(CountColour(tuesday, tuesdayCell, QColor(0, 0, 0)), 5);
    EXPECT_EQ(CountColour(tuesday, tuesdayCell, QColor(255, 0, 0)), 0);
}

// --- clock -------------------------------------------------------------------------------------------------

ClockFields At(int hour, int minute, int second = 7)
{
    ClockFields t;
    t.year = 2024;
    t.month = 3;
    t.day = 9;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

std::vector<std::string> TextsOf(const CClockControl& clock, const ClockFields& time)
{
    std::vector<std::string> texts;
    for (const ClockText& text : clock.LayoutTexts(QRect(0, 0, 200, 40), time)) {
        texts.push_back(text.text);
    }
    return texts;
}

TEST(ClockTest, TwelveHourDisplayShowsNoonAndMidnightAsTwelve)
{
    CClockControl clock;
    clock.Set24Hour(false);
    struct Case {
        int hour;
        int shown;
    };
    for (const Case& c : {Case{0, 12}, Case{1, 1}, Case{11, 11}, Case{12, 12}, Case{13, 1}, Case{23, 11}}) {
        EXPECT_EQ(clock.ShownHour(c.hour), c.shown) << c.hour;
    }
    clock.Set24Hour(true);
    EXPECT_EQ(clock.ShownHour(0), 0);
    EXPECT_EQ(clock.ShownHour(23), 23);
}

TEST(ClockTest, TextsOfTheFiveLayouts)
{
    CClockControl clock;
    clock.SetAmPmTexts("AM", "PM");
    struct Case {
        int layout;
        bool hours24;
        ClockFields time;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {1, true, At(12, 30), {"12 : 30", "03 / 09"}},
        {1, false, At(12, 30), {"12 : 30", "PM", "03 / 09"}},
        {1, false, At(0, 30), {"12 : 30", "AM", "03 / 09"}},
        {2, false, At(13, 5), {"2024 / 03 / 09", "13:05:07.000"}},  // always 0 to 23
        {3, true, At(9, 5), {"03 / 09", "09 : 05"}},
        {3, false, At(12, 30), {"03 / 09", "12 : 30", "PM"}},
        {4, true, At(18, 45), {"2024/03/09", "18:45:07.000"}},
        {4, false, At(18, 45), {"2024/03/09", "PM", "06:45:07.000"}},
        {5, true, At(0, 1), {"00:01:07"}},
        {5, false, At(0, 1), {"AM", "12:01:07"}},
        {9, true, At(7, 8), {"07 : 08", "03 / 09"}},  // any other value: layout 1
    };
    for (const Case& c : cases) {
        clock.SetLayout(c.layout);
        clock.Set24Hour(c.hours24);
        EXPECT_EQ(TextsOf(clock, c.time), c.texts) << "layout " << c.layout << (c.hours24 ? " 24 h" : " 12 h");
    }
}

TEST(ClockTest, LayoutRectanglesFollowTheWidth)
{
    CClockControl clock;
    clock.SetLayout(3);
    clock.Set24Hour(false);
    const auto texts = clock.LayoutTexts(QRect(0, 0, 200, 40), At(12, 30));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].rect, QRect(0, 0, 60, 40));
    EXPECT_EQ(texts[0].font, ClockText::kDateFont);
    EXPECT_EQ(texts[1].rect, QRect(QPoint(60, -3), QPoint(159, 39)));
    EXPECT_EQ(texts[2].rect, QRect(QPoint(160, 0), QPoint(199, 39)));
    clock.SetLayout(4);
    clock.SetMargins(4, 2, 6, 2);
    const auto four = clock.LayoutTexts(QRect(0, 0, 200, 40), At(12, 30));
    ASSERT_EQ(four.size(), 3u);
    EXPECT_EQ(four[0].rect, QRect(QPoint(4, 2), QPoint(83, 37)));
    EXPECT_EQ(four[1].rect, QRect(84, 2, 40, 36));
    EXPECT_EQ(four[2].rect, QRect(QPoint(124, 2), QPoint(193, 37)));
}

TEST(ClockTest, TicksFromItsClockAndLetsClicksThrough)
{
    QWidget parent;
    parent.resize(300, 100);
    CClockControl clock(&parent);
    clock.setGeometry(10, 10, 200, 40);
    clock.SetDefaultStyle();
    EXPECT_EQ(clock.GetLayout(), 3);
    int64_t now = 1700000000;
    clock.SetClockSource([&now] { return now; });
    parent.show();
    clock.StartClock();
    ASSERT_TRUE(uitest::WaitFor([&] { return clock.GetTime() == now; }, 3000));
    EXPECT_EQ(CClockControl::GetYear(&now), CClockControl::FieldsOf(now).year);
    EXPECT_EQ(CClockControl::GetHour(nullptr), -1);
    EXPECT_EQ(CClockControl::GetYear(nullptr), 0);
    clock.StopClock();
    EXPECT_FALSE(clock.IsRunning());
    // Clicks on the clock reach the window below it.
    EXPECT_EQ(parent.childAt(50, 30), nullptr);
}

// --- schedule ----------------------------------------------------------------------------------------------

struct ScheduleFixture {
    CScheduleCtrl grid;
    static constexpr ColorRef kPaint = 0x00C000;

    explicit ScheduleFixture(int perHour)
    {
        grid.resize(540, 240);  // slots of 480 / (24 n) pixels, days of 30
        grid.SetSlotsPerHour(perHour);
        grid.SetPaintValue(kPaint);
    }
    std::vector<std::pair<int, int>> Painted() const
    {
        std::vector<std::pair<int, int>> cells;
        for (int d = 0; d < 7; ++d) {
            for (int s = 0; s < grid.GetSlotCount(); ++s) {
                if (grid.GetCell(d, s) == kPaint) {
                    cells.emplace_back(d, s);
                }
            }
        }
        return cells;
    }
    void Drag(QPoint from, QPoint to)
    {
        MouseAt(&grid, QEvent::MouseButtonPress, from);
        MouseAt(&grid, QEvent::MouseMove, to);
        MouseAt(&grid, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
};

TEST(ScheduleTest, AClickOnAnHourLabelPaintsThatHourOfEveryDay)
{
    ScheduleFixture f(2);
    EXPECT_EQ(f.grid.HourLeft(8), 220);
    QTest::mouseClick(&f.grid, Qt::LeftButton, {}, QPoint(225, 15));
    std::vector<std::pair<int, int>> expected;
    for (int d = 0; d < 7; ++d) {
        expected.emplace_back(d, 16);
        expected.emplace_back(d, 17);
    }
    EXPECT_EQ(f.Painted(), expected);
}

TEST(ScheduleTest, CornerPaintsTheWeekAndALabelItsDay)
{
    ScheduleFixture f(2);
    QTest::mouseClick(&f.grid, Qt::LeftButton, {}, QPoint(30, 100));  // day 2's label (y 90 to 120)
    const auto day = f.Painted();
    ASSERT_EQ(day.size(), 48u);
    EXPECT_EQ(day.front(), std::make_pair(2, 0));
    EXPECT_EQ(day.back(), std::make_pair(2, 47));
    QTest::mouseClick(&f.grid, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(f.Painted().size(), 7u * 48u);
}

TEST(ScheduleTest, ADragPaintsTheRectangleInEitherDirection)
{
    for (bool backwards : {false, true}) {
        ScheduleFixture f(2);
        const QPoint a(95, 65);   // day 1, slot 3
        const QPoint b(132, 125); // day 3, slot 7
        backwards ? f.Drag(b, a) : f.Drag(a, b);
        std::vector<std::pair<int, int>> expected;
        for (int d = 1; d <= 3; ++d) {
            for (int s = 3; s <= 7; ++s) {
                expected.emplace_back(d, s);
            }
        }
        EXPECT_EQ(f.Painted(), expected) << backwards;
        EXPECT_FALSE(f.grid.IsDragging());
    }
}

TEST(ScheduleTest, ADragReleasedOutsidePaintsNothing)
{
    ScheduleFixture f(1);
    f.Drag({100, 60}, {700, 100});
    EXPECT_TRUE(f.Painted().empty());
    f.Drag({100, 60}, {100, 300});
    EXPECT_TRUE(f.Painted().empty());
    f.grid.FillBetween({100, 60}, {30, 100});  // the label column lies outside the grid's slots
    EXPECT_TRUE(f.Painted().empty());
}

TEST(ScheduleTest, WithFourSlotsTheOddLinesStartBelowTheHeader)
{
    ScheduleFixture f(4);
    f.grid.SetColors(0x202020, 0xFFFFFF);
    const QImage shot = f.grid.grab().toImage();
    EXPECT_EQ(f.grid.SlotLeft(1), 65);
    EXPECT_EQ(shot.pixelColor(70, 3), QColor(Qt::white));       // slot 2 crosses the header
    EXPECT_EQ(shot.pixelColor(65, 3), QColor(0x20, 0x20, 0x20)); // slot 1 does not
    EXPECT_EQ(shot.pixelColor(65, 45), QColor(Qt::white));      // but runs through the grid
}

TEST(ScheduleTest, ResizingRescalesTheCells)
{
    ScheduleFixture f(1);
    f.grid.SetCell(3, 10, ScheduleFixture::kPaint);
    f.grid.resize(300, 170);  // slots of 10, days of 20
    EXPECT_EQ(f.grid.SlotFromPoint({165, 0}), 10);
    EXPECT_EQ(f.grid.DayFromPoint({0, 95}), 3);
    const QImage shot = f.grid.grab().toImage();
    EXPECT_EQ(shot.pixelColor(165, 95), ColorFromRef(ScheduleFixture::kPaint));
}

// --- formatted edit ----------------------------------------------------------------------------------------

std::vector<std::string> Numbers(int first, int last)
{
    std::vector<std::string> values;
    for (int i = first; i <= last; ++i) {
        values.push_back(std::to_string(i));
    }
    return values;
}

TEST(CustomEditTest, TypingIsHeldToTheAllowedValues)
{
    CCustomEdit edit;
    edit.SetAllowedValues(Numbers(0, 23));
    EXPECT_FALSE(edit.IsFreeInput());
    struct Case {
        const char* typed;
        const char* text;
    };
    for (const Case& c : {Case{"7", "7"}, Case{"a", ""}, Case{"-", ""}, Case{"99", "9"}, Case{"15", "15"},
                          Case{"23", "23"}, Case{"24", "2"}, Case{"1x9", "19"}, Case{"123", "12"}}) {
        edit.clear();
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.GetText(), c.text) << "typed " << c.typed;
    }
    EXPECT_TRUE(edit.IsCharAllowed("7"));
    EXPECT_FALSE(edit.IsCharAllowed("a"));
    EXPECT_TRUE(edit.IsCharAllowed("\b"));
}

TEST(CustomEditTest, PastedTextThatWouldBreakTheValuesIsRefused)
{
    CCustomEdit edit;
    edit.SetAllowedValues(Numbers(0, 23));
    QApplication::clipboard()->setText("45");
    edit.paste();
    EXPECT_EQ(edit.GetText(), "");
    QApplication::clipboard()->setText("12");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.GetText(), "12");
    QApplication::clipboard()->setText("9");
    edit.paste();  // would make 129
    EXPECT_EQ(edit.GetText(), "12");
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.GetText(), "");
}

TEST(CustomEditTest, DeletingAlwaysWorks)
{
    CCustomEdit edit;
    std::vector<std::string> values;
    for (int i = 0; i < 60; ++i) {
        char text[3];
        std::snprintf(text, sizeof text, "%02d", i);
        values.push_back(text);
    }
    edit.SetAllowedValues(values);
    QTest::keyClicks(&edit, "59");
    ASSERT_EQ(edit.GetText(), "59");
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);  // leaves "9", which begins no value
    EXPECT_EQ(edit.GetText(), "9");
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.GetText(), "");
}

TEST(CustomEditTest, FreeInputTakesEverythingAndChangesAreReported)
{
    CCustomEdit edit;
    QSignalSpy notified(&edit, &CCustomEdit::notified);
    EXPECT_TRUE(edit.IsFreeInput());
    QTest::keyClicks(&edit, "a-9");
    EXPECT_EQ(edit.GetText(), "a-9");
    ASSERT_EQ(notified.count(), 6);  // 1 and 2 for each change
    EXPECT_EQ(notified[4][0].toInt(), CCustomEdit::kNotifyUpdate);
    EXPECT_EQ(notified[5][0].toInt(), CCustomEdit::kNotifyChange);
    EXPECT_EQ(notified[5][1].toString(), "a-9");
    EXPECT_EQ(edit.GetFirstValue(), "");
    edit.SetAllowedValues({});
    EXPECT_EQ(edit.GetFirstValue(), "");
    EXPECT_EQ(edit.GetLastValue(), "");
    edit.SetAllowedValues(Numbers(0, 59));
    EXPECT_EQ(edit.GetFirstValue(), "0");
    EXPECT_EQ(edit.GetLastValue(), "59");
}

TEST(CustomEditTest, FormatsAndTheirValues)
{
    CBaseFormat format(Numbers(0, 3));
    EXPECT_TRUE(format.IsValid("3"));
    EXPECT_FALSE(format.IsValid("4"));
    EXPECT_FALSE(format.IsValid(""));  // only when "" is a value
    EXPECT_TRUE(format.IsValid("\n"));
    EXPECT_TRUE(format.IsValid("\r"));
    format.SetValues({"", "A"});
    EXPECT_TRUE(format.IsValid(""));
    EXPECT_FALSE(format.IsValid("a"));  // case counts
    EXPECT_TRUE(CHexFormat().IsValid("f"));
    EXPECT_FALSE(CHexFormat().IsValid("g"));
    EXPECT_FALSE(COctalFormat().IsValid("8"));
    EXPECT_TRUE(CBinaryFormat().IsValid("1"));
    EXPECT_FALSE(CBinaryFormat().IsValid("2"));
    EXPECT_EQ(CDecimalFormat().GetValues().size(), 10u);
}

TEST(CustomEditTest, LookOfTheWatchFields)
{
    CCustomEdit edit;
    edit.resize(40, 24);
    EXPECT_EQ(edit.GetBorderColor(), 0x0000FFu);
    edit.SetDarkBackground();
    edit.SetWhiteText();
    edit.SetDarkBorder();
    edit.CenterText();
    edit.SetLargeFont();
    EXPECT_EQ(edit.font().pixelSize(), 15);
    EXPECT_TRUE(edit.alignment() & Qt::AlignHCenter);
    const QImage shot = edit.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(0x0C, 0x0C, 0x0C));
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(0x42, 0x42, 0x42));
}

// --- coloured controls -------------------------------------------------------------------------------------

TEST(ColorControlsTest, AStaticWithoutColoursIsBlackOnButtonFace)
{
    QWidget parent;
    CColorStatic label(&parent);
    label.setText("Recording");
    label.setGeometry(0, 0, 120, 24);
    EXPECT_EQ(label.GetTextColor(), 0u);
    const QColor face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(label.grab().toImage().pixelColor(118, 2), face);
    label.SetBkColor(0x262626);
    label.SetTextColor(0xFFFFFF);
    EXPECT_EQ(label.grab().toImage().pixelColor(118, 2), QColor(0x26, 0x26, 0x26));
    label.SetToolTipText("Recording of the camera");
    EXPECT_TRUE(label.toolTip().isEmpty());  // not active yet
    label.ActivateToolTip(true);
    EXPECT_EQ(label.toolTip(), "Recording of the camera");
}

TEST(ColorControlsTest, APushButtonTakesItsColoursAndClicks)
{
    QWidget parent;
    CColorButtonT<QPushButton> push(&parent);
    push.setText("Apply");
    push.setGeometry(0, 0, 100, 24);
    push.SetColor(0x0000FF);
    push.SetTextColor(0xFFFFFF);
    EXPECT_EQ(push.GetColor(), 0x0000FFu);
    EXPECT_EQ(push.GetTextColor(), 0xFFFFFFu);
    int clicks = 0;
    QObject::connect(&push, &QPushButton::clicked, [&clicks] { ++clicks; });
    parent.show();
    QTest::mouseClick(&push, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(push.isChecked());
    const QImage face = push.grab().toImage();
    const QColor shown = face.pixelColor(6, face.height() / 2);  // the face, shaded by the style: red (0x0000FF)
    EXPECT_GT(shown.red(), 200);
    EXPECT_LT(shown.green(), 140);
    EXPECT_LT(shown.blue(), 140);
}

TEST(ColorControlsTest, FittingAControlToItsText)
{
    QWidget parent;
    CColorButton box(&parent);
    box.setText("Record audio");
    box.setGeometry(10, 20, 300, 18);
    const int text = QFontMetrics(box.font()).size(0, "Record audio").width();
    FitButtonWidthToText(&box);
    EXPECT_EQ(box.geometry(), QRect(10, 20, text + 22, 18));

    const QFont before = box.font();
    QFont bigger = before;
    bigger.setPixelSize(20);
    box.setGeometry(10, 20, 300, 18);
    SetWindowFontAndText(&box, bigger, false);  // only the font
    EXPECT_EQ(box.geometry(), QRect(10, 20, 300, 18));
    EXPECT_EQ(box.font().pixelSize(), 20);
    SetWindowFontAndText(&box, bigger, true);
    EXPECT_EQ(box.geometry(), QRect(10, 20, QFontMetrics(bigger).size(0, "Record audio").width() + 22, 18));

    QLabel right(&parent);
    right.setText("Total");
    right.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right.setGeometry(100, 5, 200, 18);
    SetWindowFontAndText(&right, bigger, true);
    const int width = QFontMetrics(bigger).size(0, "Total").width();
    EXPECT_EQ(right.geometry(), QRect(300 - width, 5, width, 18));  // the right edge stays
}

TEST(ColorControlsTest, BorderEditFrameAndFill)
{
    CBorderEdit edit;
    edit.resize(120, 24);
    edit.SetBorderColor(0xB58515);
    QImage shot = edit.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(0x15, 0x85, 0xB5));
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::white));
    edit.setEnabled(false);
    shot = edit.grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(edit.Edit()->geometry(), QRect(3, 2, 114, 20));
}

// --- colour combos -----------------------------------------------------------------------------------------

TEST(ColorPickerTest, SwatchesTextOnlyNamesAndDisabledItems)
{
    CColorPickerComboBox combo;
    combo.resize(160, 22);
    combo.AddTextOnlyName("All colours");
    EXPECT_EQ(combo.AddColor("All colours", 0), 0);
    EXPECT_EQ(combo.AddColor("Red", 0x0000FF), 1);
    EXPECT_EQ(combo.AddColor("", 0x00FF00), 2);
    EXPECT_EQ(combo.AddColor("Blue", 0xFF0000), 3);
    combo.SetItemEnabled(3, false);
    EXPECT_EQ(combo.GetItemColor(1), 0x0000FFu);

    const QRect item(0, 0, 160, 18);
    auto swatchPixel = [&](int index, bool selected) {
        QImage image(160, 18, QImage::Format_RGB32);
        QPainter painter(&image);
        combo.DrawItem(painter, item, index, selected, false);
        painter.end();
        return image.pixelColor(10, 9);  // inside the swatch (x 2 to 39)
    };
    const QColor window = combo.palette().color(QPalette::Base);
    EXPECT_EQ(swatchPixel(1, false), QColor(255, 0, 0));
    EXPECT_EQ(swatchPixel(0, false), window);  // text-only name: no swatch
    EXPECT_EQ(swatchPixel(2, false), window);  // empty name: neither
    EXPECT_EQ(swatchPixel(3, false), combo.palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(swatchPixel(-1, true), combo.palette().color(QPalette::Highlight));
}

TEST(ColorPickerTest, FirstShowSelectsTheFirstItemUnlessTheSelectionIsKept)
{
    for (bool keep : {false, true}) {
        CColorPickerComboBox combo;
        combo.AddColor("Red", 0x0000FF);
        combo.AddColor("Green", 0x00FF00);
        combo.setCurrentIndex(1);
        if (keep) {
            combo.SetKeepSelection();
        }
        combo.show();
        EXPECT_EQ(combo.currentIndex(), keep ? 1 : 0);
    }
}

TEST(ComboExTest, DropHeightAndOpeningAndClosing)
{
    QWidget window;
    window.resize(400, 300);
    CComboEx combo;
    combo.Create(QRect(20, 20, 150, 24), &window, 55);
    for (int i = 0; i < 3; ++i) {
        combo.AddItem("Item " + std::to_string(i));
    }
    EXPECT_EQ(combo.GetDropHeight(), 55);  // 3 x 18 + 1
    for (int i = 3; i < 12; ++i) {
        combo.AddItem("Item " + std::to_string(i));
    }
    EXPECT_EQ(combo.GetDropHeight(), 150);  // held to the maximum
    window.show();
    uitest::Flush();

    QTest::mouseClick(combo.Button(), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitFor([&] { return combo.IsOpen(); }));
    EXPECT_EQ(combo.geometry(), QRect(20, 20, 150, 174));
    EXPECT_TRUE(combo.List()->isVisible());

    // A press outside closes it.
    uitest::SendMouse(&window, QEvent::MouseButtonPress, window.mapToGlobal(QPoint(350, 250)), Qt::LeftButton);
    EXPECT_FALSE(combo.IsOpen());
    EXPECT_EQ(combo.geometry(), QRect(20, 20, 150, 24));

    // Choosing an item shows it on the button and tells the owner.
    QSignalSpy notified(&combo, &CComboEx::notified);
    combo.OpenList();
    emit combo.List()->notified(1, 4);
    EXPECT_FALSE(combo.IsOpen());
    EXPECT_EQ(combo.Button()->GetCaption(), "Item 4");
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified[0][0].toInt(), CComboEx::kNotifyChosen);
    EXPECT_EQ(notified[0][1].toInt(), 4);

    // The button closes an open list; with notify-only it asks the owner.
    combo.OpenList();
    QTest::mouseClick(combo.Button(), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitFor([&] { return !combo.IsOpen(); }));
    combo.SetNotifyOnly(true);
    QTest::mouseClick(combo.Button(), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitFor([&] { return notified.count() == 2; }));
    EXPECT_EQ(notified[1][0].toInt(), CComboEx::kNotifyButton);
    EXPECT_FALSE(combo.IsOpen());
}

}  // namespace
