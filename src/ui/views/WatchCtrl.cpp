#include "ui/views/WatchCtrl.h"

#include "ui/controls/CustomEdit.h"

#include <QPainter>
#include <QTime>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> WatchValues(int last)
{
    std::vector<std::string> values;
    for (int v = 0; v <= last; ++v) {
        values.push_back(std::to_string(v));
    }
    return values;
}

QPointF WatchPoint(double cx, double cy, double radius, float degrees)
{
    const float radians = degrees * 3.1415927F / 180.0F;
    return QPointF(cx + radius * std::cos(radians), cy + radius * std::sin(radians));
}

}  // namespace

CWatchCtrl::CWatchCtrl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CWatchCtrl::~CWatchCtrl() = default;

bool CWatchCtrl::Create(QWidget* parent)
{
    setParent(parent);
    setObjectName(QString::number(kControlId));
    for (int i = 0; i < 3; ++i) {
        auto* field = new CCustomEdit(this);
        field->setObjectName(QString::number(kHourFieldId + i));
        field->SetLargeFont();
        field->SetDarkBorder();
        field->SetDarkBackground();
        field->SetWhiteText();
        field->CenterText();
        field->SetAllowedValues(WatchValues(i == 0 ? 23 : 59));
        // Any digits may be typed: a value out of range is pulled to its nearest end at once.
        field->SetFreeInput(true);
        field->installEventFilter(this);
        connect(field, &CCustomEdit::notified, this, [this, i](int code, const QString& text) {
            if (code == CCustomEdit::kNotifyChange) {
                OnFieldChanged(i, text);
            }
        });
        connect(field, &QLineEdit::returnPressed, this, [this, i] { ConfirmField(i); });
        m_fields[i] = field;
    }
    UpdateTimeFields();
    show();
    return true;
}

int32_t& CWatchCtrl::Value(int index)
{
    return index == 0 ? m_hour : index == 1 ? m_minute : m_second;
}

void CWatchCtrl::SetTime(const WatchTime& time)
{
    m_hour = time.hour;
    m_minute = time.minute;
    m_second = time.second;
}

int CWatchCtrl::SetCurrentTime()
{
    const QTime now = QTime::currentTime();
    SetTime({now.hour(), now.minute(), now.second()});
    return m_hour;
}

void CWatchCtrl::UpdateTimeFields()
{
    LayoutFields();
    const int32_t values[3] = {m_hour, m_minute, m_second};
    for (int i = 0; i < 3; ++i) {
        if (m_fields[i] != nullptr) {
            m_fields[i]->setText(QString::number(values[i]));
        }
    }
    update();
}

void CWatchCtrl::LayoutFields()
{
    for (int i = 0; i < 3; ++i) {
        if (m_fields[i] != nullptr) {
            m_fields[i]->setGeometry(GetFieldRect(i));
        }
    }
}

QRect CWatchCtrl::GetClockRect()
{
    m_clockRect = QRect(QPoint(0, 2), QPoint(width() - 1, height() - kFieldsBand - 1));
    return m_clockRect;
}

QRect CWatchCtrl::GetFieldsBandRect() const
{
    return QRect(0, height() - kFieldsBand, width(), kFieldsBand);
}

QRect CWatchCtrl::GetFieldRect(int index) const
{
    const int w = width();
    const int b = height();
    const int a = (index + 1) * w / 4;
    const int e = w / 12;
    const int m = (b + (b - kFieldsBand)) / 2;
    const int g = kFieldsBand / 3;
    return QRect(a - e, m - g, 2 * e, 2 * g);
}

QRect CWatchCtrl::GetCentreRect() const
{
    const int cx = width() / 2;
    const int cy = (2 + height() - kFieldsBand) / 2;
    return QRect(cx - 3, cy - 3, 6, 6);
}

void CWatchCtrl::SetMinimumRect(const QRect& rect)
{
    setGeometry(QRect(rect.topLeft(), QSize(std::max(rect.width(), kMinimumSize),
                                            std::max(rect.height(), kMinimumSize))));
}

void CWatchCtrl::StepHour(int delta)
{
    if (delta > 0) {
        m_hour = m_hour >= 23 ? 0 : m_hour + 1;
    } else {
        m_hour = m_hour <= 0 ? 23 : m_hour - 1;
    }
    UpdateTimeFields();
}

void CWatchCtrl::StepWithCarry(int32_t& value, int delta, void (CWatchCtrl::*carry)(int))
{
    // 0 to 59 around, carrying into the next larger unit at either end.
    if (delta > 0) {
        if (value >= 59) {
            value = 0;
            (this->*carry)(delta);
        } else {
            ++value;
        }
    } else if (value <= 0) {
        value = 59;
        (this->*carry)(delta);
    } else {
        --value;
    }
    UpdateTimeFields();
}

void CWatchCtrl::StepMinute(int delta)
{
    StepWithCarry(m_minute, delta, &CWatchCtrl::StepHour);
}

void CWatchCtrl::StepSecond(int delta)
{
    StepWithCarry(m_second, delta, &CWatchCtrl::StepMinute);
}

void CWatchCtrl::OnFieldChanged(int index, const QString& text)
{
    const int last = index == 0 ? 23 : 59;
    const int v = text.toInt();
    if (v < 0 || v > last) {
        Value(index) = v < 0 ? 0 : last;
        m_fields[index]->setText(QString::number(Value(index)));
    } else {
        Value(index) = v;
    }
    update();
}

void CWatchCtrl::ConfirmField(int index)
{
    CCustomEdit* field = m_fields[index];
    if (field->GetFormat() != nullptr && field->GetFormat()->IsValid(field->text().toStdString())) {
        Value(index) = field->text().toInt();
    } else {
        field->setText(QString::number(Value(index)));
    }
    update();
}

void CWatchCtrl::StartClock(int periodMs)
{
    StopClock();
    m_timer = startTimer(periodMs);
}

void CWatchCtrl::StopClock()
{
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void CWatchCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer) {
        SetCurrentTime();
        UpdateTimeFields();
    }
}

bool CWatchCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (watched == m_fields[0]) {
            StepHour(delta);
        } else if (watched == m_fields[1]) {
            StepMinute(delta);
        } else if (watched == m_fields[2]) {
            StepSecond(delta);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CWatchCtrl::resizeEvent(QResizeEvent*)
{
    LayoutFields();
    update();
}

void CWatchCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), ColorFromRef(background));
    const QRect clock = GetClockRect();
    // Integer centre and radius over the exclusive right and bottom edges.
    const int cx = (clock.left() + clock.right() + 1) / 2;
    const int cy = (clock.top() + clock.bottom() + 1) / 2;
    const int r = std::min(clock.width() / 2, clock.height() / 2);
    painter.setPen(QPen(ColorFromRef(dialOutline), 1));
    painter.setBrush(ColorFromRef(dial));
    painter.drawEllipse(QPointF(cx, cy), r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(12, 12, 12), 1));
    painter.drawEllipse(QPointF(cx, cy), r + 1, r + 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorFromRef(centre));
    painter.drawEllipse(QPointF(cx, cy), 3, 3);
    for (int k = 0; k < 60; ++k) {
        const bool hourMarkHere = k % 5 == 0;
        const float angle = static_cast<float>(6 * k - 90);
        painter.setPen(QPen(ColorFromRef(hourMarkHere ? hourMark : minuteMark), 1));
        painter.drawLine(WatchPoint(cx, cy, r, angle), WatchPoint(cx, cy, r - (hourMarkHere ? 12 : 3), angle));
    }
    struct Hand {
        float degrees;
        int length;
        int width;
        ColorRef colour;
    };
    const Hand hands[] = {
        {30.0F * m_hour + 0.5F * m_minute - 90.0F, r - 50, 2, hourHand},
        {6.0F * m_minute + 0.1F * m_second - 90.0F, r - 22, 2, minuteHand},
        {6.0F * m_second - 90.0F, r - 15, 1, secondHand},
    };
    for (const Hand& hand : hands) {
        painter.setPen(QPen(ColorFromRef(hand.colour), hand.width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(WatchPoint(cx, cy, hand.length, hand.degrees), QPointF(cx, cy));
    }
    if (m_fields[0] != nullptr) {
        QFont font("Arial");
        font.setPixelSize(m_fields[0]->font().pixelSize() > 0 ? m_fields[0]->font().pixelSize() : 15);
        painter.setFont(font);
        painter.setPen(Qt::white);
        for (int i = 0; i < 2; ++i) {
            const QRect left = m_fields[i]->geometry();
            const QRect right = m_fields[i + 1]->geometry();
            painter.drawText(QRect(QPoint(left.right() + 1, left.top()), QPoint(right.left() - 1, left.bottom())),
                             Qt::AlignCenter, ":");
        }
    }
}
