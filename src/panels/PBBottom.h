#pragma once
// The control bar under a playback panel: step, play/pause, direction and speed buttons on the left, the time
// slider in the middle and up to five action buttons on the right. It plays nothing itself: buttons become
// published topics, speed changes and slider movements become hub messages to every playback panel, and the
// panel feeds the frame time back so the slider follows the picture.
//
// Slider movements go through a queue to the bar's drag thread, which hands each one to the user-interface
// thread and waits until every playback panel has handled it; moves that pile up meanwhile collapse into the
// last one, so a fast drag never backs up the picture.

#include "core/MessagePublisher.h"
#include "core/SimpleThreadPool.h"
#include "core/SystemTime.h"
#include "panels/PBBottomTimes.h"
#include "display/qt/GuiCallQueue.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <string>

class CIButton;
class CGButton;
class CSlider;
class CTButton;

class CPBBottom : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    static constexpr int kControlId = 23003;
    static constexpr int kSliderId = 25011;
    static constexpr int kCapture = 25001;
    static constexpr int kReport = 25002;
    static constexpr int kDigitalZoom = 25003;
    static constexpr int kViewPopup = 25004;
    static constexpr int kPlayPause = 25005;
    static constexpr int kDownload = 25006;
    static constexpr int kForward = 25007;
    static constexpr int kBackward = 25008;
    static constexpr int kStepForward = 25009;
    static constexpr int kStepBackward = 25010;
    static constexpr int kSpeedUp = 25012;
    static constexpr int kSpeedDown = 25013;
    static constexpr int kPauseImage = 197;
    static constexpr int kPlayImage = 198;
    static constexpr int kEventBand = 326;
    static constexpr int kHeight = 50;
    static constexpr int kMaxSpeed = 8;
    static constexpr int kInitialSpeed = 2;
    static constexpr int kQueueLimit = 100;
    static constexpr uint32_t kBackground = 0x585858;
    // Right-hand button visibility flags.
    static constexpr int kShowCapture = 0;
    static constexpr int kShowDigitalZoom = 1;
    static constexpr int kShowDownload = 2;
    static constexpr int kShowReport = 3;
    static constexpr int kShowViewPopup = 4;
    // Slider notification kinds.
    static constexpr int kMoved = 0;
    static constexpr int kPressed = 1;
    static constexpr int kReleased = 2;
    // The slider position the frame time asks for (posted to the bar).
    static constexpr uint32_t UM_PB_SET_POSITION = 2225;

    CPBBottom();
    ~CPBBottom() override;

    bool Create(QWidget* parent);
    // Nothing when the three times are those stored; else stores them and puts the slider in the middle.
    void SetTimeRange(const SystemTime& from, const SystemTime& to, const SystemTime& eventTime);
    // Any thread: stores the frame time and moves the slider there on the user-interface thread.
    void SetCurrentTime(const SystemTime& time);
    SystemTime GetCurrentTime() const;
    void SetPlaying(bool playing);
    bool IsPlaying() const { return m_playing; }
    void SetButtonVisible(int index, bool visible);
    int GetRange() const { return m_range; }
    int GetEventOffset() const { return m_eventOffset; }
    int GetSpeedIndex() const { return m_speed; }
    int GetSliderPosition() const;
    static std::string SpeedLabel(int index);

    // The buttons' actions (also reached by clicks).
    void SpeedUp();
    void SpeedDown();
    void TogglePlayPause();
    // A slider notification into the drag queue; false when the queue is full (the notification is dropped).
    bool QueueSliderNotification(int position, int kind);

    CSlider& Slider() { return *m_slider; }
    CIButton* Button(int controlId) const;
    void LayoutControls();
    // Hub messages the drag thread handed over (tests and benches read it).
    uint64_t GetDeliveredCount() const { return m_delivered.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:

    void CreateButtons();
    void OnCommand(int controlId);
    // On the drag thread: the hub message of one notification (position: seconds from the range's start),
    // handed to the user-interface thread and waited for.
    void DeliverDrag(int position, int kind);
    void StopDragThread();
    void DrawEventBand(QPainter& painter, const QRect& client);
    QRect SpeedLabelRect() const;

    CSlider* m_slider = nullptr;
    std::array<CIButton*, 14> m_buttons{};  // by control id - 25000
    CTButton* m_zoom = nullptr;
    CGButton* m_forwardButton = nullptr;
    CGButton* m_backwardButton = nullptr;
    bool m_playing = false;
    CPBBottomTimes m_times;  // shared with the player's thread
    int m_range = 0;
    int m_eventOffset = 0;
    int m_speed = kInitialSpeed;
    std::array<bool, 5> m_visible{true, true, true, true, true};

    // The drag thread: one worker, the notifications its queue, at most kQueueLimit waiting.
    CSimpleThreadPool m_dragThread;
    CGuiCallQueue m_calls;
    std::atomic<uint64_t> m_delivered{0};
};
