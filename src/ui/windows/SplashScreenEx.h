#pragma once
// The snapshot flash: a borderless, shadowed tool window that shows one picture, pixel for pixel, centred on
// the work area of the monitor of a display window (a larger picture reaches past it), fading in and out. It never takes the focus from the window the operator
// works in, and deletes itself when it is closed.
//
// Flash() is the whole confirmation of a snapshot: shown at once, kept for half a second without
// blocking the user-interface thread, then faded out and gone.

#include <QImage>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

class CSplashScreenEx : public QWidget {
public:
    // Style flags.
    static constexpr uint32_t kFadeIn = 1;
    static constexpr uint32_t kFadeOut = 2;
    static constexpr uint32_t kDropShadow = 4;
    static constexpr uint32_t kCentre = 8;
    static constexpr int kBlendMs = 200;
    static constexpr int kShowMs = 500;

    CSplashScreenEx();
    ~CSplashScreenEx() override;

    // Remembers the placement window (whose monitor decides the position), sets all four style flags and
    // a display time of 0 (the caller ends the flash).
    bool Create(QWidget* placementWindow);
    // Bottom-up pixel rows of a BMP picture (each row padded to 4 bytes), 3 or 4 bytes per pixel (blue
    // first); false when the size or the format does not fit, the previous picture kept.
    bool SetPicture(const uint8_t* pixels, size_t size, int width, int height, int bytesPerPixel);
    // A whole BMP file (uncompressed, 24 or 32 bits); false when it is not one.
    bool SetBmpFile(const uint8_t* file, size_t size);
    void SetPicture(const QImage& picture);
    // Moves the window to its position without activating it and shows it (fading in when asked);
    // with a display time, hides it after that time.
    void Show();
    // Hides it (fading out over the time when asked and possible) and deletes it afterwards.
    void HideAndDestroy(int fadeMs);

    // Shows the picture for half a second on the monitor of the placement window, then fades it out; the
    // flash deletes itself. Returns the flash (null once it is gone).
    static QPointer<CSplashScreenEx> Flash(QWidget* placementWindow, const QImage& picture);

    const QImage& Picture() const { return m_picture; }
    // The drop shadow (with the drop-shadow flag, while shown): a dark window under the flash, moved right and
    // down by kShadowOffset.
    QWidget* Shadow() const { return m_shadow; }
    static constexpr int kShadowOffset = 5;
    QPoint Position() const { return m_position; }
    // The window's size: the picture's pixels as pixels of the monitor.
    QSize ShownSize() const { return m_size; }

    uint32_t style = 0;
    int displayTime = 2000;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ComputePosition();
    void ShowShadow();
    void ShadowFollowsFade();

    QPointer<QWidget> m_placement;
    QImage m_picture;
    QPoint m_position;
    QSize m_size;
    int m_timerId = 0;
    std::unique_ptr<QPropertyAnimation> m_fade;
    QPointer<QWidget> m_shadow;
    bool m_closing = false;
};
