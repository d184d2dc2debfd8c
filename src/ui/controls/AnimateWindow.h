#pragma once
// Transient notices and frame animations.
//
// CAnimateWindow: a popup with a thin border and a text in large bold letters that fades in over its
// owner (or in the middle of the screen under the mouse), stays a few seconds, fades out and hides
// itself; a click on it or a click elsewhere dismisses it at once. A modal notice keeps its owner's
// window disabled and returns from Create only when it is gone.
// CAnimation: frames of a strip shown one after another in a child window; CAnimationButton: an
// animation that also acts as a button and publishes "ANIMATION_LBUTTON_CLICKED".

#include "core/MessagePublisher.h"

#include <QEventLoop>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How a notice looks.
struct ANIMATE_INFO {
    uint32_t background = 0x000000;
    uint32_t textColour = 0xFFFFFF;
    std::string face = "Tahoma";
    int height = 27;
    int opacity = 255;  // low byte 255: fade in; anything else: shown at once at half opacity
    bool modal = true;
};

class CAnimateWindow : public QWidget {
public:
    CAnimateWindow();
    ~CAnimateWindow() override;

    // The look every ShowMessage uses.
    static ANIMATE_INFO& DefaultAppearance();
    // Create with the default look.
    static std::unique_ptr<CAnimateWindow> ShowMessage(const std::string& text, int seconds, QWidget* owner);
    // Shows a notice. A modal one returns only when it is gone, and returns none; a modeless one returns
    // the notice, which the caller owns. Seconds 0 keeps the default 5.
    static std::unique_ptr<CAnimateWindow> Create(const std::string& text, const ANIMATE_INFO& appearance,
                                                  int seconds, QWidget* owner);
    // The tick of the notice's life, 1000 ms unless a test asks for a faster one (for notices created
    // afterwards).
    static void SetTickInterval(int milliseconds);

    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    void SetMultiLine(bool multiLine) { m_multiLine = multiLine; }
    void SetSeconds(int seconds) { m_seconds = seconds; }
    int GetFadeTime() const { return m_fadeTime; }
    void SetAppearance(const ANIMATE_INFO& appearance) { m_appearance = appearance; }
    void Reset();
    // Stops the ticks, hides the notice and marks it closed.
    void Close();
    bool IsClosed() const { return m_closed; }
    int Ticks() const { return m_ticks; }
    // The notice's size for its text: the text's extent plus 30, at least 300 wide.
    QSize MeasureSize() const;
    QFont NoticeFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void OnTick();
    void FadeTo(qreal opacity, bool hideAfter);

private:
    std::string m_text;
    int m_seconds = 5;
    int m_fadeTime = 500;
    ANIMATE_INFO m_appearance;
    int m_ticks = 0;
    bool m_closed = false;
    bool m_multiLine = false;
    QTimer m_timer;
    std::unique_ptr<QPropertyAnimation> m_fade;
    QPointer<QWidget> m_disabledOwner;
    QEventLoop* m_modalLoop = nullptr;  // the wait of a modal Create
};

class CAnimation : public QWidget {
public:
    explicit CAnimation(QWidget* parent = nullptr);

    // The still picture, and the strip of frames shown while animating at the interval.
    void SetImages(int stillId, int stripId, int frameCount, int intervalMs);
    void StartAnimation();
    bool IsAnimating() const { return m_animating; }
    void StopAnimation();
    int GetFrameIndex() const { return m_frameIndex; }

protected:
    void paintEvent(QPaintEvent* event) override;

    int m_frameIndex = 0;
    bool m_animating = false;
    int m_stillId = 0;
    int m_stripId = 0;
    int m_frameCount = 1;
    int m_interval = 100;
    QTimer m_timer;
};

class CAnimationButton : public CAnimation, public IMessagePublisher {
public:
    using CAnimation::CAnimation;
    void SetToolTip(const std::string& text);
    // Collapses the button to nothing and stops the animation.
    void Dismiss();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
