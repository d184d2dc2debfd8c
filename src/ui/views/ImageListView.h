#pragma once
// A scrolling grid of equally sized cells that the owner draws: the view works out how many columns and rows
// fit, centres the grid, scrolls it by whole rows (scroll bar, wheel, keys), keeps an optional focus cell
// and publishes what happens to a cell ("CELL_DRAW" with the painter, the mouse topics, focus changes).

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

class QScrollBar;

class CImageListView : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    struct HitRecord {
        int hit = 0;
        int32_t key = 0;
        QRect cell;
    };

    explicit CImageListView(QWidget* parent = nullptr);
    ~CImageListView() override;

    // The cells by key, in display order (keys other than 0, each once); keeps the scroll range and repaints.
    void SetCells(const std::vector<int32_t>& keys);
    void SetCellSize(int width, int height);
    void SetSpacing(int left, int top, int right, int bottom);
    void SetFixedColumns(int columns);
    void EnableFocus(bool enable) { m_focusEnabled = enable; }
    void LockRedraw() { ++m_redrawLock; }
    void UnlockRedraw();

    QRect GetCellRect(const QRect& client, int position) const;
    HitRecord HitTest(const QPoint& point) const;
    void SetFirstRow(int row);
    // The scroll bar's codes (the platform's) and their handling: a line, a page (the rows shown), the thumb's
    // position, the top or the bottom.
    enum ScrollCode {
        kScrollLineUp = 0,
        kScrollLineDown = 1,
        kScrollPageUp = 2,
        kScrollPageDown = 3,
        kScrollThumbPosition = 4,
        kScrollThumbTrack = 5,
        kScrollTop = 6,
        kScrollBottom = 7,
    };
    void OnVScroll(int code, int position);
    void SetFocusedItem(int32_t key);
    int GetFirstVisibleIndex() const { return m_firstRow * m_columns; }
    bool IsRedrawLocked() const { return m_redrawLock > 0; }
    void RecalcLayout();
    void UpdateScrollRange();

    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetScrollRange() const { return m_scrollRange; }
    int GetFirstRow() const { return m_firstRow; }
    int32_t GetFocusedKey() const { return m_focusedKey; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }

    ColorRef backgroundColour = MakeColorRef(40, 40, 40);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ReleasePress(int32_t key, const QPoint* point);
    void FocusPosition(int position);

    std::vector<int32_t> m_cells;
    std::map<int32_t, int> m_positions;
    int32_t m_focusedKey = 0;
    int m_focusedPosition = 0;
    bool m_focusEnabled = false;
    int m_left = 5;
    int m_top = 5;
    int m_right = 5;
    int m_bottom = 5;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_fixedColumns = 0;
    int m_columns = 0;
    int m_rows = 0;
    int m_scrollRange = 0;
    int m_firstRow = 0;
    int m_redrawLock = 0;
    bool m_pressed = false;
    QPoint m_lastMouse;
    HitRecord m_pressedHit;
    QScrollBar* m_scrollBar = nullptr;
};
