#include "ui/controls/ClockControl.h"

#include "ui/controls/DrawHelpers.h"

#include <QPainter>
#include <QTimerEvent>

#include <cstdio>
#include <ctime>

namespace {

int64_t ClockNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string ClockFormat(const char* format, int a, int b, int c = 0, int d = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

}  // namespace

CClockControl::CClockControl(QWidget* parent) : QWidget(parent), m_source(ClockNow)
{
    // Clicks go to whatever lies below the clock.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_time = m_source();
}

CClockControl::~CClockControl() = default;

void CClockControl::StartClock()
{
    m_timer.start(1000, this);
}

void CClockControl::StopClock()
{
    m_timer.stop();
}

void CClockControl::SetTime(const int64_t* time)
{
    if (time != nullptr && *time != m_time) {
        m_time = *time;
        update();
    }
}

ClockFields CClockControl::FieldsOf(int64_t time)
{
    ClockFields fields;
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        return fields;
    }
    fields.year = local.tm_year + 1900;
    fields.month = local.tm_mon + 1;
    fields.day = local.tm_mday;
    fields.hour = local.tm_hour;
    fields.minute = local.tm_min;
    fields.second = local.tm_sec;
    return fields;
}

int CClockControl::GetYear(const int64_t* time)
{
    return time ? FieldsOf(*time).year : 0;
}

int CClockControl::GetMonth(const int64_t* time)
{
    return time ? FieldsOf(*time).month : 0;
}

int CClockControl::GetDay(const int64_t* time)
{
    return time ? FieldsOf(*time).day : 0;
}

int CClockControl::GetHour(const int64_t* time)
{
    return time ? FieldsOf(*time).hour : -1;
}

int CClockControl::GetMinute(const int64_t* time)
{
    return time ? FieldsOf(*time).minute : -1;
}

int CClockControl::GetSecond(const int64_t* time)
{
    return time ? FieldsOf(*time).second : -1;
}

void CClockControl::SetDefaultStyle()
{
    m_timeFont.Set(0, 24, 700, 0xF5F5F5, "맑은 고딕", 1);
    m_dateFont.Set(0, 16, 700, 0xF5F5F5, "맑은 고딕", 1);
    SetTransparent(true);
    m_layout = 3;
    update();
}

void CClockControl::SetDefaultStyle12h()
{
    m_timeFont.Set(0, 24, 700, 0xF5F5F5, "맑은 고딕", 1);
    m_dateFont.Set(0, 16, 700, 0xF5F5F5, "맑은 고딕", 1);
    SetTransparent(true);
    m_24Hour = false;
    update();
}

void CClockControl::SetAmPmTexts(const std::string& am, const std::string& pm)
{
    m_am = am;
    m_pm = pm;
    update();
}

void CClockControl::SetTransparent(bool transparent)
{
    // Qt composes a child over its parent: without a fill of its own the clock shows what the parent
    // paints behind it, kept current as the parent changes.
    m_transparent = transparent;
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    update();
}

void CClockControl::SetMargins(int left, int top, int right, int bottom)
{
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
    update();
}

int CClockControl::ShownHour(int hour) const
{
    if (m_24Hour || hour < 0) {
        return hour;
    }
    return (hour + 11) % 12 + 1;  // 12:30 is 12:30 PM and 00:30 is 12:30 AM
}

std::vector<ClockText> CClockControl::LayoutTexts(const QRect& r, const ClockFields& t) const
{
    std::vector<ClockText> texts;
    const int w = r.width();
    const int h = r.height();
    const int hour = ShownHour(t.hour);
    const std::string& amPm = t.hour >= 12 ? m_pm : m_am;
    const int left = m_margins[0];
    const int top = m_margins[1];
    const int right = r.right() + 1 - m_margins[2];
    const int bottom = r.bottom() + 1 - m_margins[3];
    constexpr uint32_t kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    constexpr uint32_t kRightMiddle = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    switch (m_layout) {
    case 2:
        texts.push_back({ClockFormat("%04d / %02d / %02d", t.year, t.month, t.day), QRect(0, 0, w, h / 2),
                         ClockText::kDateFont, kCentred});
        texts.push_back({ClockFormat("%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, m_milliseconds),
                         QRect(0, h / 2, w, h - h / 2), ClockText::kTimeFont, kCentred});
        break;
    case 3: {
        texts.push_back({ClockFormat("%02d / %02d", t.month, t.day), QRect(0, 0, w * 30 / 100, h), ClockText::kDateFont,
                         kCentred});
        const int x = w * 30 / 100;
        const int timeRight = x + (m_24Hour ? w * 70 / 100 : w * 50 / 100);
        texts.push_back({ClockFormat("%02d : %02d", hour, t.minute), QRect(QPoint(x, -3), QPoint(timeRight - 1, h - 1)),
                         ClockText::kTimeFont, DT_CENTER});
        if (!m_24Hour) {
            texts.push_back({amPm, QRect(QPoint(timeRight, 0), QPoint(w - 1, h - 1)), ClockText::kDateFont,
                             kRightMiddle});
        }
        break;
    }
    case 4: {
        const int dateRight = m_24Hour ? left + w * 50 / 100 : left + w * 40 / 100;
        texts.push_back({ClockFormat("%04d/%02d/%02d", t.year, t.month, t.day),
                         QRect(QPoint(left, top), QPoint(dateRight - 1, bottom - 1)), ClockText::kDateFont,
                         DT_VCENTER | DT_SINGLELINE});
        int x = dateRight;
        if (!m_24Hour) {
            texts.push_back({amPm, QRect(x, top, w * 20 / 100, bottom - top), ClockText::kTimeFont, kRightMiddle});
            x += w * 20 / 100;
        }
        texts.push_back({ClockFormat("%02d:%02d:%02d.%03d", hour, t.minute, t.second, m_milliseconds),
                         QRect(QPoint(x, top), QPoint(right - 1, bottom - 1)), ClockText::kTimeFont, kRightMiddle});
        break;
    }
    case 5: {
        int x = left;
        if (!m_24Hour) {
            texts.push_back({amPm, QRect(x, top, w * 20 / 100, bottom - top), ClockText::kTimeFont, kRightMiddle});
            x += w * 20 / 100;
        }
        texts.push_back({ClockFormat("%02d:%02d:%02d", hour, t.minute, t.second),
                         QRect(QPoint(x, top), QPoint(right - 1, bottom - 1)), ClockText::kTimeFont, kRightMiddle});
        break;
    }
    default:
        texts.push_back({ClockFormat("%02d : %02d", hour, t.minute), QRect(0, 0, w * 65 / 100, h), ClockText::kTimeFont,
                         DT_VCENTER | DT_SINGLELINE});
        if (!m_24Hour) {
            texts.push_back({amPm, QRect(QPoint(w * 65 / 100, 0), QPoint(w - 1, h / 2 - 1)), ClockText::kDateFont,
                             DT_RIGHT});
        }
        texts.push_back({ClockFormat("%02d / %02d", t.month, t.day), QRect(QPoint(w * 30 / 100, h / 2), QPoint(w - 1, h - 1)),
                         ClockText::kDateFont, DT_RIGHT | DT_BOTTOM});
        break;
    }
    return texts;
}

void CClockControl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    const int64_t now = m_source();
    SetTime(&now);
    update();  // every second, changed or not
}

void CClockControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_transparent || parentWidget() == nullptr) {
        PatFillRect(painter, m_background, rect());
    }
    for (const ClockText& text : LayoutTexts(rect(), FieldsOf(m_time))) {
        CFontSpec& font = text.font == ClockText::kTimeFont ? m_timeFont : m_dateFont;
        DrawTextWithFont(painter, text.rect, font, text.text, text.format);
    }
}
