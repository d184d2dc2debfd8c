#pragma once
// A horizontal value slider drawn from skin images: a track of two end caps and a stretched middle whose
// part left of the thumb shows filled, an image-button thumb, and a tooltip with the value. The owner
// hears of changes through signals delivered later, as posted messages are, each with the new position
// and the slider's notification id: sliderChanging (dragging and at the release), sliderPressed (the
// position changed at the press) and sliderReleased (the button came up after a press).

#include "ui/controls/FontSpec.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CSlider;

// The thumb: an image button that passes its mouse input on to its slider first.
class CThumb : public CIButton {
    Q_OBJECT
public:
    explicit CThumb(CSlider* slider);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CSlider* m_slider;
};

class CSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbId = 1000;
    // The numbers of the owner's messages.
    static constexpr int UM_SLIDER_CHANGING = 7744;
    static constexpr int UM_SLIDER_PRESSED = 7745;
    static constexpr int UM_SLIDER_RELEASED = 7746;

    // Called after the track is drawn: painter, client rectangle, position, thumb centre.
    using PaintCallback = std::function<void(QPainter&, const QRect&, int, int)>;

    explicit CSlider(QWidget* parent = nullptr);
    ~CSlider() override;

    bool Create(ColorRef background, int startCapId, int endCapId, int trackId, int thumbId, QWidget* parent,
                int controlId);
    bool CreateFromFiles(ColorRef background, const QString& startCap, const QString& endCap, const QString& track,
                         const QString& thumb, QWidget* parent);

    // Sets the range (a maximum not above the minimum maps as a range of one step) and puts the position
    // in the middle.
    void SetRange(int minimum, int maximum);
    // Ignored while dragging, when unchanged or outside the range; posts nothing.
    void SetPosition(int value);
    int GetPosition() const { return m_position; }
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    void SetPaintCallback(PaintCallback callback) { m_paintCallback = std::move(callback); }
    void DisableToolTip() { m_toolTipEnabled = false; }
    // A mouse move while dragging is handled only when more than this many milliseconds have passed since
    // the last handled one (0: every move).
    void SetMoveThrottle(int milliseconds) { m_moveThrottle = milliseconds; }
    // The clock of the throttle (tests set their own), in milliseconds.
    void SetTickSource(std::function<uint64_t()> source) { m_tick = std::move(source); }
    void UpdateThumb();
    void UpdateToolTip();
    bool IsDragging() const { return m_dragging; }
    CThumb* Thumb() const { return m_thumb.get(); }
    int GetNotificationId() const { return m_notificationId; }

    // Geometry: the thumb centre of a value, the width of one value's bin, the value of a mouse x.
    int ValueToPixel(int value) const;
    double PixelsPerStep() const;
    int PixelToValue(int x) const;

    // Mouse input of the slider and of its thumb, in slider coordinates.
    void OnLButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnLButtonUp(const QPoint& point);
    // Ends a drag whose release never came (a modal window took it, or the button came up elsewhere) as a
    // release where the thumb is.
    void EndLostDrag();

signals:
    void sliderChanging(int position, int id);
    void sliderPressed(int position, int id);
    void sliderReleased(int position, int id);

protected:
    virtual QString FormatValueText() const;
    void TrackPosition(int x, bool pressed, bool released);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void MakeThumb();
    void Post(int message, int position);
    int Span() const;

    bool m_toolTipEnabled = true;
    ColorRef m_background = 0xFFFFFF;
    ui_util::CBitmapDC m_startCap;
    ui_util::CBitmapDC m_endCap;
    ui_util::CBitmapDC m_track;
    std::unique_ptr<CThumb> m_thumb;
    bool m_dragging = false;
    int m_notificationId = 0;
    int m_minimum = 1;
    int m_maximum = 100;
    int m_position = 50;
    bool m_pressGuard = false;
    uint64_t m_lastMoveTick = 0;
    PaintCallback m_paintCallback;
    int m_moveThrottle = 0;
    std::function<uint64_t()> m_tick;
};
