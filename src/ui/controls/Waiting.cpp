#include "ui/controls/Waiting.h"

#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"
#include "ui/controls/SkinIds.h"
#include "ui/windows/Monitors.h"
#include "ui/windows/UiThreadRunner.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <thread>


namespace {

struct WaitingDefaults {
    int background = skin::kWaitingFace;
    int strip = skin::kWaitingFrames;
    int frames = 12;
    QPoint position{120, 16};
    int interval = 50;
};

WaitingDefaults& Defaults()
{
    static WaitingDefaults defaults;
    return defaults;
}

}  // namespace

CWaiting::CWaiting()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_animation.setParent(this);
    connect(&m_animation, &QTimer::timeout, this, [this] { update(NextFrame()); });
    m_hideTimer.setParent(this);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        FinishHide();
        if (m_deleteWhenHidden) {
            deleteLater();
        }
    });
    connect(&m_button, &CIButton::command, this, [this](int id, int) {
        if (id == kButtonCommand) {
            Publish("MSG_BUTTON_CLICKED", 0, 0);
        }
    });
}

CWaiting::~CWaiting()
{
    // Gone now: what remains of the minimum time is not waited for.
    FinishHide();
    m_button.setParent(nullptr);
}

void CWaiting::SetDefaults(const QPoint& framePosition)
{
    Defaults() = WaitingDefaults{};
    Defaults().position = framePosition;
}

std::unique_ptr<CWaiting> CWaiting::Show(int minimumMs, QWidget* owner)
{
    auto popup = std::make_unique<CWaiting>();
    const WaitingDefaults& d = Defaults();
    popup->Create(owner, d.background, d.strip, d.frames, d.position, d.interval, minimumMs);
    return popup;
}

void CWaiting::Close(std::unique_ptr<CWaiting> popup)
{
    if (!popup) {
        return;
    }
    popup->Hide();
    if (popup->IsShown()) {
        // Up for the rest of its minimum time: it deletes itself once hidden.
        popup->m_deleteWhenHidden = true;
        (void)popup.release();
    }
}

void CWaiting::RunWithWaiting(QWidget* owner, const std::function<void()>& job, int minimumMs)
{
    std::unique_ptr<CWaiting> popup = Show(minimumMs, owner);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(minimumMs);
    RunOffUiThread([&job, until] {
        if (job) {
            job();
        }
        // The rest of the minimum time is waited here, while the popup animates, not in Hide.
        std::this_thread::sleep_until(until);
    });
    Close(std::move(popup));
}

bool CWaiting::Create(QWidget* owner, int backgroundId, int stripId, int frameCount, const QPoint& framePosition,
                      int intervalMs, int minimumMs)
{
    m_owner = owner != nullptr ? owner : QApplication::activeWindow();
    if (m_owner && m_owner->isEnabled()) {
        m_owner->setEnabled(false);
        m_ownerDisabled = true;
    }
    m_frameCount = std::max(1, frameCount);
    m_backgroundId = backgroundId;
    m_stripId = stripId;
    m_framePosition = framePosition;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitCursor = true;
    m_frameIndex = 0;
    m_framesDrawn = 0;
    Place();
    show();
    m_minimumMs = minimumMs;
    m_shownAt = std::chrono::steady_clock::now();
    m_shown = true;
    m_animation.start(std::max(1, intervalMs));
    return true;
}

void CWaiting::SetMessage(const std::string& text, const CFontSpec& font)
{
    // Shown with the next frame.
    m_messageFont = font;
    m_message = text;
}

void CWaiting::Hide()
{
    if (!m_shown || m_hideTimer.isActive()) {
        return;
    }
    const auto elapsed = std::chrono::steady_clock::now() - m_shownAt;
    const auto rest = std::chrono::milliseconds(m_minimumMs) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    if (rest.count() > 0) {
        // The popup stays up, animating, for the rest of its minimum time, and the caller goes on at once: no
        // event loop of its own runs here, and the user-interface thread does not stand still.
        m_hideTimer.start(static_cast<int>(rest.count()));
        return;
    }
    FinishHide();
}

void CWaiting::FinishHide()
{
    m_hideTimer.stop();
    if (!m_shown) {
        return;
    }
    m_animation.stop();
    if (m_waitCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    if (m_ownerDisabled && m_owner) {
        m_owner->setEnabled(true);
    }
    m_ownerDisabled = false;
    hide();
    m_shown = false;
    Reset();
}

void CWaiting::Reset()
{
    m_backgroundId = 0;
    m_frameCount = 0;
    m_frameIndex = 0;
    m_owner = nullptr;
    m_minimumMs = kDefaultMinimumMs;
    m_framePosition = QPoint(0, 0);
}

QRegion CWaiting::NextFrame()
{
    m_frameIndex = (m_frameIndex + 1) % std::max(1, m_frameCount);
    ++m_framesDrawn;
    const ui_util::CBitmapDC strip(m_stripId);
    QRegion region(QRect(m_framePosition, QSize(strip.Width() / std::max(1, m_frameCount), strip.Height())));
    if (!m_message.empty()) {
        region += MessageRect();
        m_drawMessage = true;
    }
    return region;
}

QRect CWaiting::MessageRect() const
{
    const int top = m_framePosition.y() + ui_util::CBitmapDC(m_stripId).Height();
    return QRect(0, top, width(), height() - top);
}

void CWaiting::Place()
{
    const CMyBitmap face(m_backgroundId);
    const QSize size = face.Size();
    QRect reference;
    if (m_owner && m_owner->width() > 0 && m_owner->height() > 0) {
        reference = QRect(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size());
    } else {
        const CMonitor monitor = m_owner ? CMonitor::FromWindow(m_owner) : CMonitor();
        reference = monitor.IsValid() ? monitor.GetWorkRect() : QRect(0, 0, 1920, 1080);
    }
    setGeometry(QRect(reference.left() + (reference.width() - size.width()) / 2,
                      reference.top() + (reference.height() - size.height()) / 2, size.width(), size.height()));
}

void CWaiting::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_button.parentWidget() == this) {
        const QSize button = m_button.GetImageSize();
        m_button.setGeometry(QRect(QPoint((width() - button.width()) / 2, height() - button.height() - 5), button));
    }
}

void CWaiting::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x26, 0x26, 0x26));
    ui_util::CBitmapDC(m_backgroundId).Draw(painter, 0, 0);
    const ui_util::CBitmapDC strip(m_stripId);
    strip.StripImage(m_frameIndex, m_frameCount).Draw(painter, m_framePosition.x(), m_framePosition.y());
    // The message goes with the frame after SetMessage, once: a later paint of its place shows the face.
    if (m_drawMessage && !m_message.empty()) {
        DrawTextWithFont(painter, MessageRect(), m_messageFont, m_message, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        m_message.clear();
    }
    m_drawMessage = false;
}
