#pragma once
// An owner-drawn list with its own flat scroll bar: rows alternate between two colour sets, the selected
// and the hovered row have sets of their own (also combined), a row may carry its own colours and a tool
// tip, and the owner hears of selection, double-click, right-click and hover. Colours are ARGB.

#include "ui/windows/ScrollBarEx.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CListBoxEx : public QWidget {
public:
    // Drawing states.
    static constexpr int kNormal = 0;
    static constexpr int kSelected = 1;
    static constexpr int kHovered = 2;
    static constexpr int kSelectedHovered = 3;
    // Notification codes.
    static constexpr int kSelectionChanged = 1;
    static constexpr int kDoubleClicked = 2;
    static constexpr int kRightClicked = 3;
    static constexpr int kHotRowChanged = 4;
    static constexpr int kBar = 20;

    // One drawing state; each pair: even rows, odd rows.
    struct StyleBlock {
        std::array<int, 2> textX{0, 0};
        std::array<int, 2> textY{0, 0};
        std::array<int, 2> horizontalAlignment{0, 0};  // 0 near, 1 centre, 2 far
        std::array<int, 2> lineAlignment{1, 1};
        std::array<float, 2> fontSize{13.0f, 13.0f};
        std::array<uint32_t, 2> background{0xFF2B2B2B, 0xFF333333};
        std::array<uint32_t, 2> text{0xFFDDDDDD, 0xFFDDDDDD};
    };
    struct Row {
        std::string text;
        std::string toolTip;
        bool ownColours = false;
        std::array<StyleBlock, 4> blocks;
    };

    using NotifyHandler = std::function<void(int code, int index)>;

    explicit CListBoxEx(QWidget* parent = nullptr);
    ~CListBoxEx() override;

    void SetNotifyHandler(NotifyHandler handler) { m_notify = std::move(handler); }
    int AddRow(const Row& row);
    void RemoveAllRows();
    int GetRowCount() const;
    std::string GetRowText(int index) const;
    // The row's tool-tip text, or its text when it has none.
    std::string GetToolTipText(int index) const;

    void SetCurSel(int index);
    int GetCurSel() const { return m_selected; }
    int GetTopIndex() const { return m_top; }
    void SetTopIndex(int index);
    int HotRow() const { return m_hot; }
    int VisibleRows() const;
    CScrollBarEx* ScrollBar() const { return m_bar.get(); }
    // The rectangle row i is drawn in (before the scroll bar is taken off).
    QRect RowRect(int index) const;
    // The colours row i is drawn with now: background and text.
    std::pair<uint32_t, uint32_t> RowColours(int index) const;

    std::array<StyleBlock, 4> blocks;
    uint32_t backgroundColour = 0xFF262626;
    uint32_t borderColour = 0xFF404040;
    float borderWidth = 1.0f;
    int rowHeight = 20;
    bool singleColourSet = false;
    std::string fontFace = "Tahoma";
    bool bold = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Notify(int code, int index);
    int RowAt(const QPoint& p) const;
    void RebuildScrollBar();
    void DrawRow(QPainter& painter, int index) const;
    void DrawRowText(QPainter& painter, const QRect& rect, int state, int parity, const std::string& text,
                     uint32_t colour) const;

    mutable std::mutex m_rowLock;
    std::vector<Row> m_rows;
    std::unique_ptr<CScrollBarEx> m_bar;
    QRect m_barRect;
    int m_top = 0;
    int m_selected = -1;
    int m_hot = -1;
    NotifyHandler m_notify;
};
