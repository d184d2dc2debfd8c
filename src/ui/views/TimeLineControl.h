#pragma once
// A view for picking a moment of one day: 24 hour buttons under an hour header, a minute ruler from 0 to
// 60 and a slider over the seconds of one hour (0 to 3599). The owner hears of it through the publisher:
//   "MSG_HOURCLICKED"  (hour, 0, 0)              on the user-interface thread, when an hour button is clicked;
//   "MSG_VALUECHANGED" (minute, second, 0)       on the control's drag thread, when the slider settles; the
//                                                second is rounded down to tens; only the latest of the
//                                                values that pile up during a fast drag is published;
//   "MSG_DRAWGRAPH"    (TimeLineDrawGraph*, 0, 0) on the user-interface thread, while the slider paints,
//                                                so the owner can draw its own graph over the track.
// "MSG_VALUECHANGED" subscribers run on a worker thread: they must not touch widgets (post to them).
//
// The owner writes the settings (colours, images, insets, layout mode) before Create and shows the hour
// buttons when it wants them (creation leaves them hidden).

#include "core/MessagePublisher.h"
#include "core/Queue.h"
#include "core/Thread.h"
#include "ui/controls/Skin.h"
#include "ui/controls/SkinIds.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGButton;
class CSlider;
class QPainter;

// What a "MSG_DRAWGRAPH" subscriber receives: it draws with the painter, which paints the slider's picture.
struct TimeLineDrawGraph {
    QPainter* painter = nullptr;
    QRect sliderClient;      // the slider's own rectangle (origin 0, 0)
    QRect sliderRect;        // the slider in the control's coordinates
    uint32_t value = 0;      // seconds within the hour
    int thumbX = 0;          // the thumb's centre in the slider
};

class CTimeLineControl : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    static constexpr const char* kTopicHourClicked = "MSG_HOURCLICKED";
    static constexpr const char* kTopicValueChanged = "MSG_VALUECHANGED";
    static constexpr const char* kTopicDrawGraph = "MSG_DRAWGRAPH";
    static constexpr int kSliderId = 1;
    static constexpr int kFirstHourId = 100;
    static constexpr int kHours = 24;
    static constexpr int kMaxValue = 3599;
    static constexpr int kInitialValue = 1799;
    static constexpr int kQueueLimit = 100;
    static constexpr uint32_t kRulerColour = 0x8D8D8D;   // RGB(141, 141, 141)

    // Layout modes: slider at the bottom with a baseline under the header; slider under the header with the
    // ruler at the bottom; as the first without baseline, with a full-width band and no 60-minute mark.
    enum Layout { kSliderBottom = 0, kSliderTop = 1, kSliderBottomNoBaseline = 2 };

    // The worker that hands slider values on: it publishes only the latest of the values waiting.
    class CDragThread : public CThread {
    public:
        ~CDragThread() override;
        bool Start(CTimeLineControl* owner);
        // Queues a copy of the value; dropped when 100 are waiting. Without a value, a wake-up.
        void PushValue(const int* value);
        void PushValue(int value) { PushValue(&value); }
        // Stops the thread and waits until it has ended.
        void Shutdown();
        int GetWaiting() const { return m_queue.GetCount(); }

    protected:
        bool DoJob() override;

    private:
        CTimeLineControl* m_owner = nullptr;
        CQueue m_queue;
    };

    explicit CTimeLineControl(QWidget* parent = nullptr);
    ~CTimeLineControl() override;

    // Places the control at the rectangle (when given) and builds slider, hour buttons and drag thread as
    // children of the parent. False when the slider cannot be made. The slider keeps the place it gets here:
    // later resizes change only its size.
    bool Create(QWidget* parent, const QRect& rect = QRect());

    QRect GetSliderRect() const;
    void LayoutHourButtons();
    void DrawHourHeader(QPainter& painter) const;
    void DrawRuler(QPainter& painter) const;

    // The minute and second (rounded down to tens) published for a slider value.
    static int MinuteOf(int value) { return value / 60; }
    static int SecondOf(int value) { return (value % 60) / 10 * 10; }

    CSlider* Slider() const { return m_slider.get(); }
    CGButton* HourButton(int hour) const;
    CDragThread& DragThread() { return m_dragThread; }
    int GetSliderHeight() const { return m_sliderHeight; }
    // x of header cell k (0..23).
    int HeaderCellX(int k) const;

    // Settings, written by the owner before Create.
    ColorRef backgroundColour = 0x303030;
    ColorRef bandColour = 0x404040;
    bool drawBand = false;
    // Slider images: first, third and second track image, then the thumb; the first 0 selects the files.
    int sliderImageIds[4] = {skin::kSliderStartCap, skin::kSliderEndCap, skin::kSliderTrack, skin::kSliderThumb};
    // Files of the first, second and third track image and of the thumb.
    QString sliderImageFiles[4];
    int hourHeaderId = skin::kTimeLineHourHeader;
    int firstHourButtonId = skin::kTimeLineFirstHourButton;
    int minuteLabelId = skin::kTimeLineMinuteLabels;
    QString hourHeaderFile;
    std::map<int, QString> hourButtonFiles;
    QString minuteLabelFile;
    int buttonX = 2;
    int buttonY = 15;
    int buttonGap = 2;
    int sliderLeftInset = 0;
    int sliderOffset = 2;
    int sliderRightInset = 0;
    int layoutMode = kSliderBottom;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCommand(int id);
    void OnSliderValue(int value, bool repaint);
    void OnSliderPaint(QPainter& painter, const QRect& client, int value, int thumbX);
    // Header strip width / 24 and the extra gap that spreads the cells over the width.
    int HeaderCellWidth() const;
    int HeaderSpread() const;

    ui_util::CBitmapDC m_hourHeader;
    ui_util::CBitmapDC m_minuteLabels;
    std::vector<ui_util::CBitmapDC> m_headerCells;
    std::vector<ui_util::CBitmapDC> m_labelCells;
    std::unique_ptr<CSlider> m_slider;
    std::map<int, std::unique_ptr<CGButton>> m_hourButtons;
    int m_sliderHeight = 0;
    CDragThread m_dragThread;
};
