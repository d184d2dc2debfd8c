#include "ui/controls/AnimateWindow.h"

#include "ui/controls/DrawHelpers.h"
#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"
#include "ui/windows/Monitors.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

int& TickInterval()
{
    static int interval = 1000;
    return interval;
}

QStringList SplitNoticeLines(const std::string& text)
{
    return QString::fromStdString(text).split("\r\n");
}

}  // namespace

CAnimateWindow::CAnimateWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    m_timer.setParent(this);
    connect(&m_timer, &QTimer::timeout, this, &CAnimateWindow::OnTick);
}

CAnimateWindow::~CAnimateWindow()
{
    m_timer.stop();
    if (m_disabledOwner) {
        m_disabledOwner->setEnabled(true);
    }
}

ANIMATE_INFO& CAnimateWindow::DefaultAppearance()
{
    static ANIMATE_INFO appearance;
    return appearance;
}

void CAnimateWindow::SetTickInterval(int milliseconds)
{
    TickInterval() = std::max(1, milliseconds);
}

std::unique_ptr<CAnimateWindow> CAnimateWindow::ShowMessage(const std::string& text, int seconds, QWidget* owner)
{
    return Create(text, DefaultAppearance(), seconds, owner);
}

std::unique_ptr<CAnimateWindow> CAnimateWindow::Create(const std::string& text, const ANIMATE_INFO& appearance,
                                                       int seconds, QWidget* owner)
{
    auto notice = std::make_unique<CAnimateWindow>();
    notice->m_multiLine = SplitNoticeLines(text).size() > 1;
    notice->m_text = text;
    notice->m_appearance = appearance;
    if (seconds != 0) {
        notice->m_seconds = seconds;
    }
    notice->m_fadeTime = std::max(1, TickInterval() / 2);
    notice->resize(notice->MeasureSize());

    QRect reference;
    if (owner != nullptr) {
        reference = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    } else {
        const CMonitor monitor = CMonitor::FromCursor();
        reference = monitor.IsValid() ? monitor.GetScreenRect() : QRect(0, 0, 1920, 1080);
    }
    notice->move(reference.left() + (reference.width() - notice->width()) / 2,
                 reference.top() + (reference.height() - notice->height()) / 2);

    QWidget* ownerWindow = owner != nullptr ? owner->window() : nullptr;
    if (appearance.modal && ownerWindow != nullptr && ownerWindow->isEnabled()) {
        ownerWindow->setEnabled(false);
        notice->m_disabledOwner = ownerWindow;
    }
    notice->m_timer.start(TickInterval());
    if ((appearance.opacity & 0xFF) == 255) {
        notice->setWindowOpacity(0.0);
        notice->show();
        notice->activateWindow();
        notice->FadeTo(1.0, false);
    } else {
        notice->setWindowOpacity(128 / 255.0);
        notice->show();
    }
    if (!appearance.modal) {
        return notice;
    }
    // Modal: wait here, handling events, until the notice is gone. A quit of the application ends this
    // wait as it ends every event loop, and goes on to the program's own loop.
    QEventLoop loop;
    notice->m_modalLoop = &loop;
    if (!notice->IsClosed()) {
        loop.exec();
    }
    notice->m_modalLoop = nullptr;
    if (notice->m_disabledOwner) {
        notice->m_disabledOwner->setEnabled(true);
        notice->m_disabledOwner->activateWindow();
        notice->m_disabledOwner = nullptr;
    }
    return nullptr;
}

void CAnimateWindow::SetText(const std::string& text)
{
    m_text = text;
    update();
}

void CAnimateWindow::Reset()
{
    m_seconds = 5;
    m_ticks = 0;
    m_multiLine = false;
    m_fadeTime = 500;
}

void CAnimateWindow::Close()
{
    m_timer.stop();
    hide();
    m_closed = true;
    if (m_modalLoop != nullptr) {
        m_modalLoop->quit();
    }
}

QFont CAnimateWindow::NoticeFont() const
{
    CFontSpec spec;
    spec.Set(0, m_appearance.height, 700, m_appearance.textColour, m_appearance.face, 0);
    return spec.GetFont();
}

QSize CAnimateWindow::MeasureSize() const
{
    const QFontMetrics metrics(NoticeFont());
    int width = 0;
    int height = 0;
    if (m_multiLine) {
        for (const QString& line : SplitNoticeLines(m_text)) {
            width = std::max(width, metrics.horizontalAdvance(line));
            height += metrics.height();
        }
    } else {
        width = metrics.horizontalAdvance(QString::fromStdString(m_text));
        height = metrics.height();
    }
    return QSize(std::max(300, width + 30), height + 30);
}

void CAnimateWindow::FadeTo(qreal opacity, bool hideAfter)
{
    m_fade = std::make_unique<QPropertyAnimation>(this, "windowOpacity");
    m_fade->setDuration(m_fadeTime);
    m_fade->setEndValue(opacity);
    if (hideAfter) {
        connect(m_fade.get(), &QPropertyAnimation::finished, this, [this] { hide(); });
    }
    m_fade->start();
}

void CAnimateWindow::OnTick()
{
    if (m_ticks == m_seconds) {
        FadeTo(0.0, true);
    } else if (m_ticks > m_seconds) {
        Close();
    }
    ++m_ticks;
}

void CAnimateWindow::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    Close();
}

void CAnimateWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A click elsewhere takes the activation away: the notice goes.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !m_closed) {
        Close();
    }
}

void CAnimateWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = ColorFromRef(m_appearance.background);
    painter.fillRect(rect(), background);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));  // the thin border
    painter.setFont(NoticeFont());
    painter.setPen(ColorFromRef(m_appearance.textColour));
    if (m_multiLine) {
        const QStringList lines = SplitNoticeLines(m_text);
        const int n = static_cast<int>(lines.size());
        const int h = height();
        for (int i = 0; i < n; ++i) {
            const QRect band(10, i * h / n, width() - 10, (i + 1) * h / n - i * h / n);
            DrawFormattedText(painter, band, lines[i], DT_VCENTER | DT_SINGLELINE);
        }
    } else {
        DrawFormattedText(painter, rect(), QString::fromStdString(m_text), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

CAnimation::CAnimation(QWidget* parent) : QWidget(parent)
{
    m_timer.setParent(this);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frameIndex = (m_frameIndex + 1) % std::max(1, m_frameCount);
        update();
    });
}

void CAnimation::SetImages(int stillId, int stripId, int frameCount, int intervalMs)
{
    m_stillId = stillId;
    m_stripId = stripId;
    m_frameCount = std::max(1, frameCount);
    m_interval = std::max(1, intervalMs);
    update();
}

void CAnimation::StartAnimation()
{
    m_animating = true;
    m_timer.start(m_interval);
    update();
}

void CAnimation::StopAnimation()
{
    m_animating = false;
    m_timer.stop();
    update();
}

void CAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_animating) {
        ui_util::CBitmapDC(m_stripId).StripImage(m_frameIndex, m_frameCount).Draw(painter, 0, 0);
    } else {
        ui_util::CBitmapDC(m_stillId).Draw(painter, 0, 0);
    }
}

void CAnimationButton::SetToolTip(const std::string& text)
{
    setToolTip(QString::fromStdString(text));
}

void CAnimationButton::Dismiss()
{
    setGeometry(QRect(0, 0, 0, 0));
    if (IsAnimating()) {
        StopAnimation();
    }
}

void CAnimationButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Dismiss();
        Publish("ANIMATION_LBUTTON_CLICKED", 0, 0, 0);
    }
    QWidget::mousePressEvent(event);
}
