// The resizer's layout rules, as tables of rectangles, and the resizer driving a window.
#include "ui/windows/WndResizer.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace {

using R = CWndResizer;

std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// A window of the test's own: a client rectangle, scroll state, and a log of what the resizer did.
class FakeWindow : public IResizerWindow {
public:
    RECT client{0, 0, 400, 300};
    ScrollInfo horizontal;
    ScrollInfo vertical;
    std::map<int, RECT> controls;  // the controls the window has, where they are
    std::vector<std::string> log;
    bool windowUnder = true;
    bool captured = false;
    int cursor = 0;  // 0 arrow, 1 west-east, 2 north-south

    RECT GetClientRect() const override { return client; }
    ScrollInfo GetScroll(bool v) const override { return v ? vertical : horizontal; }
    bool MoveControl(int id, const RECT& rect, bool repaint) override
    {
        auto it = controls.find(id);
        if (it == controls.end()) {
            return false;
        }
        it->second = rect;
        log.push_back((repaint ? "own " : "batch ") + std::to_string(id));
        return true;
    }
    void Invalidate(const RECT& rect) override { log.push_back("invalidate " + Str(rect)); }
    bool IsWindowUnder(POINT) const override { return windowUnder; }
    void SetCapture(bool capture) override { captured = capture; }
    void SetSizingCursor(int orientation) override { cursor = orientation == 1 ? 1 : 2; }
    void RestoreCursor() override { cursor = 0; }
};

std::unique_ptr<R::CPanel> PanelAt(RECT r, uint32_t anchor, SIZE minSize = {0, 0}, SIZE maxSize = {R::kNoLimit, R::kNoLimit})
{
    auto panel = std::make_unique<R::CPanel>(r, "p");
    panel->anchor = anchor;
    panel->minSize = minSize;
    panel->maxSize = maxSize;
    return panel;
}

struct AnchorCase {
    const char* what;
    RECT parent;      // the parent when the child is added
    RECT child;
    uint32_t anchor;
    SIZE minSize;
    SIZE maxSize;
    RECT newParent;   // the parent after resizing
    RECT expected;
};

TEST(WndResizerPanels, AnchorRules)
{
    const SIZE none{0, 0};
    const SIZE nomax{R::kNoLimit, R::kNoLimit};
    const AnchorCase cases[] = {
        {"left and top keep their offsets and the size", {0, 0, 400, 300}, {10, 20, 110, 70}, 1 | 2, none, nomax,
         {0, 0, 800, 600}, {10, 20, 110, 70}},
        {"right and bottom move the panel with those edges", {0, 0, 400, 300}, {290, 230, 390, 290}, 4 | 8, none,
         nomax, {0, 0, 500, 400}, {390, 330, 490, 390}},
        {"left and right stretch", {0, 0, 400, 300}, {10, 10, 390, 40}, 1 | 2 | 4, none, nomax, {0, 0, 600, 300},
         {10, 10, 590, 40}},
        {"left and right below the minimum grow past the right edge", {0, 0, 400, 300}, {10, 10, 390, 40},
         1 | 2 | 4, {300, 0}, nomax, {0, 0, 200, 300}, {10, 10, 310, 40}},
        {"with flag 64 they keep the right offset and grow past the left edge", {0, 0, 400, 300}, {10, 10, 390, 40},
         1 | 2 | 4 | 64, {300, 0}, nomax, {0, 0, 200, 300}, {-110, 10, 190, 40}},
        {"left and right above the maximum stop at it", {0, 0, 400, 300}, {10, 10, 390, 40}, 1 | 2 | 4, none,
         {500, R::kNoLimit}, {0, 0, 1000, 300}, {10, 10, 510, 40}},
        {"top and bottom below the minimum, flag 128 keeps the bottom", {0, 0, 400, 300}, {10, 10, 50, 290},
         1 | 2 | 8 | 128, {0, 200}, nomax, {0, 0, 400, 100}, {10, -110, 50, 90}},
        {"a centred panel narrower than its minimum is widened and stays centred", {0, 0, 400, 300},
         {150, 10, 250, 40}, 0x10 | 2, {120, 0}, nomax, {50, 0, 250, 300}, {90, 10, 210, 40}},
        {"centred both ways in a parent away from the origin", {0, 0, 400, 300}, {150, 100, 250, 200}, 0x10 | 0x20,
         none, nomax, {100, 100, 301, 401}, {150, 200, 250, 300}},
        {"right only keeps the width and moves the left edge", {0, 0, 400, 300}, {300, 0, 380, 20}, 4 | 2, none,
         nomax, {0, 0, 300, 300}, {200, 0, 280, 20}},
    };
    for (const AnchorCase& c : cases) {
        R::CPanel parent(c.parent, "parent");
        ASSERT_TRUE(parent.AddChild(PanelAt(c.child, c.anchor, c.minSize, c.maxSize)));
        parent.SetRect(c.newParent);
        parent.LayoutChildren();
        EXPECT_EQ(Str(parent.Children()[0]->Rect()), Str(c.expected)) << c.what;
    }
}

TEST(WndResizerPanels, DockingTakesTheFreeAreaInOrder)
{
    R::CPanel parent({0, 0, 500, 300}, "parent");
    auto add = [&](int dock, RECT r) {
        auto p = std::make_unique<R::CPanel>(r, "d");
        p->dock = dock;
        R::CPanel* raw = p.get();
        parent.AddChild(std::move(p));
        return raw;
    };
    R::CPanel* left = add(R::kDockLeft, {0, 0, 120, 10});
    R::CPanel* top = add(R::kDockTop, {0, 0, 10, 40});
    R::CPanel* right = add(R::kDockRight, {0, 0, 60, 10});
    R::CPanel* bottom = add(R::kDockBottom, {0, 0, 10, 30});
    R::CPanel* fill = add(R::kDockFill, {0, 0, 1, 1});
    parent.SetRect({0, 0, 800, 600});
    parent.LayoutChildren();
    EXPECT_EQ(Str(left->Rect()), Str({0, 0, 120, 600}));
    EXPECT_EQ(Str(top->Rect()), Str({120, 0, 800, 40}));
    EXPECT_EQ(Str(right->Rect()), Str({740, 40, 800, 600}));
    EXPECT_EQ(Str(bottom->Rect()), Str({120, 570, 740, 600}));
    EXPECT_EQ(Str(fill->Rect()), Str({120, 40, 740, 570})) << "the fill child gets the rest";
}

TEST(WndResizerPanels, SplitContainerByRatioAndByFixedHalf)
{
    struct Case {
        const char* what;
        int fixed;
        int newWidth;
        int32_t firstRight;
        int32_t secondLeft;
    };
    // Halves of 200 and 196 side by side with a 4-pixel splitter, in a container 400 wide.
    const Case cases[] = {
        {"ratio 0.5: both halves grow together", 0, 800, 400, 404},
        {"ratio 0.5: both halves shrink together", 0, 200, 100, 104},
        {"the first half keeps its width", 1, 800, 200, 204},
        {"the second half keeps its width", 2, 800, 600, 604},
    };
    for (const Case& c : cases) {
        R::CPanel root({0, 0, 400, 300}, "root");
        auto split = std::make_unique<R::CSplitContainer>(std::make_unique<R::CPanel>(RECT{0, 0, 200, 300}),
                                                          std::make_unique<R::CPanel>(RECT{204, 0, 400, 300}), 1);
        split->anchor = R::kAnchorAll;
        split->SetFixedPanel(c.fixed);
        R::CSplitContainer* container = split.get();
        ASSERT_TRUE(root.AddChild(std::move(split)));
        EXPECT_DOUBLE_EQ(container->ratio, 0.5);
        EXPECT_EQ(container->splitterWidth, 4);
        root.SetRect({0, 0, c.newWidth, 300});
        root.LayoutChildren();
        EXPECT_EQ(container->First()->right, c.firstRight) << c.what;
        EXPECT_EQ(container->Second()->left, c.secondLeft) << c.what;
        EXPECT_EQ(Str(container->Splitter()->Rect()), Str({c.firstRight, 0, c.secondLeft, 300})) << c.what;
        EXPECT_EQ(container->First()->Content()->right, c.firstRight) << "the content follows its half";
    }
}

TEST(WndResizerPanels, SplitContainerKeepsExactlyItsThreeChildrenAndTheHalvesMinimums)
{
    R::CSplitContainer split(std::make_unique<R::CPanel>(RECT{0, 0, 200, 100}),
                             std::make_unique<R::CPanel>(RECT{205, 0, 400, 100}), 1);
    EXPECT_FALSE(split.AddChild(std::make_unique<R::CPanel>()));
    EXPECT_EQ(split.RemoveChild(split.First()), nullptr);
    EXPECT_FALSE(split.First()->SetAnchor(R::kAnchorLeft)) << "a half refuses anchor changes";
    // Children of a half go to its content panel.
    EXPECT_TRUE(split.First()->AddChild(std::make_unique<R::CPanel>(RECT{10, 10, 20, 20})));
    EXPECT_EQ(split.First()->Content()->Children().size(), 1u);

    split.Second()->minSize = {150, 0};
    split.MoveSplitter(350);
    EXPECT_EQ(split.Second()->left, 250) << "a drag stops at the second half's minimum";
    EXPECT_EQ(split.First()->right, 245);
    EXPECT_NEAR(split.ratio, 245.0 / 400.0, 1e-9);
    split.First()->minSize = {120, 0};
    split.MoveSplitter(30);
    EXPECT_EQ(split.First()->right, 120) << "and at the first half's";
}

TEST(WndResizerPanels, TableAndFlow)
{
    R::CTableLayoutPanel table({0, 0, 300, 200}, "table");
    table.SetTableSize(2, 2);
    table.Cell(0, 0)->cellWidth = 100;
    table.Cell(0, 0)->cellHeight = 50;
    table.LayoutChildren();
    // Both divide by the full count: (300 - 100) / 2 and (200 - 50) / 2.
    EXPECT_EQ(Str(table.Cell(0, 0)->Rect()), Str({0, 0, 100, 50}));
    EXPECT_EQ(Str(table.Cell(0, 1)->Rect()), Str({100, 0, 200, 50}));
    EXPECT_EQ(Str(table.Cell(1, 0)->Rect()), Str({0, 50, 100, 125}));
    EXPECT_EQ(Str(table.Cell(1, 1)->Rect()), Str({100, 50, 200, 125}));

    R::CFlowLayoutPanel flow({10, 10, 210, 400}, "flow");
    flow.horizontalGap = 5;
    flow.verticalGap = 7;
    R::CPanel* a = flow.Add<R::CPanel>(RECT{0, 0, 120, 30});
    R::CPanel* b = flow.Add<R::CPanel>(RECT{0, 0, 100, 20});
    R::CPanel* c = flow.Add<R::CPanel>(RECT{0, 0, 60, 40});
    R::CPanel* wide = flow.Add<R::CPanel>(RECT{0, 0, 300, 10});
    flow.LayoutChildren();
    EXPECT_EQ(Str(a->Rect()), Str({10, 10, 130, 40}));
    EXPECT_EQ(Str(b->Rect()), Str({10, 47, 110, 67})) << "the second child wraps below the first";
    EXPECT_EQ(Str(c->Rect()), Str({115, 47, 175, 87}));
    EXPECT_EQ(Str(wide->Rect()), Str({10, 94, 310, 104})) << "below the taller of the row; sticks out";

    flow.direction = 0;  // columns
    flow.SetRect({0, 0, 400, 60});
    flow.LayoutChildren();
    EXPECT_EQ(Str(a->Rect()), Str({0, 0, 120, 30}));
    EXPECT_EQ(Str(b->Rect()), Str({0, 37, 100, 57}));
    EXPECT_EQ(Str(c->Rect()), Str({125, 0, 185, 40})) << "a new column right of the widest";
}

TEST(WndResizerPanels, AnchorsSizeLimitsAndDescription)
{
    R::CPanel parent({0, 0, 100, 100}, "parent");
    R::CPanel* p = parent.Add<R::CPanel>(RECT{10, 20, 40, 60}, "edit");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->SetAnchor(R::kAnchorRight));
    EXPECT_EQ(p->anchor, R::kAnchorRight | R::kAnchorTop) << "no vertical flag adds top";
    EXPECT_TRUE(p->SetAnchor(R::kAnchorBottom));
    EXPECT_EQ(p->anchor, R::kAnchorBottom | R::kAnchorLeft);
    EXPECT_TRUE(p->SetMaxSize(200, 100));
    EXPECT_FALSE(p->SetMinSize(300, 10)) << "a minimum above the maximum is refused";
    EXPECT_TRUE(p->SetMinSize(20, 10));
    EXPECT_FALSE(p->SetMaxSize(10, 100));
    EXPECT_EQ(p->Describe(),
              "Name(edit), Type(CPanel), Anchor(9), Size(w:30, h:40), Area(l:10, t:20, r:40, b:60), "
              "MinSize(w:20, h:10), MaxSize(w:200, h:100), Parent(parent), ChildrenCount(0)");
    auto removed = parent.RemoveChild(p);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->Parent(), nullptr);
    EXPECT_NE(removed->Describe().find("Parent(NULL)"), std::string::npos);
    EXPECT_EQ(parent.RemoveChild(removed.get()), nullptr);
    R::CPanel other({0, 0, 50, 50}, "other");
    R::CPanel* moved = other.Add<R::CPanel>(RECT{1, 1, 2, 2});
    EXPECT_TRUE(parent.Adopt(moved));
    EXPECT_EQ(moved->Parent(), &parent);
    EXPECT_TRUE(other.Children().empty());
}

TEST(WndResizer, LayoutMovesTheControlsInOneBatchThenTheOnesOnTheirOwn)
{
    FakeWindow window;
    window.controls = {{1, {}}, {2, {}}, {3, {}}};
    CWndResizer resizer;
    ASSERT_TRUE(resizer.Attach(&window));
    R::CRootPanel& root = resizer.Root();
    auto* ok = root.Add<R::CUIPanel>(RECT{300, 260, 380, 290}, 1, "ok");
    ok->anchor = R::kAnchorRight | R::kAnchorBottom;
    auto* list = root.Add<R::CUIPanel>(RECT{10, 10, 390, 250}, 2, "list");
    list->anchor = R::kAnchorAll;
    list->placement = 1;
    root.Add<R::CUIPanel>(RECT{10, 260, 100, 290}, 3, "label");
    root.Add<R::CUIPanel>(RECT{0, 0, 5, 5}, 99, "gone");  // names no control: skipped
    window.client = {0, 0, 600, 500};
    resizer.LayoutNow();
    EXPECT_EQ(Str(window.controls[1]), Str({500, 460, 580, 490}));
    EXPECT_EQ(Str(window.controls[2]), Str({10, 10, 590, 450}));
    EXPECT_EQ(Str(window.controls[3]), Str({10, 260, 100, 290}));
    const std::vector<std::string> expected = {"batch 1", "batch 3", "invalidate (0,0,600,500)", "own 2"};
    EXPECT_EQ(window.log, expected);
}

TEST(WndResizer, AScrolledWindowLaysOutOverItsWholeExtent)
{
    FakeWindow window;
    window.controls = {{1, {}}};
    CWndResizer resizer;
    resizer.Attach(&window);
    auto* bottom = resizer.Root().Add<R::CUIPanel>(RECT{10, 900, 100, 950}, 1, "bottom");
    bottom->anchor = R::kAnchorLeft | R::kAnchorBottom;
    resizer.Root().SetRect({0, 0, 400, 1000});
    // Re-take the offsets against the full extent the window scrolls over.
    resizer.Root().Adopt(bottom);
    window.vertical = {true, 1000, 100};
    resizer.LayoutNow();
    EXPECT_EQ(Str(window.controls[1]), Str({10, 800, 100, 850})) << "100 pixels higher";
    EXPECT_EQ(Str(resizer.Root().Rect()), Str({0, -100, 400, 900}));
}

TEST(WndResizer, RootLimitsClampTheLayoutAndTheSizingRectangle)
{
    FakeWindow window;
    CWndResizer resizer;
    resizer.Attach(&window);
    resizer.Root().minSize = {300, 200};
    resizer.Root().maxSize = {1000, 400};
    window.client = {0, 0, 100, 900};
    resizer.LayoutNow();
    EXPECT_EQ(Str(resizer.Root().Rect()), Str({0, 0, 300, 400})) << "taller than the maximum: clamped, width raised";

    struct Case {
        const char* what;
        int edge;
        RECT dragged;
        RECT expected;
    };
    const Case cases[] = {
        {"bottom-right below the minimum stops there; the top-left stays", R::kEdgeBottomRight, {100, 100, 150, 120},
         {100, 100, 400, 300}},
        {"top-left below the minimum moves the dragged edges out", R::kEdgeTopLeft, {380, 290, 400, 300},
         {100, 100, 400, 300}},
        {"taller than the maximum height is clamped although the width is free", R::kEdgeBottom, {0, 0, 500, 900},
         {0, 0, 500, 400}},
        {"the left edge alone", R::kEdgeLeft, {0, 0, 5000, 300}, {4000, 0, 5000, 300}},
        {"within the limits nothing moves", R::kEdgeRight, {0, 0, 500, 300}, {0, 0, 500, 300}},
    };
    for (const Case& c : cases) {
        RECT r = c.dragged;
        CWndResizer::LimitSizingRect(c.edge, r, {300, 200}, {1000, 400});
        EXPECT_EQ(Str(r), Str(c.expected)) << c.what;
    }
}

TEST(WndResizer, SplitterHoverCaptureAndDrag)
{
    FakeWindow window;
    window.controls = {{1, {}}, {2, {}}};
    CWndResizer resizer;
    resizer.Attach(&window);
    auto left = std::make_unique<R::CUIPanel>(RECT{0, 0, 200, 300}, 1);
    auto right = std::make_unique<R::CUIPanel>(RECT{206, 0, 400, 300}, 2);
    auto* split = resizer.Root().Add<R::CSplitContainer>(std::move(left), std::move(right), 1);
    ASSERT_NE(split, nullptr);
    split->anchor = R::kAnchorAll;
    split->Second()->minSize = {100, 0};
    resizer.LayoutNow();

    resizer.OnMouseMove(false, {203, 50});
    EXPECT_EQ(resizer.ActiveSplitter(), split->Splitter());
    EXPECT_TRUE(window.captured);
    EXPECT_EQ(window.cursor, 1) << "west-east over a side-by-side split";
    resizer.OnLButtonDown({204, 50});
    EXPECT_EQ(resizer.DragOffset(), 4);
    resizer.OnMouseMove(true, {254, 50});
    EXPECT_EQ(split->First()->right, 250);
    EXPECT_EQ(Str(window.controls[1]), Str({0, 0, 250, 300}));
    EXPECT_EQ(Str(window.controls[2]), Str({256, 0, 400, 300}));
    resizer.OnMouseMove(true, {390, 50});
    EXPECT_EQ(window.controls[2].left, 300) << "the drag stops at the second half's minimum";
    resizer.OnLButtonUp({297, 50});
    EXPECT_TRUE(window.captured) << "still over the bar";
    resizer.OnMouseMove(false, {100, 50});
    EXPECT_EQ(resizer.ActiveSplitter(), nullptr);
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(window.cursor, 0) << "the previous cursor is back";

    split->splitterFixed = true;
    resizer.OnMouseMove(false, {297, 50});
    EXPECT_EQ(resizer.ActiveSplitter(), nullptr) << "a fixed splitter shows no sizing cursor";
    EXPECT_EQ(window.cursor, 0);
    EXPECT_TRUE(resizer.Detach());
    EXPECT_TRUE(resizer.Root().Children().empty());
    EXPECT_FALSE(resizer.Detach());
}

TEST(WndResizer, SplitterGripperDots)
{
    R::CSplitterGripperPanel column({10, 0, 14, 16}, 1);
    const std::vector<POINT> white = column.DotPositions(false);
    const std::vector<POINT> shadow = column.DotPositions(true);
    ASSERT_EQ(white.size(), 4u);
    EXPECT_EQ(white[0], (POINT{11, 1}));
    EXPECT_EQ(white[3], (POINT{11, 13})) << "the last square ends inside the panel";
    ASSERT_EQ(shadow.size(), 4u);
    EXPECT_EQ(shadow[3], (POINT{10, 12}));
}

TEST(WndResizer, HookedOnAQtWindowMovesItsControls)
{
    QWidget window;
    window.resize(400, 300);
    QPushButton ok("OK", &window);
    ok.setProperty("controlId", 1);
    ok.setGeometry(300, 260, 80, 30);
    CWndResizer resizer;
    ASSERT_TRUE(resizer.Hook(&window));
    auto* panel = resizer.Root().Add<R::CUIPanel>(RECT{300, 260, 380, 290}, 1);
    panel->anchor = R::kAnchorRight | R::kAnchorBottom;
    resizer.Root().minSize = {200, 150};
    window.show();
    window.resize(600, 450);
    uitest::Flush();
    EXPECT_EQ(ok.geometry(), QRect(500, 410, 80, 30));
    EXPECT_EQ(window.minimumSize(), QSize(200, 150)) << "the root's minimum limits the window";
}

}  // namespace
