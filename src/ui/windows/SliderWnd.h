#pragma once
// A horizontal slider drawn from images over its parent's background, its thumb numbered with the
// position + 1; and the off-screen drawing surface it paints into.

#include "ui/controls/Skin.h"
#include "ui/windows/GdiPlusBitmap.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QPainter;

// An off-screen surface over a rectangle of a painter's target, copied onto it when the drawing is done;
// a printing target is drawn on directly.
class CMemoryDC {
public:
    // An empty rectangle covers the target's whole surface.
    CMemoryDC(QPainter& target, const QRect& rect);
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    QPainter& Painter();
    bool IsOffscreen() const { return m_buffer != nullptr; }
    const QRect& Rect() const { return m_rect; }
    // Copies the finished picture onto the target (nothing for a printing target).
    void CopyToTarget();

private:
    QPainter& m_target;
    QRect m_rect;
    std::unique_ptr<ui_util::CMemDC> m_buffer;
};

class CSliderWnd : public QWidget {
public:
    // Image slots.
    static constexpr int kLeftCap = 0;
    static constexpr int kRightCap = 1;
    static constexpr int kTrack = 2;
    static constexpr int kFilledLeftCap = 3;
    static constexpr int kFilledTrack = 4;
    static constexpr int kThumb = 6;
    static constexpr uint32_t kDisabledText = 0x505050;  // RGB(80, 80, 80)

    // (control id, code 1): the position changed.
    using NotifyHandler = std::function<void(int id, int code)>;

    CSliderWnd();
    ~CSliderWnd() override;

    bool Create(QWidget* parent, const QRect& rect, int id);
    void SetNotifyHandler(NotifyHandler handler) { m_notify = std::move(handler); }
    CGdiPlusBitmapResource& Image(int slot) { return m_images[static_cast<size_t>(slot)]; }

    void SetRange(uint32_t minimum, uint32_t maximum);
    // Clamps to the range; nothing happens (no notification) for the current position.
    void SetPos(uint32_t position);
    uint32_t GetPos() const { return m_position; }
    uint32_t PosFromPoint(const QPoint& point) const;
    void UpdateThumb(uint32_t position);
    void InitLayout();
    QRect ThumbRect() const { return m_thumb; }
    int TrackTop() const { return m_trackTop; }
    QString ThumbText() const { return QString::number(m_position + 1); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Notify();
    void DrawTrack(QPainter& painter);
    void DrawThumb(QPainter& painter);

    std::array<CGdiPlusBitmapResource, 9> m_images;
    int m_trackTop = 0;
    bool m_dragging = false;
    uint32_t m_minimum = 0;
    uint32_t m_maximum = 100;
    uint32_t m_position = 0;
    QRect m_thumb;
    int m_halfThumb = 0;
    int m_id = 0;
    NotifyHandler m_notify;
};
