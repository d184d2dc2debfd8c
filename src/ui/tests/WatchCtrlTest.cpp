// The time-of-day entry: stepping with carry, typed values pulled into range, Enter, geometry.
#include "ui/controls/CustomEdit.h"
#include "ui/views/WatchCtrl.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>

namespace watchtest {

std::string Shown(const CWatchCtrl& watch)
{
    return watch.Field(0)->text().toStdString() + ":" + watch.Field(1)->text().toStdString() + ":" +
           watch.Field(2)->text().toStdString();
}

void Wheel(QWidget* target, int delta)
{
    QWheelEvent event(QPointF(5, 5), QPointF(target->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace watchtest

TEST(WatchCtrlTest, WheelStepsWrapAndCarry)
{
    struct Case {
        WatchTime from;
        int field;
        int delta;
        const char* shown;
    };
    const Case cases[] = {
        {{23, 59, 59}, 2, 120, "0:0:0"},
        {{0, 0, 0}, 1, -120, "23:59:0"},
        {{0, 0, 0}, 2, -120, "23:59:59"},
        {{12, 30, 15}, 0, 120, "13:30:15"},
        {{23, 10, 0}, 0, 120, "0:10:0"},
        {{5, 59, 30}, 1, 120, "6:0:30"},
    };
    QWidget window;
    CWatchCtrl watch;
    watch.Create(&window);
    window.show();
    watch.resize(245, 277);
    for (const Case& c : cases) {
        watch.SetTime(c.from);
        watch.UpdateTimeFields();
        watchtest::Wheel(watch.Field(c.field), c.delta);
        EXPECT_EQ(watchtest::Shown(watch), c.shown) << c.shown;
        const WatchTime now = watch.GetTime();
        EXPECT_EQ(std::to_string(now.hour) + ":" + std::to_string(now.minute) + ":" + std::to_string(now.second),
                  c.shown);
    }
}

TEST(WatchCtrlTest, TypedValuesArePulledIntoRangeAndEnterConfirms)
{
    QWidget window;
    CWatchCtrl watch;
    watch.Create(&window);
    window.show();
    watch.resize(245, 277);
    CCustomEdit* minute = watch.Field(1);
    minute->clear();
    QTest::keyClicks(minute, "7");
    EXPECT_EQ(watch.GetTime().minute, 7);
    QTest::keyClicks(minute, "5");
    EXPECT_EQ(watch.GetTime().minute, 59);
    EXPECT_EQ(minute->text(), "59");

    minute->clear();
    QTest::keyClicks(minute, "07");
    EXPECT_EQ(watch.GetTime().minute, 7);
    QTest::keyClick(minute, Qt::Key_Return);
    EXPECT_EQ(minute->text(), "7");
    EXPECT_EQ(watch.GetTime().minute, 7);

    CCustomEdit* hour = watch.Field(0);
    hour->clear();
    QTest::keyClicks(hour, "30");
    EXPECT_EQ(watch.GetTime().hour, 23);
}

TEST(WatchCtrlTest, Geometry)
{
    QWidget window;
    CWatchCtrl watch;
    watch.Create(&window);
    window.show();
    watch.resize(245, 277);
    EXPECT_EQ(watch.GetClockRect(), QRect(QPoint(0, 2), QPoint(244, 244)));
    EXPECT_EQ(watch.GetCentreRect(), QRect(119, 120, 6, 6));
    const int centres[] = {61, 122, 183};
    for (int i = 0; i < 3; ++i) {
        const QRect field = watch.Field(i)->geometry();
        EXPECT_EQ(field, QRect(centres[i] - 20, 251, 40, 20)) << i;
        EXPECT_EQ(watch.Field(i)->objectName(), QString::number(8755 + i));
    }
    watch.SetMinimumRect(QRect(10, 20, 100, 300));
    EXPECT_EQ(watch.geometry(), QRect(10, 20, 245, 300));
}
