#include "ui/controls/Waiting.h"

#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"
#include "ui/controls/SkinIds.h"
#include "ui/windows/Monitors.h"
#include "ui/windows/UiThreadRunner.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>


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
    connect(&m_animation, &QTimer::timeout, this, &CWaiting::NextFrame);
    connect(&m_button, &CIButton::command, this, [this](int id, int) {
        if (id == kButtonCommand) {
            Publish("MSG_BUTTON_CLICKED", 0, 0);
        }
    });
}

CWaiting::~CWaiting()
{
    Hide();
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
    if (popup) {
        popup->Hide();
    }
}

void CWaiting::RunWithWaiting(QWidget* owner, const std::function<void()>& job, int minimumMs)
{
    std::unique_ptr<CWaiting> popup = Show(minimumMs, owner);
    RunOffUiThread([&job] {
        if (job) {
            job();
        }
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
    m_messageFont = font;
    m_message = text;
    update();
}

void CWaiting::Hide()
{
    if (!m_shown) {
        return;
    }
    const auto elapsed = std::chrono::steady_clock::now() - m_shownAt;
    const auto rest = std::chrono::milliseconds(m_minimumMs) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    if (rest.count() > 0) {
        // Wait out the minimum time with the event loop running: the animation goes on and the GUI
        // thread stays responsive.
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(rest.count()), &loop, &QEventLoop::quit);
        loop.exec();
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

void CWaiting::NextFrame()
{
    m_frameIndex = (m_frameIndex + 1) % std::max(1, m_frameCount);
    ++m_framesDrawn;
    update();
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
    if (!m_message.empty()) {
        const QRect text(0, m_framePosition.y() + strip.Height(), width(), height() - m_framePosition.y() - strip.Height());
        DrawTextWithFont(painter, text, m_messageFont, m_message, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}
