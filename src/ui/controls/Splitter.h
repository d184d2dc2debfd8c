#pragma once
// A bar between two sibling panes of one parent. The user drags the bar; while dragging, a band follows
// the mouse; at the release the bar moves, the panes are laid out on either side of it and the new
// position is published ("MSG_POSITION_CHANGED": former, new top or left in the parent). A horizontal bar
// lies between an upper and a lower pane, a vertical bar between a left and a right pane. A pane may
// forbid dragging (ISplitterPage), and a pane that publishes "MSG_PAGE_SIZE_CHANGED" (former, new size)
// moves the bar with it.

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

// A pane that can forbid the bar beside it to be dragged.
class ISplitterPage {
public:
    virtual ~ISplitterPage() = default;
    virtual bool MayResize() = 0;
};

class CSplitter : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    static constexpr const char* kPositionChanged = "MSG_POSITION_CHANGED";
    static constexpr const char* kPageSizeChanged = "MSG_PAGE_SIZE_CHANGED";
    // The band keeps this far from the parent's right and bottom edges: a window frame's width and 5.
    static constexpr int kFrameWidth = 4;
    static constexpr int kEdgeGap = kFrameWidth + 5;
    static constexpr ColorRef kBandColor = 0x646464;

    explicit CSplitter(QWidget* parent = nullptr);
    ~CSplitter() override;

    // Places a horizontal (panes above and below) or vertical (panes left and right) bar of the
    // thickness in the parent, between the two panes.
    bool Create(QWidget* parent, bool horizontal, int thickness, QWidget* first, QWidget* second);

    bool CanResize() const;
    // Moves the bar to the point of the parent (vertical bars keep the minimums) and publishes the move.
    void MoveBar(const QPoint& point);
    void LayoutPanes();
    // A pane changed its size: the bar moves by the change.
    void OnPageSizeChanged(const std::string& topic, int formerSize, int newSize);
    // Moves the bar when the pane publishes its size changes.
    void WatchPage(IMessagePublisher& page);

    // Set-up.
    void SetPanes(QWidget* first, QWidget* second);
    void SetBarBitmap(int resourceId);
    void SetBitmapOffset(int offset) { m_bitmapOffset = offset; update(); }
    void SetBackgroundColor(ColorRef colour) { m_background = colour; update(); }
    void SetMinimums(int first, int second);
    void SetKeepBar(bool keep) { m_keepBar = keep; }
    void SetBarVisible(bool visible);
    bool IsHorizontal() const { return m_horizontal; }
    bool IsDragging() const { return m_dragging; }
    int Thickness() const { return m_visible ? m_thickness : 0; }
    // The band while dragging (parent coordinates); empty otherwise.
    QRect BandRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    class Band;
    void UpdateCursor();
    void PlaceBand();
    static void PageCallback(const PublishedMessage& message);

    bool m_horizontal = true;
    bool m_dragging = false;
    QPoint m_tracker;   // where the band lies (parent coordinates)
    int m_dragStart = 0;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    ui_util::CBitmapDC m_bar;
    int m_thickness = 4;
    int m_minimumFirst = 0;
    int m_minimumSecond = 0;
    int m_bitmapOffset = 0;
    ColorRef m_background = 0x2F2F2F;
    bool m_keepBar = true;
    bool m_visible = true;
    std::unique_ptr<Band> m_band;
};
