#include "ui/windows/SplashScreenEx.h"

#include "ui/windows/Monitors.h"

#include <QGuiApplication>
#include <QtMath>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>

#include <cstring>

namespace {

uint32_t ReadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t ReadLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Whether the window system blends windows: the windowless test platforms do not (a plain show and hide
// there, as without the system's animation).
bool CanBlend()
{
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

constexpr double kShadowOpacity = 0.5;

// The flash's drop shadow: a dark window of the flash's size under it, moved right and down, that takes no
// input and no focus.
class CFlashShadow : public QWidget {
public:
    explicit CFlashShadow(QWidget* flash)
        : QWidget(flash, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                             Qt::WindowTransparentForInput)
    {
        setObjectName("SplashScreenExShadow");
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(16, 16, 16)); }
};

}  // namespace

CSplashScreenEx::CSplashScreenEx()
{
    setObjectName("SplashScreenExClass");
    setAttribute(Qt::WA_DeleteOnClose);
    // The flash confirms a snapshot: it must never take the keyboard from the wall.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
}

CSplashScreenEx::~CSplashScreenEx() = default;

bool CSplashScreenEx::Create(QWidget* placementWindow)
{
    m_placement = placementWindow;
    style = kFadeIn | kFadeOut | kDropShadow | kCentre;
    displayTime = 0;
    setGeometry(0, 0, 0, 0);
    return true;
}

bool CSplashScreenEx::SetPicture(const uint8_t* pixels, size_t size, int width, int height, int bytesPerPixel)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        return false;
    }
    // BMP rows are padded to whole 4-byte words: a row of an odd width carries up to 3 bytes more.
    const size_t stride = (size_t(width) * bytesPerPixel + 3) & ~size_t(3);
    if (stride > size / size_t(height)) {
        return false;
    }
    const QImage::Format format = bytesPerPixel == 3 ? QImage::Format_BGR888 : QImage::Format_RGB32;
    const QImage rows(pixels, width, height, static_cast<qsizetype>(stride), format);
    // Rows run bottom-up.
    SetPicture(rows.mirrored(false, true));
    return true;
}

bool CSplashScreenEx::SetBmpFile(const uint8_t* file, size_t size)
{
    if (file == nullptr || size < 54 || file[0] != 'B' || file[1] != 'M') {
        return false;
    }
    const uint32_t offset = ReadLe32(file + 10);
    const int32_t width = static_cast<int32_t>(ReadLe32(file + 18));
    const int32_t height = static_cast<int32_t>(ReadLe32(file + 22));
    const uint16_t bits = ReadLe16(file + 28);
    const uint32_t compression = ReadLe32(file + 30);
    if (offset >= size || width <= 0 || height <= 0 || (bits != 24 && bits != 32) || compression != 0) {
        return false;
    }
    return SetPicture(file + offset, size - offset, width, height, bits / 8);
}

void CSplashScreenEx::SetPicture(const QImage& picture)
{
    // One picture pixel on one pixel of the monitor, as sharp as the picture is, whatever the scaling.
    const QScreen* screen = (m_placement ? CMonitor::FromWindow(m_placement) : CMonitor()).Screen();
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
    m_picture.setDevicePixelRatio(ratio);
    m_size = QSize(qCeil(m_picture.width() / ratio), qCeil(m_picture.height() / ratio));
    ComputePosition();
    update();
}

void CSplashScreenEx::ComputePosition()
{
    if ((style & kCentre) == 0) {
        return;
    }
    const QSize size = m_size;
    if (m_placement) {
        const QRect work = CMonitor::FromWindow(m_placement).GetWorkRect();
        m_position = QPoint(work.left() + (work.width() - size.width()) / 2,
                            work.top() + (work.height() - size.height()) / 2);
        return;
    }
    const QSize full = CMonitor().GetWorkRect().size();  // the primary monitor's
    m_position = QPoint((full.width() - size.width()) / 2, (full.height() - size.height()) / 2);
}

void CSplashScreenEx::ShowShadow()
{
    if ((style & kDropShadow) == 0) {
        return;
    }
    // Every flash makes its own: the second and later flashes have it as the first does.
    if (!m_shadow) {
        m_shadow = new CFlashShadow(this);
    }
    m_shadow->setGeometry(QRect(m_position + QPoint(kShadowOffset, kShadowOffset), m_size));
    // Only the strips beside and below the flash: whatever the stacking, the shadow never covers the picture.
    const QRect own(QPoint(0, 0), m_size);
    m_shadow->setMask(QRegion(own).subtracted(QRegion(own.translated(-kShadowOffset, -kShadowOffset))));
    m_shadow->setWindowOpacity(CanBlend() ? kShadowOpacity * windowOpacity() : 1.0);
    m_shadow->show();
}

void CSplashScreenEx::ShadowFollowsFade()
{
    if (m_shadow && m_fade) {
        connect(m_fade.get(), &QPropertyAnimation::valueChanged, m_shadow.data(),
                [shadow = m_shadow](const QVariant& opacity) {
                    shadow->setWindowOpacity(kShadowOpacity * opacity.toDouble());
                });
    }
}

void CSplashScreenEx::Show()
{
    setGeometry(QRect(m_position, m_size));
    if ((style & kFadeIn) != 0 && CanBlend()) {
        setWindowOpacity(0.0);
        ShowShadow();
        show();
        m_fade = std::make_unique<QPropertyAnimation>(this, "windowOpacity");
        m_fade->setDuration(kBlendMs);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        ShadowFollowsFade();
        m_fade->start();
    } else {
        ShowShadow();
        show();
    }
    raise();
    if (displayTime != 0) {
        m_timerId = startTimer(displayTime);
    }
}

void CSplashScreenEx::HideAndDestroy(int fadeMs)
{
    if (m_closing) {
        return;
    }
    m_closing = true;
    if ((style & kFadeOut) == 0 || fadeMs <= 0 || !isVisible() || !CanBlend()) {
        close();
        return;
    }
    m_fade = std::make_unique<QPropertyAnimation>(this, "windowOpacity");
    m_fade->setDuration(fadeMs);
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(0.0);
    connect(m_fade.get(), &QPropertyAnimation::finished, this, &QWidget::close);
    ShadowFollowsFade();
    m_fade->start();
}

void CSplashScreenEx::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    killTimer(m_timerId);
    m_timerId = 0;
    HideAndDestroy(1000);
}

void CSplashScreenEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}

QPointer<CSplashScreenEx> CSplashScreenEx::Flash(QWidget* placementWindow, const QImage& picture)
{
    // The flash owns itself: it is deleted when it closes.
    auto owned = std::make_unique<CSplashScreenEx>();
    owned->Create(placementWindow);
    owned->SetPicture(picture);
    owned->Show();
    QPointer<CSplashScreenEx> flash = owned.release();
    QTimer::singleShot(kShowMs, flash, [flash] {
        if (flash) {
            flash->HideAndDestroy(kBlendMs);
        }
    });
    return flash;
}
