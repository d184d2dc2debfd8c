#pragma once
// The window resizer: keeps a window's child controls in place while the window changes size. The client
// area is a tree of panels; each panel has a rectangle, a rule that ties it to its parent (anchors or
// docking), a minimum and a maximum size, and children. Special panels stand for one control, split an area
// in two with a movable splitter, flow their children in rows or columns, or arrange them in a table.
//
// The geometry is plain C++ (no Qt): the resizer reaches its window through IResizerWindow, which
// CWndResizer::Hook implements for a QWidget (see WndResizerQt.cpp); tests drive the rules directly.

#include "core/Geometry.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QWidget;

// What the resizer needs of the window it resizes. Points and rectangles are client coordinates.
class IResizerWindow {
public:
    struct ScrollInfo {
        bool present = false;  // the window scrolls in this direction
        int32_t maximum = 0;   // the full extent
        int32_t position = 0;
    };

    virtual ~IResizerWindow() = default;
    virtual RECT GetClientRect() const = 0;
    virtual ScrollInfo GetScroll(bool vertical) const = 0;
    // Moves the control with the child id to the rectangle; false when the window has none.
    virtual bool MoveControl(int id, const RECT& rect, bool repaint) = 0;
    virtual void Invalidate(const RECT& rect) = 0;
    // Whether the resized window itself (not one of its controls, not another window) is under the point.
    virtual bool IsWindowUnder(POINT point) const = 0;
    virtual void SetCapture(bool capture) = 0;
    // The sizing cursor: west-east for orientation 1, north-south otherwise.
    virtual void SetSizingCursor(int orientation) = 0;
    virtual void RestoreCursor() = 0;
    // The root's minimum and maximum client sizes, for the window system to keep while the user drags a
    // border (a window that sizes itself applies LimitSizingRect instead).
    virtual void SetSizeLimits(SIZE /*minimum*/, SIZE /*maximum*/) {}
};

class CWndResizer {
public:
    // Anchor flags.
    static constexpr uint32_t kAnchorLeft = 1;
    static constexpr uint32_t kAnchorTop = 2;
    static constexpr uint32_t kAnchorRight = 4;
    static constexpr uint32_t kAnchorBottom = 8;
    static constexpr uint32_t kAnchorHCentre = 0x10;
    static constexpr uint32_t kAnchorVCentre = 0x20;
    static constexpr uint32_t kKeepRight = 0x40;   // left and right anchored: a size limit moves the left edge
    static constexpr uint32_t kKeepBottom = 0x80;  // the same for top and bottom
    static constexpr uint32_t kAnchorAll = 15;
    // Dock.
    static constexpr int kDockNone = 0;
    static constexpr int kDockLeft = 1;
    static constexpr int kDockTop = 2;
    static constexpr int kDockRight = 3;
    static constexpr int kDockBottom = 4;
    static constexpr int kDockFill = 5;
    // Sizing edges of a window border drag.
    static constexpr int kEdgeLeft = 1;
    static constexpr int kEdgeRight = 2;
    static constexpr int kEdgeTop = 3;
    static constexpr int kEdgeTopLeft = 4;
    static constexpr int kEdgeTopRight = 5;
    static constexpr int kEdgeBottom = 6;
    static constexpr int kEdgeBottomLeft = 7;
    static constexpr int kEdgeBottomRight = 8;
    static constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max() / 4;

    class CPanel : public RECT {
    public:
        explicit CPanel(const RECT& rect = {}, std::string panelName = std::string());
        virtual ~CPanel();
        CPanel(const CPanel&) = delete;
        CPanel& operator=(const CPanel&) = delete;

        virtual void LayoutChildren();
        // Takes the panel in (dropped when refused) and returns whether it was added.
        virtual bool AddChild(std::unique_ptr<CPanel> panel);
        // Gives the child back (none when it is not a child or the panel refuses).
        virtual std::unique_ptr<CPanel> RemoveChild(CPanel* panel);
        virtual bool SetAnchor(uint32_t flags);
        virtual bool SetMinSize(int32_t width, int32_t height);
        virtual bool SetMaxSize(int32_t width, int32_t height);
        virtual std::string Describe() const;
        virtual const char* TypeName() const { return "CPanel"; }
        virtual IResizerWindow* OwnerWindow() const;

        // Moves a panel of another parent here; false when its parent will not let it go.
        bool Adopt(CPanel* panel);
        template <class T, class... Args>
        T* Add(Args&&... args)
        {
            auto panel = std::make_unique<T>(std::forward<Args>(args)...);
            T* raw = panel.get();
            return AddChild(std::move(panel)) ? raw : nullptr;
        }
        CPanel* Parent() const { return parent; }
        const std::vector<std::unique_ptr<CPanel>>& Children() const { return children; }
        const RECT& Rect() const { return *this; }
        void SetRect(const RECT& rect) { static_cast<RECT&>(*this) = rect; }

        uint32_t anchor = kAnchorLeft | kAnchorTop;
        int dock = kDockNone;
        std::string name;
        int32_t leftOffset = 0;
        int32_t topOffset = 0;
        int32_t rightOffset = 0;
        int32_t bottomOffset = 0;
        SIZE minSize{0, 0};
        SIZE maxSize{kNoLimit, kNoLimit};

    protected:
        // The anchor rule for one child (dock 0).
        void ApplyAnchor(CPanel& child) const;
        void LayoutPlain();

        CPanel* parent = nullptr;
        std::vector<std::unique_ptr<CPanel>> children;

        friend class CWndResizer;
    };

    class CRootPanel : public CPanel {
    public:
        using CPanel::CPanel;
        const char* TypeName() const override { return "CRootPanel"; }
        IResizerWindow* OwnerWindow() const override { return window; }
        IResizerWindow* window = nullptr;
    };

    // One control of the window, by its child id.
    class CUIPanel : public CPanel {
    public:
        CUIPanel(const RECT& rect, int controlId, std::string panelName = std::string())
            : CPanel(rect, std::move(panelName)), id(controlId)
        {
        }
        const char* TypeName() const override { return "CUIPanel"; }
        int id = 0;
        int placement = 0;  // 0 moved in the batch, 1 moved on its own afterwards
    };

    // A panel that paints over the window.
    class CVisualPanel : public CPanel {
    public:
        using CPanel::CPanel;
        const char* TypeName() const override { return "CVisualPanel"; }
        // Invalidates its previous and its new rectangle; places no children.
        void LayoutChildren() override;
        virtual void Draw(QPainter& painter) const;
        RECT previous{};
    };

    // The size grip.
    class CGripperPanel : public CVisualPanel {
    public:
        using CVisualPanel::CVisualPanel;
        const char* TypeName() const override { return "CGripperPanel"; }
        void Draw(QPainter& painter) const override;
    };

    // The raised dots on a splitter.
    class CSplitterGripperPanel : public CVisualPanel {
    public:
        CSplitterGripperPanel(const RECT& rect, int orient) : CVisualPanel(rect), orientation(orient) {}
        const char* TypeName() const override { return "CSplitterGripperPanel"; }
        void Draw(QPainter& painter) const override;
        // The tops-left of the white and of the shadow squares (2 by 2), every 4 pixels.
        std::vector<POINT> DotPositions(bool shadow) const;
        int orientation = 1;  // 1 a column of dots, else a row
    };

    class CSplitContainer;

    // The bar between the halves of a split container.
    class CSpitterPanel : public CPanel {
    public:
        using CPanel::CPanel;
        const char* TypeName() const override { return "CSpitterPanel"; }
        CSplitContainer* Container() const;
    };

    // One half of a split container; its children go to the panel that carries the half's content.
    class CSplitPanel : public CPanel {
    public:
        explicit CSplitPanel(std::unique_ptr<CPanel> content);
        const char* TypeName() const override { return "CSplitPanel"; }
        bool AddChild(std::unique_ptr<CPanel> panel) override;
        std::unique_ptr<CPanel> RemoveChild(CPanel* panel) override;
        bool SetAnchor(uint32_t) override { return false; }
        CPanel* Content() const { return content; }

    private:
        CPanel* content = nullptr;
    };

    class CSplitContainer : public CPanel {
    public:
        // The two halves side by side (orientation 1) or one above the other; the container covers both
        // and the gap between them is the splitter.
        CSplitContainer(std::unique_ptr<CPanel> first, std::unique_ptr<CPanel> second, int orient);
        const char* TypeName() const override { return "CSplitContainer"; }
        void LayoutChildren() override;
        bool AddChild(std::unique_ptr<CPanel> panel) override;
        std::unique_ptr<CPanel> RemoveChild(CPanel*) override { return nullptr; }
        // 1 the first half keeps its size, 2 the second, else both share by the ratio.
        void SetFixedPanel(int half);
        int FixedPanel() const { return fixedHalf; }
        // Moves the splitter to p (x for orientation 1, else y), keeping the halves' minimums.
        void MoveSplitter(int32_t p);
        void UpdateRatio();

        CSplitPanel* First() const { return first; }
        CSplitPanel* Second() const { return second; }
        CSpitterPanel* Splitter() const { return splitter; }

        int orientation = 1;
        bool splitterFixed = false;
        double ratio = 0.5;
        int32_t splitterWidth = 4;

    private:
        int fixedHalf = 0;
        CSplitPanel* first = nullptr;
        CSplitPanel* second = nullptr;
        CSpitterPanel* splitter = nullptr;
    };

    class CFlowLayoutPanel : public CPanel {
    public:
        using CPanel::CPanel;
        const char* TypeName() const override { return "CFlowLayoutPanel"; }
        void LayoutChildren() override;
        int32_t horizontalGap = 0;
        int32_t verticalGap = 0;
        int direction = 3;  // 3 rows left to right, else columns top to bottom
    };

    class CTableCellPanel : public CPanel {
    public:
        using CPanel::CPanel;
        const char* TypeName() const override { return "CTableCellPanel"; }
        int32_t cellWidth = -1;  // negative: automatic
        int32_t cellHeight = -1;
    };

    class CTableLayoutPanel : public CPanel {
    public:
        using CPanel::CPanel;
        ~CTableLayoutPanel() override;
        const char* TypeName() const override { return "CTableLayoutPanel"; }
        void LayoutChildren() override;
        // Makes rows x columns empty cells (automatic sizes), replacing the previous ones.
        void SetTableSize(int rowCount, int columnCount);
        CTableCellPanel* Cell(int row, int column) const;
        int RowCount() const { return rows; }
        int ColumnCount() const { return columns; }

    private:
        int rows = 0;
        int columns = 0;
        std::vector<std::vector<std::unique_ptr<CTableCellPanel>>> cells;
    };

    CWndResizer();
    ~CWndResizer();
    CWndResizer(const CWndResizer&) = delete;
    CWndResizer& operator=(const CWndResizer&) = delete;

    // Attaches to a window (not owned), taking its client area as the root's rectangle.
    bool Attach(IResizerWindow* window);
    // Attaches to a Qt window: its controls are its child widgets by their "controlId" property.
    bool Hook(QWidget* window);
    // Forgets the window and deletes every child of the root; true when it was attached.
    bool Detach();
    bool IsAttached() const { return m_window != nullptr; }
    CRootPanel& Root() { return m_root; }

    // Recomputes the tree from the client area and moves the controls.
    void LayoutNow();
    // What the window's messages do.
    void OnLButtonDown(POINT point);
    void OnMouseMove(bool leftDown, POINT point);
    void OnLButtonUp(POINT point);
    CSpitterPanel* ActiveSplitter() const { return m_active; }
    int DragOffset() const { return m_dragOffset; }

    // Keeps a window rectangle being dragged by the edge within the window sizes; the opposite edge
    // never moves.
    static void LimitSizingRect(int edge, RECT& window, SIZE minimum, SIZE maximum);

    // Moves the controls of the panel's subtree: the batch of placement 0, then those of placement 1.
    void PlacementPass(CPanel& panel);

    // The panels of the tree, depth first (a panel before its children), for painting and tests.
    static void Walk(CPanel& panel, std::vector<CPanel*>& out);
    std::vector<CPanel*> AllPanels();

private:
    void UpdateDragOffset(POINT point);
    CSpitterPanel* FindSplitter(CPanel& panel, POINT point) const;
    void ReleaseSplitter();

    IResizerWindow* m_window = nullptr;
    std::unique_ptr<IResizerWindow> m_ownedWindow;  // the Qt window's adapter
    CRootPanel m_root;
    CSpitterPanel* m_active = nullptr;
    int32_t m_dragOffset = 0;
};
