#include "ui/windows/PopupMessageWnd.h"

#include "core/DateTime.h"
#include "core/SystemTime.h"

#include <QPainter>
#include <QTimerEvent>

#include <cstdio>

CPopupMessageWnd::CPopupMessageWnd()
{
    // A notice shows over the wall without taking the keyboard from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    labelFont.Set(0, 13, 400, 0xCCCCCC, "Tahoma", 0);
    fieldFont.Set(0, 13, 400, 0xFFFFFF, "Tahoma", 0);
}

CPopupMessageWnd::~CPopupMessageWnd()
{
    if (m_timer != 0) {
        killTimer(m_timer);
    }
}

QString CPopupMessageWnd::RegisterClass()
{
    return QString("TOVARIN_POPUPMESSAGE_%1").arg(reinterpret_cast<quintptr>(this));
}

std::string CPopupMessageWnd::FormatNow()
{
    return GetDateTimeText(GetLocalSystemTime(), true, true, GetSystemDateOrder());
}

std::string CPopupMessageWnd::CountdownText(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

std::string CPopupMessageWnd::QueryText(int id)
{
    std::string text;
    Publish(kTextQuery, reinterpret_cast<uintptr_t>(this), static_cast<uintptr_t>(id),
            reinterpret_cast<uintptr_t>(&text));
    return text;
}

int CPopupMessageWnd::QueryImage(int id)
{
    int image = 0;
    Publish(kImageQuery, reinterpret_cast<uintptr_t>(this), static_cast<uintptr_t>(id),
            reinterpret_cast<uintptr_t>(&image));
    return image;
}

QWidget* CPopupMessageWnd::Control(int id) const
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property("controlId").toInt() == id) {
            return child;
        }
    }
    return nullptr;
}

bool CPopupMessageWnd::Create(QWidget* parent, QRect& rect, uintptr_t parameter)
{
    if (!CSkinFrameWindow::Create(parent, rect, parameter)) {
        return false;
    }
    TitleBar().SetPaintCallback([this](CTitleBar* bar, QPainter& painter, int width, int) { DrawCaption(bar, painter, width); });
    m_captionText = QueryText(kCaption);
    m_captionImage.LoadFromResource(QueryImage(kCaption));

    const QString body = ColorFromRef(bodyColour).name();
    const QString labelStyle = QString("background: %1; color: %2;").arg(body, labelFont.Color().name());
    // Only the fields themselves: their scroll bars keep the style's look.
    const QString fieldColours = QString("background: %1; color: %2; border: 1px solid #505050;")
                                     .arg(ColorFromRef(bodyColour).darker(120).name(), fieldFont.Color().name());
    auto label = [&](QLabel& control, int id, const std::string& text, Qt::Alignment alignment) {
        control.setParent(this);
        control.setProperty("controlId", id);
        control.setText(QString::fromStdString(text));
        control.setAlignment(alignment | Qt::AlignVCenter);
        control.setFont(labelFont.GetFont());
        control.setStyleSheet(labelStyle);
        control.show();
    };
    label(m_message, kMessage, message, Qt::AlignLeft);
    label(m_timeLabel, kTimeLabel, QueryText(kTimeLabel) + " : ", Qt::AlignRight);
    label(m_time, kTime, FormatNow(), Qt::AlignLeft);
    label(m_firstLabel, kFirstLabel, QueryText(kFirstLabel) + " : ", Qt::AlignRight);
    label(m_secondLabel, kSecondLabel, QueryText(kSecondLabel) + " : ", Qt::AlignRight);
    m_first.setParent(this);
    m_first.setProperty("controlId", kFirstField);
    m_first.setReadOnly(true);
    m_first.setText(QString::fromStdString(firstField));
    m_first.setCursorPosition(0);
    m_second.setParent(this);
    m_second.setProperty("controlId", kSecondField);
    m_second.setReadOnly(true);
    m_second.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_second.setPlainText(QString::fromStdString(secondField));
    m_first.setStyleSheet("QLineEdit { " + fieldColours + " }");
    m_second.setStyleSheet("QPlainTextEdit { " + fieldColours + " }");
    for (QWidget* field : {static_cast<QWidget*>(&m_first), static_cast<QWidget*>(&m_second)}) {
        field->setFont(fieldFont.GetFont());
        field->setFocusPolicy(Qt::ClickFocus);
        field->show();
    }

    m_pause.Create(this, kPauseButton);
    m_pause.setFocusPolicy(Qt::NoFocus);
    m_pause.setProperty("controlId", kPauseButton);
    int imageTypes = 7;
    Publish(kImageTypesQuery, reinterpret_cast<uintptr_t>(this), kPauseButton, reinterpret_cast<uintptr_t>(&imageTypes));
    m_pause.SetBitmap(QueryImage(kPauseButton), imageTypes);
    m_pause.SizeToImage();
    std::string tip;
    Publish(kToolTipQuery, reinterpret_cast<uintptr_t>(this), kPauseButton, reinterpret_cast<uintptr_t>(&tip));
    if (!tip.empty()) {
        m_pause.SetToolTip(tip);
    }
    m_pause.EnableButton(countdownOn && secondsLeft >= 1);
    connect(&m_pause, &CIButton::command, this, [this](int, int code) { OnPauseButton(code != 0); });
    LayoutFrame();
    m_timer = startTimer(1000);
    return true;
}

void CPopupMessageWnd::LayoutFrame()
{
    CSkinFrameWindow::LayoutFrame();
    if (width() == 0 || height() == 0 || m_message.parent() != this) {
        return;
    }
    const int b = borderWidth;
    const int x0 = b + 20;
    const int y0 = b + CaptionHeight() + 10;
    const int m = width() - b - 20;
    const int t = height() - b - 30;
    m_message.setGeometry(QRect(QPoint(x0, y0), QPoint(m - 1, y0 + 19)));
    m_timeLabel.setGeometry(x0, y0 + 30, 95, 20);
    m_time.setGeometry(x0 + 100, y0 + 30, 150, 20);
    m_firstLabel.setGeometry(x0, y0 + 60, 95, 20);
    m_first.setGeometry(QRect(QPoint(x0 + 100, y0 + 60), QPoint(width() - b - 100 - 1, y0 + 79)));
    m_secondLabel.setGeometry(x0, y0 + 90, 95, 20);
    m_second.setGeometry(QRect(QPoint(x0 + 100, y0 + 90), QPoint(m - 1, height() - b - 40 - 1)));
    const QSize button = m_pause.GetImageSize();
    m_pause.setGeometry(m - button.width(), t + (30 - button.height()) / 2, button.width(), button.height());
    update();
}

void CPopupMessageWnd::paintEvent(QPaintEvent* event)
{
    CSkinFrameWindow::paintEvent(event);
    QPainter painter(this);
    const int b = borderWidth;
    painter.fillRect(QRect(b, height() - b - 30, width() - 2 * b, 30), ColorFromRef(kBand));
}

std::string CPopupMessageWnd::CaptionText() const
{
    return countdownOn && secondsLeft > 0 ? CountdownText(secondsLeft) : m_captionText;
}

void CPopupMessageWnd::DrawCaption(CTitleBar*, QPainter& painter, int width)
{
    QRect area((width - m_captionImage.Width()) / 2, 0, m_captionImage.Width(), m_captionImage.Height());
    if (!m_captionImage.IsEmpty()) {
        m_captionImage.Draw(painter, area.left(), 0);
    } else {
        area = QRect(0, 0, width, CaptionHeight());
    }
    painter.save();
    painter.setFont(labelFont.GetFont());
    painter.setPen(ColorFromRef(kCaptionText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(CaptionText()));
    painter.restore();
}

void CPopupMessageWnd::OnTimer()
{
    if (!countdownOn || secondsLeft <= 0) {
        return;
    }
    --secondsLeft;
    if (secondsLeft > 0) {
        TitleBar().InvalidateCaption();
        TitleBar().update();
    } else {
        DestroyWindow();
    }
}

void CPopupMessageWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer) {
        OnTimer();
        return;
    }
    CSkinFrameWindow::timerEvent(event);
}

void CPopupMessageWnd::OnPauseButton(bool pressed)
{
    if (pressed) {
        m_savedSeconds = secondsLeft;
        secondsLeft = -1;
    } else {
        secondsLeft = m_savedSeconds;
    }
    TitleBar().update();
}

void CPopupMessageWnd::OnDestroy()
{
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void CPopupMessageWnd::OnDestroyed()
{
    Publish(kDestroyedTopic, reinterpret_cast<uintptr_t>(this), 0);
}
