#pragma once
// The waiting popup shown while slow work runs: a borderless top-most popup whose face is a skin image,
// with a small animation of frames cut from a strip and an optional message under it. While it is up
// the owner window is disabled and the wait cursor shows; it stays up at least a minimum time so that
// it does not flash.
//
// The animation runs on a timer of the GUI thread, so the slow work must not: RunWithWaiting runs a job
// on a worker thread while the popup animates and the GUI thread goes on handling events.

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"
#include "ui/controls/ImageButton.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CWaiting : public QWidget, public IMessagePublisher {
public:
    static constexpr int kButtonCommand = 1001;
    static constexpr int kDefaultMinimumMs = 500;

    CWaiting();
    // Hides the popup at once (owner enabled, cursor restored).
    ~CWaiting() override;

    // The process-wide look: face 279, strip 288 of 12 frames at the position, 50 ms a frame.
    static void SetDefaults(const QPoint& framePosition);
    // A new popup with the process-wide look, shown over the owner (none: the active window).
    static std::unique_ptr<CWaiting> Show(int minimumMs, QWidget* owner);
    // Hides and deletes the popup (one still within its minimum time deletes itself once it has hidden).
    static void Close(std::unique_ptr<CWaiting> popup);
    // Runs the job on a worker thread while a popup animates; returns when the job has ended and the
    // popup's minimum time has passed. The GUI thread handles events meanwhile (the owner is disabled).
    static void RunWithWaiting(QWidget* owner, const std::function<void()>& job, int minimumMs = kDefaultMinimumMs);

    bool Create(QWidget* owner, int backgroundId, int stripId, int frameCount, const QPoint& framePosition,
                int intervalMs, int minimumMs);
    // The text under the animation, drawn once with the next frame.
    void SetMessage(const std::string& text, const CFontSpec& font);
    // Keeps the popup up until its minimum time has passed, then stops the animation, gives the owner back
    // its input and the cursor, hides and resets the popup. Returns at once: within the minimum time a timer
    // of the popup finishes the hide.
    void Hide();
    void Reset();

    bool IsShown() const { return m_shown; }
    int GetFrameIndex() const { return m_frameIndex; }
    // Frames drawn since the popup was shown.
    int GetFramesDrawn() const { return m_framesDrawn; }
    // The optional button: its user creates it as the popup's child with command id 1001; the popup
    // places it and publishes "MSG_BUTTON_CLICKED" when it is clicked.
    CIButton& Button() { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Advances the frame; the region its drawing takes (with the message's place when one waits).
    QRegion NextFrame();
    // The hide proper, at once.
    void FinishHide();
    void Place();
    // Under the frames, to the bottom.
    QRect MessageRect() const;

private:
    int m_backgroundId = 0;
    int m_stripId = 0;
    int m_frameCount = 0;
    QPoint m_framePosition;
    int m_frameIndex = 0;
    int m_framesDrawn = 0;
    QTimer m_animation;
    QTimer m_hideTimer;
    bool m_deleteWhenHidden = false;
    std::string m_message;
    bool m_drawMessage = false;  // the next paint is the frame that shows the message
    CFontSpec m_messageFont;
    QPointer<QWidget> m_owner;
    bool m_ownerDisabled = false;
    bool m_waitCursor = false;
    int m_minimumMs = kDefaultMinimumMs;
    std::chrono::steady_clock::time_point m_shownAt;
    bool m_shown = false;
    CIButton m_button;
};
