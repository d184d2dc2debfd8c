#pragma once
// A flat, dark scroll bar of the program's own lists: two 20-pixel arrow buttons, a light track and a
// 20-pixel thumb; parts light up under the mouse, held arrows repeat, and the owner hears of every change
// as a scroll code with a position (the standard scroll messages).

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

class CScrollBarEx : public QWidget {
public:
    // Scroll codes the owner receives.
    static constexpr int SB_LINEUP = 0;
    static constexpr int SB_LINELEFT = 0;
    static constexpr int SB_LINEDOWN = 1;
    static constexpr int SB_LINERIGHT = 1;
    static constexpr int SB_THUMBTRACK = 5;
    // Styles.
    static constexpr uint32_t SBS_HORZ = 0;
    static constexpr uint32_t SBS_VERT = 1;
    static constexpr int kControlId = 1000;
    static constexpr int kButton = 20;  // arrow and thumb size
    // Timers.
    static constexpr int kRepeatTimer = 1;
    static constexpr int kDelayTimer = 2;
    static constexpr int kThumbTimer = 3;
    static constexpr int kArrowTimer = 4;

    // (vertical, code, position): a horizontal or a vertical scroll message to the owner.
    using ScrollHandler = std::function<void(bool vertical, int code, int position)>;

    CScrollBarEx();
    ~CScrollBarEx() override;

    // Creates the bar as a visible child of the parent (the owner); false without a parent.
    bool CreateBar(uint32_t style, QWidget* parent, const QRect& rect);
    // The same with the rectangle widened to at least 20 by 20.
    bool Create(uint32_t style, QWidget* parent, const QRect& rect);
    bool CreateVertical(QWidget* parent, const QRect& rect);
    void SetScrollHandler(ScrollHandler handler) { m_owner = std::move(handler); }

    // Minimum 0 (the given one is not used), the maximum as given, range |maximum|.
    void SetRange(int minimum, int maximum);
    void GetRange(int& minimum, int& maximum) const;
    int GetRangeValue() const { return m_range; }
    // Stores the position (within 0 to the range), places the thumb and tells the owner SB_THUMBTRACK.
    void SetPos(int position);
    int GetPos() const { return m_position; }
    void LineLeft();
    void LineRight();
    void LineUp() { LineLeft(); }
    void LineDown() { LineRight(); }

    // The thumb's pixel offset along the bar for a position, and back.
    void ThumbFromPos();
    void PosFromThumb();
    int ThumbOffset() const { return m_horizontal ? m_thumbX : m_thumbY; }
    void SetThumbOffset(int t) { (m_horizontal ? m_thumbX : m_thumbY) = t; }
    // The thumb's rectangle as last drawn (all -1 without a thumb).
    QRect ThumbRect() const { return m_thumbRect; }
    bool IsHorizontal() const { return m_horizontal; }
    bool IsArrowPressed() const { return m_leftPressed || m_rightPressed || m_upPressed || m_downPressed; }

    // The bar as painted (tests and the window).
    QImage Render(qreal dpr);
    bool enabledLook = true;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct ImageSet {
        QColor thumb, glyph, button, track;
        QImage images[6];  // thumb, track, left, right, down, up
    };
    void CreateImages();
    void ClampThumb();
    int Length() const;
    void Tell(int code, int position);
    void StartTimer(int id, int ms);
    void StopTimer(int id);
    bool UpdateArrowHover(const QPoint& p);
    QRect ThumbHitArea() const;
    void DrawHorizontal(QPainter& painter);
    void DrawVertical(QPainter& painter);

    ScrollHandler m_owner;
    QRect m_thumbRect{-1, -1, 0, 0};
    QRect m_client;
    QRect m_left, m_right, m_up, m_down;
    int m_thumbX = 20;
    int m_thumbY = 20;
    int m_position = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_range = 0;
    bool m_thumbHover = false;
    bool m_rightHover = false, m_leftHover = false, m_upHover = false, m_downHover = false;
    bool m_rightPressed = false, m_leftPressed = false, m_upPressed = false, m_downPressed = false;
    bool m_thumbCaptured = false;
    bool m_thumbDragging = false;
    bool m_horizontal = true;
    ImageSet m_sets[2];
    int m_timers[5] = {0, 0, 0, 0, 0};  // Qt timer ids by our timer number
};
