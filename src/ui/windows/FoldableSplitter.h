#pragma once
// A thin bar between two sibling panes of one parent. It places both panes and itself over the parent's
// whole client area and can fold one pane away (shrunk to nothing, the other pane takes its room) and
// unfold it again. An optional arrow button on the bar shows where a click moves the bar and toggles the
// fold. The owner lays it out (RecalcLayout) when the parent changes size.

#include "ui/controls/FontSpec.h"

#include <QPoint>
#include <QWidget>

#include <array>
#include <memory>

class CFoldableSplitter : public QWidget {
public:
    static constexpr int kControlId = 20003;
    static constexpr int kFoldCommand = 24464;  // the fold button's id 90000 as a 16-bit command

    // Directions, for the fold side and the arrow.
    static constexpr int kLeft = 0;
    static constexpr int kUp = 1;
    static constexpr int kRight = 2;
    static constexpr int kDown = 3;
    // Orientations.
    static constexpr int kVertical = 0;    // panes left and right
    static constexpr int kHorizontal = 1;  // panes above and below

    // The arrow button on the bar.
    class CFoldButton : public QWidget {
    public:
        static constexpr int kControlId = 90000;
        static constexpr ColorRef kNormal = MakeColorRef(153, 153, 153);
        static constexpr ColorRef kHover = MakeColorRef(28, 151, 234);
        static constexpr ColorRef kPressed = MakeColorRef(0, 122, 204);

        explicit CFoldButton(CFoldableSplitter& splitter) : m_splitter(splitter) {}
        // Creates the button on the splitter (its parent).
        bool Create(QWidget* parent);
        // The triangle for the orientation and arrow direction in the rectangle; false (points kept) for a
        // combination that has no arrow.
        static bool CalcArrow(int orientation, int arrow, const QRect& client, std::array<QPoint, 3>& points);
        bool IsHover() const { return m_hover; }
        bool IsPressed() const { return m_pressed; }

        ColorRef arrowColours[3] = {kNormal, kHover, kPressed};

    protected:
        void paintEvent(QPaintEvent* event) override;
        void mousePressEvent(QMouseEvent* event) override;
        void mouseReleaseEvent(QMouseEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;

    private:
        void DrawArrow(QPainter& painter, ColorRef colour);

        CFoldableSplitter& m_splitter;
        bool m_hover = false;
        bool m_pressed = false;
        std::array<QPoint, 3> m_arrow{};
    };

    CFoldableSplitter();
    ~CFoldableSplitter() override;

    // A 1-pixel vertical bar with a 247-pixel left pane that folds to the left, as control 20003 of the
    // parent. Creates neither the fold button nor the layout.
    bool Create(QWidget* parent);
    // Both panes (siblings of the bar), then lays out.
    void SetPanes(QWidget* first, QWidget* second);
    void RecalcLayout();
    void ToggleFold();
    void UpdateArrowDirection();
    // The command of the fold button (24464) toggles; other commands do nothing.
    void OnCommand(int id);

    bool IsFolded() const { return m_folded; }
    void SetFolded(bool folded) { m_folded = folded; }
    CFoldButton& FoldButton() { return m_foldButton; }
    // Whether the owner created the fold button.
    bool HasFoldButton() const { return m_foldButtonMade; }
    bool CreateFoldButton();

    int orientation = kVertical;
    int foldSide = kRight;
    int arrowDirection = kRight;
    ColorRef background = MakeColorRef(90, 90, 90);
    int backgroundBitmap = 0;  // skin image stretched over the bar instead of the fill
    int paneSize = 0;          // left/upper side: the pane; right/lower side: the pane plus the bar
    int thickness = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LayoutVertical(int w, int h);
    void LayoutHorizontal(int w, int h);
    void PlaceFoldButton();
    void Place(QWidget* pane, const QRect& rect);

    CFoldButton m_foldButton;
    bool m_foldButtonMade = false;
    QWidget* m_first = nullptr;
    QWidget* m_second = nullptr;
    bool m_folded = false;
};
