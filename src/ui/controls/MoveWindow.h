#pragma once
// A window moved or resized by mouse dragging under the program's own control: while the left button is
// held a tracking frame shows where the window will go, and only when the button is released does the
// window change place. Subclasses decide what the tracked rectangle becomes (OnTrackMove) and what
// happens at the end (OnTrackEnd).

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>

// The tracking frame: a 5-pixel checkered band along the inside of a screen rectangle, drawn as a
// top-level window shaped to the band so that it shows over every window.
class CTrackFrame : public QWidget {
public:
    static constexpr int kBand = 5;
    CTrackFrame();
    void ShowAt(const QRect& screenRect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CMoveWindow : public QWidget {
public:
    explicit CMoveWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CMoveWindow() override;

    virtual void SetMovable(bool movable) { m_movable = movable; }
    virtual bool IsMovable() const { return m_movable; }
    bool IsTracking() const { return m_tracking; }
    bool IsFrameShown() const { return m_frameShown; }
    // Screen rectangles: where the window will go, and where the frame was last drawn.
    QRect TargetRect() const { return m_target; }
    QRect DrawnRect() const { return m_drawn; }
    const CTrackFrame* TrackFrame() const { return m_frame.get(); }

    // This window's rectangle in screen coordinates.
    QRect ScreenRect() const;

protected:
    // The first accepted move of a drag; whether to start showing the frame.
    virtual bool OnTrackStart(const QPoint& client, const QPoint& screen);
    // Every later accepted move: updates the target rectangle.
    virtual void OnTrackMove(const QPoint& client, const QPoint& screen);
    // Button up: applies the target (default: moves this window there).
    virtual void OnTrackEnd(const QPoint& client, const QPoint& screen);
    // Whether this move may change the frame.
    virtual bool CanTrack(const QPoint& client, const QPoint& screen);
    // Moves the frame from the drawn rectangle to the target rectangle.
    void UpdateTrackFrame();
    // Moves a window (top-level or child) so that it covers the screen rectangle.
    static void PlaceOnScreen(QWidget* window, const QRect& screenRect);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QRect m_target;
    QRect m_drawn;
    QPoint m_lastCursor;
    QPoint m_pressPoint;

private:
    bool m_tracking = false;
    bool m_frameShown = false;
    bool m_movable = false;
    std::unique_ptr<CTrackFrame> m_frame;
};
