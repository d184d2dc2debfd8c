#include "ui/windows/CountdownCloser.h"

#include "ui/controls/ImageButton.h"

#include <QAbstractButton>
#include <QLabel>

#include <chrono>

CCountdownCloser::CCountdownCloser()
{
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_now = [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    };
}

CCountdownCloser::~CCountdownCloser() = default;

void CCountdownCloser::SetWindows(QWidget* window, QWidget* countdownWindow)
{
    m_window = window;
    m_countdown = countdownWindow;
    m_text = countdownWindow != nullptr ? TextOf(countdownWindow) : QString();
}

QString CCountdownCloser::TextOf(const QWidget* window)
{
    if (const auto* button = qobject_cast<const CIButton*>(window)) {
        return QString::fromStdString(button->GetCaption());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(window)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(window)) {
        return label->text();
    }
    return window != nullptr ? window->windowTitle() : QString();
}

void CCountdownCloser::SetTextOf(QWidget* window, const QString& text)
{
    if (auto* button = qobject_cast<CIButton*>(window)) {
        button->SetText(text.toStdString());
    } else if (auto* plain = qobject_cast<QAbstractButton*>(window)) {
        plain->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(window)) {
        label->setText(text);
    } else if (window != nullptr) {
        window->setWindowTitle(text);
    }
}

void CCountdownCloser::Start()
{
    m_timedOut = false;
    m_start = m_now();
    if (m_limit > 0) {
        m_counting = true;
        m_timer.start();
    }
}

void CCountdownCloser::Tick()
{
    if (!m_counting) {
        return;
    }
    const int64_t elapsed = m_now() - m_start;
    if (elapsed < m_limit) {
        if (m_countdown) {
            QString text = m_text;
            while (!text.isEmpty() && text.back().isSpace()) {
                text.chop(1);
            }
            SetTextOf(m_countdown, QString("%1 (%2)").arg(text).arg(m_limit - elapsed));
        }
        return;
    }
    // The timer runs on until Stop; its later ticks do nothing.
    m_counting = false;
    CloseNow();
}

void CCountdownCloser::CloseNow()
{
    if (m_window) {
        m_window->close();
    }
    m_timedOut = true;
}

void CCountdownCloser::Stop(int& result)
{
    m_timer.stop();
    m_counting = false;
    if (m_timedOut) {
        result = m_defaultResult;
    }
}
