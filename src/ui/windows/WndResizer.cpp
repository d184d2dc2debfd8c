#include "ui/windows/WndResizer.h"

#include <algorithm>
#include <cstdio>

namespace {

int32_t& Lo(RECT& r, bool x)
{
    return x ? r.left : r.top;
}

int32_t& Hi(RECT& r, bool x)
{
    return x ? r.right : r.bottom;
}

int32_t Extent(const RECT& r, bool x)
{
    return x ? r.Width() : r.Height();
}

int32_t Clamp(int32_t v, int32_t minimum, int32_t maximum)
{
    // Raise to the minimum, then lower to the maximum.
    return std::min(std::max(v, minimum), maximum);
}

// The anchor rule along one axis: lo/hi the child's edges, p the parent's.
void AnchorAxis(int32_t pLo, int32_t pHi, int32_t& lo, int32_t& hi, int32_t offLo, int32_t offHi, int32_t minimum,
                int32_t maximum, bool centre, bool anchorLo, bool anchorHi, bool keepFar)
{
    const int32_t w = Clamp(hi - lo, minimum, maximum);
    if (centre) {
        lo = pLo + (pHi - pLo - w) / 2;
        hi = lo + w;
    } else if (anchorLo && anchorHi) {
        lo = pLo + offLo;
        hi = pHi - offHi;
        const int32_t size = hi - lo;
        const int32_t limited = Clamp(size, minimum, maximum);
        if (limited != size) {
            if (keepFar) {
                lo = hi - limited;
            } else {
                hi = lo + limited;
            }
        }
    } else if (anchorLo) {
        lo = pLo + offLo;
        hi = lo + w;
    } else if (anchorHi) {
        hi = pHi - offHi;
        lo = hi - w;
    }
}

}  // namespace

using Panel = CWndResizer::CPanel;

// Panel ---------------------------------------------------------------------------------------------------------------

Panel::CPanel(const RECT& rect, std::string panelName) : RECT(rect), name(std::move(panelName)) {}

Panel::~CPanel() = default;

IResizerWindow* Panel::OwnerWindow() const
{
    return parent != nullptr ? parent->OwnerWindow() : nullptr;
}

bool Panel::AddChild(std::unique_ptr<CPanel> panel)
{
    if (!panel || panel->parent != nullptr) {
        return false;
    }
    panel->leftOffset = panel->left - left;
    panel->topOffset = panel->top - top;
    panel->rightOffset = right - panel->right;
    panel->bottomOffset = bottom - panel->bottom;
    panel->parent = this;
    children.push_back(std::move(panel));
    return true;
}

bool Panel::Adopt(CPanel* panel)
{
    if (panel == nullptr) {
        return false;
    }
    std::unique_ptr<CPanel> owned;
    if (panel->parent != nullptr) {
        owned = panel->parent->RemoveChild(panel);
        if (!owned) {
            return false;
        }
    }
    return AddChild(std::move(owned));
}

std::unique_ptr<Panel> Panel::RemoveChild(CPanel* panel)
{
    auto it = std::find_if(children.begin(), children.end(), [panel](const auto& c) { return c.get() == panel; });
    if (it == children.end()) {
        return nullptr;
    }
    std::unique_ptr<CPanel> owned = std::move(*it);
    children.erase(it);
    // A removed panel keeps no pointer to a parent that may go before it.
    owned->parent = nullptr;
    return owned;
}

bool Panel::SetAnchor(uint32_t flags)
{
    if ((flags & (kAnchorTop | kAnchorBottom | kAnchorVCentre)) == 0) {
        flags |= kAnchorTop;
    }
    if ((flags & (kAnchorLeft | kAnchorRight | kAnchorHCentre)) == 0) {
        flags |= kAnchorLeft;
    }
    anchor = flags;
    return true;
}

bool Panel::SetMinSize(int32_t width, int32_t height)
{
    if (width > maxSize.cx || height > maxSize.cy) {
        return false;
    }
    minSize = SIZE{width, height};
    return true;
}

bool Panel::SetMaxSize(int32_t width, int32_t height)
{
    if (width < minSize.cx || height < minSize.cy) {
        return false;
    }
    maxSize = SIZE{width, height};
    return true;
}

void Panel::ApplyAnchor(CPanel& child) const
{
    const uint32_t a = child.anchor;
    AnchorAxis(left, right, child.left, child.right, child.leftOffset, child.rightOffset, child.minSize.cx,
               child.maxSize.cx, (a & kAnchorHCentre) != 0, (a & kAnchorLeft) != 0, (a & kAnchorRight) != 0,
               (a & kKeepRight) != 0);
    AnchorAxis(top, bottom, child.top, child.bottom, child.topOffset, child.bottomOffset, child.minSize.cy,
               child.maxSize.cy, (a & kAnchorVCentre) != 0, (a & kAnchorTop) != 0, (a & kAnchorBottom) != 0,
               (a & kKeepBottom) != 0);
}

void Panel::LayoutPlain()
{
    RECT free = *this;
    for (const auto& owned : children) {
        CPanel& child = *owned;
        const int32_t w = child.Width();
        const int32_t h = child.Height();
        switch (child.dock) {
        case kDockLeft:
            child.SetRect({free.left, free.top, free.left + w, free.bottom});
            free.left = child.right;
            break;
        case kDockTop:
            child.SetRect({free.left, free.top, free.right, free.top + h});
            free.top = child.bottom;
            break;
        case kDockRight:
            child.SetRect({free.right - w, free.top, free.right, free.bottom});
            free.right = child.left;
            break;
        case kDockBottom:
            child.SetRect({free.left, free.bottom - h, free.right, free.bottom});
            free.bottom = child.top;
            break;
        case kDockFill:
            child.SetRect(free);
            break;
        default:
            ApplyAnchor(child);
            break;
        }
        child.LayoutChildren();
    }
}

void Panel::LayoutChildren()
{
    LayoutPlain();
}

std::string Panel::Describe() const
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Name(%s), Type(%s), Anchor(%d), Size(w:%d, h:%d), Area(l:%d, t:%d, r:%d, b:%d), "
                  "MinSize(w:%d, h:%d), MaxSize(w:%d, h:%d), Parent(%s), ChildrenCount(%d)",
                  name.c_str(), TypeName(), static_cast<int>(anchor), Width(), Height(), left, top, right, bottom,
                  minSize.cx, minSize.cy, maxSize.cx, maxSize.cy, parent != nullptr ? parent->name.c_str() : "NULL",
                  static_cast<int>(children.size()));
    return text;
}

// Visual panels ---------------------------------------------------------------------------------------------------

void CWndResizer::CVisualPanel::LayoutChildren()
{
    if (IResizerWindow* window = OwnerWindow()) {
        window->Invalidate(previous);
        window->Invalidate(*this);
    }
    previous = *this;
}

std::vector<POINT> CWndResizer::CSplitterGripperPanel::DotPositions(bool shadow) const
{
    std::vector<POINT> dots;
    const int32_t start = shadow ? 0 : 1;
    POINT p{left + start, top + start};
    while ((orientation == 1 ? p.y + 2 : p.x + 2) <= (orientation == 1 ? bottom : right)) {
        dots.push_back(p);
        (orientation == 1 ? p.y : p.x) += 4;
    }
    return dots;
}

// Split container -------------------------------------------------------------------------------------------------

CWndResizer::CSplitContainer* CWndResizer::CSpitterPanel::Container() const
{
    return dynamic_cast<CSplitContainer*>(parent);
}

CWndResizer::CSplitPanel::CSplitPanel(std::unique_ptr<CPanel> panel) : CPanel(panel ? panel->Rect() : RECT{})
{
    anchor = kAnchorAll;
    if (panel) {
        panel->anchor = kAnchorAll;
        content = panel.get();
        CPanel::AddChild(std::move(panel));
    }
}

bool CWndResizer::CSplitPanel::AddChild(std::unique_ptr<CPanel> panel)
{
    return content != nullptr && content->AddChild(std::move(panel));
}

std::unique_ptr<Panel> CWndResizer::CSplitPanel::RemoveChild(CPanel* panel)
{
    return content != nullptr ? content->RemoveChild(panel) : nullptr;
}

CWndResizer::CSplitContainer::CSplitContainer(std::unique_ptr<CPanel> firstPanel, std::unique_ptr<CPanel> secondPanel,
                                              int orient)
    : orientation(orient)
{
    const bool x = orientation == 1;
    const RECT a = firstPanel ? firstPanel->Rect() : RECT{};
    const RECT b = secondPanel ? secondPanel->Rect() : RECT{};
    SetRect({std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)});
    RECT gap = *this;
    Lo(gap, x) = x ? a.right : a.bottom;
    Hi(gap, x) = x ? b.left : b.top;
    splitterWidth = std::max(0, Extent(gap, x));
    const int32_t size = Extent(*this, x);
    ratio = size > 0 ? static_cast<double>(Extent(a, x)) / size : 0.5;
    auto firstHalf = std::make_unique<CSplitPanel>(std::move(firstPanel));
    auto secondHalf = std::make_unique<CSplitPanel>(std::move(secondPanel));
    auto bar = std::make_unique<CSpitterPanel>(gap, "_splitter");
    first = firstHalf.get();
    second = secondHalf.get();
    splitter = bar.get();
    CPanel::AddChild(std::move(firstHalf));
    CPanel::AddChild(std::move(secondHalf));
    CPanel::AddChild(std::move(bar));
    SetFixedPanel(0);
}

bool CWndResizer::CSplitContainer::AddChild(std::unique_ptr<CPanel> panel)
{
    // Exactly the two halves and the splitter.
    if (this->children.size() >= 3) {
        return false;
    }
    return CPanel::AddChild(std::move(panel));
}

void CWndResizer::CSplitContainer::SetFixedPanel(int half)
{
    fixedHalf = half;
    // The halves' own anchors: a fixed half keeps its size from its outer edge; the other edges follow
    // the container and are then set by the split.
    const uint32_t across = orientation == 1 ? (kAnchorTop | kAnchorBottom) : (kAnchorLeft | kAnchorRight);
    const uint32_t nearEdge = orientation == 1 ? kAnchorLeft : kAnchorTop;
    const uint32_t farEdge = orientation == 1 ? kAnchorRight : kAnchorBottom;
    first->anchor = across | nearEdge | (half == 1 ? 0 : farEdge);
    second->anchor = across | farEdge | (half == 2 ? 0 : nearEdge);
}

void CWndResizer::CSplitContainer::LayoutChildren()
{
    LayoutPlain();
    const bool x = orientation == 1;
    if (Extent(*this, x) < (x ? minSize.cx : minSize.cy)) {
        return;
    }
    RECT& a = *first;
    RECT& b = *second;
    const int32_t g = splitterWidth;
    const int32_t minA = x ? first->minSize.cx : first->minSize.cy;
    const int32_t minB = x ? second->minSize.cx : second->minSize.cy;
    if (fixedHalf == 1) {
        Lo(b, x) = Hi(a, x) + g;
        if (Extent(b, x) < minB) {
            Lo(b, x) = Hi(b, x) - minB;
            Hi(a, x) = Lo(b, x) - g;
        }
    } else if (fixedHalf == 2) {
        Hi(a, x) = Lo(b, x) - g;
        if (Extent(a, x) < minA) {
            Hi(a, x) = Lo(a, x) + minA;
            Lo(b, x) = Hi(a, x) + g;
        }
    } else {
        Hi(a, x) = Lo(a, x) + static_cast<int32_t>(Extent(*this, x) * ratio);
        if (Extent(a, x) < minA) {
            Hi(a, x) = Lo(a, x) + minA;
        }
        Lo(b, x) = Hi(a, x) + g;
        if (Extent(b, x) < minB) {
            Lo(b, x) = Hi(b, x) - minB;
            Hi(a, x) = Lo(b, x) - g;
        }
    }
    if (x) {
        splitter->SetRect({a.right, top, b.left, bottom});
    } else {
        splitter->SetRect({left, a.bottom, right, b.top});
    }
    first->LayoutChildren();
    second->LayoutChildren();
    splitter->LayoutChildren();
}

void CWndResizer::CSplitContainer::UpdateRatio()
{
    const bool x = orientation == 1;
    const int32_t size = Extent(*this, x);
    if (size > 0) {
        ratio = static_cast<double>(Extent(*first, x)) / size;
    }
}

void CWndResizer::CSplitContainer::MoveSplitter(int32_t p)
{
    const bool x = orientation == 1;
    Hi(*first, x) = p;
    Lo(*second, x) = p + splitterWidth;
    UpdateRatio();
    const int fixed = fixedHalf;
    fixedHalf = 0;
    LayoutChildren();
    UpdateRatio();
    fixedHalf = fixed;
}

// Flow and table --------------------------------------------------------------------------------------------------

void CWndResizer::CFlowLayoutPanel::LayoutChildren()
{
    if (children.empty()) {
        return;
    }
    // Rows (direction 3) or columns: "along" runs within a row, "across" from row to row.
    const bool rows = direction == 3;
    const int32_t gapAlong = rows ? horizontalGap : verticalGap;
    const int32_t gapAcross = rows ? verticalGap : horizontalGap;
    const int32_t startAlong = rows ? left : top;
    const int32_t endAlong = rows ? right : bottom;
    int32_t along = startAlong;
    int32_t across = rows ? top : left;
    int32_t band = 0;
    bool firstChild = true;
    for (const auto& owned : children) {
        CPanel& child = *owned;
        const int32_t sizeAlong = rows ? child.Width() : child.Height();
        const int32_t sizeAcross = rows ? child.Height() : child.Width();
        if (!firstChild && along + sizeAlong > endAlong) {
            along = startAlong;
            across += band + gapAcross;
            band = 0;
        }
        firstChild = false;
        const int32_t w = child.Width();
        const int32_t h = child.Height();
        if (rows) {
            child.SetRect({along, across, along + w, across + h});
        } else {
            child.SetRect({across, along, across + w, along + h});
        }
        child.LayoutChildren();
        band = std::max(band, sizeAcross);
        along += sizeAlong + gapAlong;
    }
}

CWndResizer::CTableLayoutPanel::~CTableLayoutPanel()
{
    cells.clear();
    rows = 0;
    columns = 0;
}

void CWndResizer::CTableLayoutPanel::SetTableSize(int rowCount, int columnCount)
{
    cells.clear();
    rows = std::max(0, rowCount);
    columns = std::max(0, columnCount);
    for (int r = 0; r < rows; ++r) {
        auto& row = cells.emplace_back();
        for (int c = 0; c < columns; ++c) {
            auto cell = std::make_unique<CTableCellPanel>(RECT{}, "cell");
            cell->parent = this;
            row.push_back(std::move(cell));
        }
    }
}

CWndResizer::CTableCellPanel* CWndResizer::CTableLayoutPanel::Cell(int row, int column) const
{
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
        return nullptr;
    }
    return cells[static_cast<size_t>(row)][static_cast<size_t>(column)].get();
}

void CWndResizer::CTableLayoutPanel::LayoutChildren()
{
    if (rows <= 0 || columns <= 0) {
        return;
    }
    int32_t fixedHeights = 0;
    for (const auto& row : cells) {
        fixedHeights += std::max(0, row.front()->cellHeight);
    }
    int32_t fixedWidths = 0;
    for (const auto& cell : cells.front()) {
        fixedWidths += std::max(0, cell->cellWidth);
    }
    // Both divide by the full count, fixed rows and columns included.
    const int32_t autoWidth = std::max(0, (Width() - fixedWidths) / columns);
    const int32_t autoHeight = std::max(0, (Height() - fixedHeights) / rows);
    int32_t y = top;
    for (const auto& row : cells) {
        const int32_t h = row.front()->cellHeight < 0 ? autoHeight : row.front()->cellHeight;
        int32_t x = left;
        for (const auto& cell : row) {
            const int32_t w = cell->cellWidth < 0 ? autoWidth : cell->cellWidth;
            cell->SetRect({x, y, x + w, y + h});
            cell->LayoutChildren();
            x += w;
        }
        y += h;
    }
}

// Resizer ---------------------------------------------------------------------------------------------------------

CWndResizer::CWndResizer()
{
    m_root.name = "_root";
}

CWndResizer::~CWndResizer()
{
    Detach();
}

bool CWndResizer::Attach(IResizerWindow* window)
{
    if (window == nullptr || m_window != nullptr) {
        return false;
    }
    m_window = window;
    m_root.window = window;
    m_root.SetRect(window->GetClientRect());
    return true;
}

bool CWndResizer::Detach()
{
    if (m_window == nullptr) {
        return false;
    }
    ReleaseSplitter();
    m_root.children.clear();
    m_root.window = nullptr;
    m_window = nullptr;
    m_ownedWindow.reset();
    return true;
}

void CWndResizer::LayoutNow()
{
    if (m_window == nullptr) {
        return;
    }
    RECT r = m_window->GetClientRect();
    // A scrolling window lays its panels out over the whole scrollable extent, moved with the scroll.
    const IResizerWindow::ScrollInfo horizontal = m_window->GetScroll(false);
    if (horizontal.present) {
        r.left -= horizontal.position;
        r.right = r.left + horizontal.maximum;
    }
    const IResizerWindow::ScrollInfo vertical = m_window->GetScroll(true);
    if (vertical.present) {
        r.top -= vertical.position;
        r.bottom = r.top + vertical.maximum;
    }
    r.right = r.left + Clamp(r.Width(), m_root.minSize.cx, m_root.maxSize.cx);
    r.bottom = r.top + Clamp(r.Height(), m_root.minSize.cy, m_root.maxSize.cy);
    m_root.SetRect(r);
    m_window->SetSizeLimits(m_root.minSize, m_root.maxSize);
    m_root.LayoutChildren();
    PlacementPass(m_root);
}

void CWndResizer::Walk(CPanel& panel, std::vector<CPanel*>& out)
{
    out.push_back(&panel);
    for (const auto& child : panel.children) {
        Walk(*child, out);
    }
    if (auto* table = dynamic_cast<CTableLayoutPanel*>(&panel)) {
        for (int r = 0; r < table->RowCount(); ++r) {
            for (int c = 0; c < table->ColumnCount(); ++c) {
                Walk(*table->Cell(r, c), out);
            }
        }
    }
}

std::vector<Panel*> CWndResizer::AllPanels()
{
    std::vector<CPanel*> all;
    Walk(m_root, all);
    return all;
}

void CWndResizer::PlacementPass(CPanel& panel)
{
    if (m_window == nullptr) {
        return;
    }
    std::vector<CPanel*> all;
    Walk(panel, all);
    bool batch = false;
    for (int mode = 0; mode <= 1; ++mode) {
        for (CPanel* p : all) {
            auto* control = dynamic_cast<CUIPanel*>(p);
            if (control != nullptr && control->placement == mode) {
                // A panel whose id names no control is skipped.
                batch |= m_window->MoveControl(control->id, *control, mode == 1) && mode == 0;
            }
        }
        if (mode == 0 && batch) {
            m_window->Invalidate(panel);
        }
    }
}

void CWndResizer::LimitSizingRect(int edge, RECT& window, SIZE minimum, SIZE maximum)
{
    const bool leftEdge = edge == kEdgeLeft || edge == kEdgeTopLeft || edge == kEdgeBottomLeft;
    const bool rightEdge = edge == kEdgeRight || edge == kEdgeTopRight || edge == kEdgeBottomRight;
    const bool topEdge = edge == kEdgeTop || edge == kEdgeTopLeft || edge == kEdgeTopRight;
    const bool bottomEdge = edge == kEdgeBottom || edge == kEdgeBottomLeft || edge == kEdgeBottomRight;
    auto limit = [](int32_t& nearEdge, int32_t& farEdge, bool moveNear, int32_t lo, int32_t hi) {
        if (farEdge - nearEdge < lo) {
            (moveNear ? nearEdge = farEdge - lo : farEdge = nearEdge + lo);
        }
        if (farEdge - nearEdge > hi) {
            (moveNear ? nearEdge = farEdge - hi : farEdge = nearEdge + hi);
        }
    };
    if (leftEdge || rightEdge) {
        limit(window.left, window.right, leftEdge, minimum.cx, maximum.cx);
    }
    if (topEdge || bottomEdge) {
        limit(window.top, window.bottom, topEdge, minimum.cy, maximum.cy);
    }
}

void CWndResizer::UpdateDragOffset(POINT point)
{
    if (m_active == nullptr) {
        return;
    }
    CSplitContainer* container = m_active->Container();
    const bool x = container == nullptr || container->orientation == 1;
    const int32_t p = x ? point.x : point.y;
    const int32_t lo = x ? m_active->left : m_active->top;
    const int32_t hi = x ? m_active->right : m_active->bottom;
    m_dragOffset = p < lo ? 0 : std::min(p, hi) - lo;
}

CWndResizer::CSpitterPanel* CWndResizer::FindSplitter(CPanel& panel, POINT point) const
{
    std::vector<CPanel*> all;
    Walk(panel, all);
    for (CPanel* p : all) {
        auto* bar = dynamic_cast<CSpitterPanel*>(p);
        if (bar == nullptr || bar->Container() == nullptr || bar->Container()->splitterFixed) {
            continue;
        }
        if (point.x >= bar->left && point.x < bar->right && point.y >= bar->top && point.y < bar->bottom) {
            return bar;
        }
    }
    return nullptr;
}

void CWndResizer::ReleaseSplitter()
{
    if (m_active != nullptr && m_window != nullptr) {
        m_window->SetCapture(false);
        m_window->RestoreCursor();
    }
    m_active = nullptr;
}

void CWndResizer::OnLButtonDown(POINT point)
{
    UpdateDragOffset(point);
}

void CWndResizer::OnMouseMove(bool leftDown, POINT point)
{
    if (m_window == nullptr) {
        return;
    }
    if (m_active != nullptr && !leftDown) {
        const CSpitterPanel& bar = *m_active;
        const bool inside = point.x >= bar.left && point.x < bar.right && point.y >= bar.top && point.y < bar.bottom;
        if (!inside || !m_window->IsWindowUnder(point)) {
            ReleaseSplitter();
        }
    }
    if (m_active == nullptr) {
        CSpitterPanel* bar = FindSplitter(m_root, point);
        if (bar == nullptr || !m_window->IsWindowUnder(point)) {
            return;
        }
        m_active = bar;
        m_window->SetCapture(true);
        m_window->SetSizingCursor(bar->Container()->orientation);
    }
    if (leftDown) {
        CSplitContainer* container = m_active->Container();
        container->MoveSplitter((container->orientation == 1 ? point.x : point.y) - m_dragOffset);
        UpdateDragOffset(point);
        PlacementPass(*container);
    }
}

void CWndResizer::OnLButtonUp(POINT point)
{
    OnMouseMove(false, point);
}
