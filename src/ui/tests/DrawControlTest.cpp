// Draw objects (drawing and hit tests), the drawing control (filing, topics, painting over its target,
// label text editing) and its tools, driven by mouse scripts on a real target window.
#include "ui/controls/DrawControl.h"
#include "ui/controls/DrawObject.h"
#include "ui/controls/DrawTools.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace {

// --- draw objects -------------------------------------------------------------------------------------------

// A shape with the points on a 200 x 150 canvas.
template <typename Shape>
std::shared_ptr<Shape> MakeShape(std::vector<QPoint> points)
{
    auto shape = std::make_shared<Shape>();
    shape->SetPoints(points);
    shape->SetCanvasSize(QSize(200, 150));
    return shape;
}

QImage Canvas(QColor fill = Qt::transparent)
{
    QImage image(200, 150, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

void Render(QImage& image, const std::vector<std::shared_ptr<CDrawObject>>& shapes, bool showHandles = true)
{
    QPainter painter(&image);
    for (const auto& shape : shapes) {
        shape->Draw(painter, showHandles);
    }
}

TEST(DrawAppearanceTest, AssignmentClearsTheHatchAndCopyKeepsIt)
{
    CDrawAppearance original;
    EXPECT_EQ(original.lineColor, 0xFFFF0000u);
    EXPECT_EQ(original.lineWidth, 5);
    EXPECT_EQ(original.handleColor, 0xFFFFFF00u);
    EXPECT_EQ(original.hatch, 1);
    EXPECT_EQ(original.hatchStyle, kHatchDiagonalCross);
    EXPECT_EQ(original.opacity, 100);
    EXPECT_EQ(original.fontSize, 12);

    const CDrawAppearance copy(original);
    EXPECT_EQ(copy.hatch, 1);
    CDrawAppearance assigned;
    assigned.opacity = 20;
    assigned = original;
    EXPECT_EQ(assigned.hatch, 0);
    EXPECT_EQ(assigned.opacity, 100);
    EXPECT_EQ(assigned.lineColor, original.lineColor);
}

TEST(DrawAppearanceTest, OpacityBecomesTheAlphaByte)
{
    struct Case {
        int opacity;
        uint32_t alpha;
    };
    for (const Case& c : {Case{100, 255}, Case{50, 127}, Case{0, 0}, Case{1, 2}, Case{99, 252}}) {
        EXPECT_EQ(MakeColor(c.opacity, 0xFF123456), (c.alpha << 24) | 0x123456u) << c.opacity;
    }
}

TEST(DrawObjectTest, OpacityFiftyDrawsWithAlpha127AndHandlesKeepTheirs)
{
    auto rect = MakeShape<CDrawRectangle>({{20, 20}, {120, 100}});
    CDrawAppearance look;
    look.opacity = 50;
    look.fillColor = 0xFF00FF00;
    rect->SetAppearance(look);  // assigned: solid fill
    rect->SetSelectedAppearance(look);
    rect->SetFill(true);
    rect->SetSelected(true);
    QImage image = Canvas();
    Render(image, {rect});
    const QColor inside = image.pixelColor(70, 60);
    EXPECT_EQ(inside.alpha(), 127);
    EXPECT_EQ(inside.green(), 255);
    EXPECT_EQ(inside.red(), 0);
    const QColor handle = image.pixelColor(20, 20);  // the handle of the first corner, opaque yellow
    EXPECT_EQ(handle.alpha(), 255);
    EXPECT_EQ(handle.red(), 255);
    EXPECT_EQ(handle.green(), 255);
    EXPECT_EQ(handle.blue(), 0);
}

TEST(DrawObjectTest, ConstructedAppearanceDrawsRedOutlineAndHatchOnBlack)
{
    auto outline = MakeShape<CDrawRectangle>({{20, 20}, {90, 90}});
    QImage image = Canvas();
    Render(image, {outline});
    EXPECT_EQ(image.pixelColor(20, 50), QColor(255, 0, 0));   // on the edge
    EXPECT_EQ(image.pixelColor(21, 50), QColor(255, 0, 0));   // inside the 5-px line (17.5 to 22.5)
    EXPECT_EQ(image.pixelColor(23, 50).alpha(), 0);
    EXPECT_EQ(image.pixelColor(50, 50).alpha(), 0);           // outline only

    auto hatched = MakeShape<CDrawRectangle>({{100, 20}, {180, 100}});
    hatched->SetFill(true);
    image = Canvas();
    Render(image, {hatched});
    int red = 0;
    int black = 0;
    for (int x = 110; x < 170; ++x) {
        const QColor c = image.pixelColor(x, 60);
        red += c == QColor(255, 0, 0);
        black += c == QColor(0, 0, 0);
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(black, red);  // thin diagonal lines over opaque black
}

TEST(DrawObjectTest, DisabledShapesAreGreyAndFilledDisabledEllipseHasNoOutline)
{
    auto ellipse = MakeShape<CDrawEllipse>({{40, 40}, {160, 110}});
    CDrawAppearance look;
    look.fillColor = 0xFF0000FF;
    ellipse->SetAppearance(look);
    ellipse->SetFill(true);
    QImage image = Canvas();
    Render(image, {ellipse});
    EXPECT_EQ(image.pixelColor(100, 75), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(100, 41), QColor(255, 0, 0));  // red outline across the edge

    ellipse->SetEnabled(false);
    image = Canvas();
    Render(image, {ellipse});
    EXPECT_EQ(image.pixelColor(100, 75), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(image.pixelColor(100, 38).alpha(), 0);  // no outline beyond the fill
}

TEST(DrawObjectTest, MarkedRectangleIsDottedRedAndMarkedPolygonSolidRed)
{
    CDrawAppearance blue;
    blue.lineColor = 0xFF0000FF;
    blue.lineWidth = 2;
    auto rect = MakeShape<CDrawRectangle>({{20, 20}, {180, 130}});
    rect->SetAppearance(blue);
    rect->SetMarked(true);
    QImage image = Canvas();
    Render(image, {rect});
    int red = 0;
    int clear = 0;
    for (int x = 30; x < 170; ++x) {
        const QColor c = image.pixelColor(x, 20);
        red += c.red() > 200 && c.blue() < 50 && c.alpha() > 200;
        clear += c.alpha() < 50;
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(clear, 20);  // dots with gaps

    auto polygon = MakeShape<CDrawPolygon>({{20, 20}, {180, 20}, {100, 130}});
    polygon->SetAppearance(blue);
    polygon->SetMarked(true);
    image = Canvas();
    Render(image, {polygon});
    for (int x = 30; x < 170; ++x) {
        const QColor c = image.pixelColor(x, 20);
        ASSERT_TRUE(c.red() > 200 && c.blue() < 50) << x;
    }
}

TEST(DrawObjectTest, FilledPolygonShowsOnlyItsFillAndTwoPointsAHairline)
{
    auto polygon = MakeShape<CDrawPolygon>({{20, 20}, {180, 20}, {100, 130}});
    polygon->SetFill(true);
    CDrawAppearance look;
    look.fillColor = 0xFF00FF00;
    look.lineColor = 0xFFFF00FF;
    polygon->SetAppearance(look);
    QImage image = Canvas();
    Render(image, {polygon});
    EXPECT_EQ(image.pixelColor(100, 50), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(100, 18).alpha(), 0);  // no outline above the top edge

    polygon->RemovePoint(3);
    ASSERT_EQ(polygon->GetPointCount(), 2);
    image = Canvas();
    Render(image, {polygon});
    EXPECT_GT(image.pixelColor(100, 20).alpha(), 100);
    EXPECT_EQ(image.pixelColor(100, 22).alpha(), 0);  // one pixel wide
}

TEST(DrawObjectTest, FillOutsideClipEndsWithItsShape)
{
    // The first rectangle fills the canvas outside itself; a later shape inside that area still draws.
    auto outside = MakeShape<CDrawRectangle>({{40, 30}, {160, 120}});
    CDrawAppearance grey;
    grey.fillColor = 0xFF404040;
    outside->SetAppearance(grey);
    outside->SetFill(true);
    outside->SetFillOutside(true);
    ASSERT_TRUE(outside->CanFillOutside());
    auto later = MakeShape<CDrawRectangle>({{80, 60}, {120, 90}});
    CDrawAppearance green;
    green.fillColor = 0xFF00FF00;
    later->SetAppearance(green);
    later->SetFill(true);

    QImage image = Canvas(Qt::white);
    Render(image, {outside, later});
    EXPECT_EQ(image.pixelColor(10, 10), QColor(0x40, 0x40, 0x40));  // outside filled
    EXPECT_EQ(image.pixelColor(50, 40), QColor(Qt::white));         // inside left alone
    EXPECT_EQ(image.pixelColor(100, 75), QColor(0, 255, 0));        // the later shape is not clipped away
    EXPECT_FALSE(CDrawEllipse().CanFillOutside());
    EXPECT_FALSE(CDrawPolyline().CanFillOutside());
}

TEST(DrawObjectTest, HitTestTable)
{
    auto line = MakeShape<CDrawPolyline>({{20, 50}, {180, 50}});  // width 5: 2.5 px each side
    auto rect = MakeShape<CDrawRectangle>({{20, 20}, {80, 60}});
    auto filled = MakeShape<CDrawPolygon>({{100, 20}, {190, 20}, {190, 120}, {100, 120}});
    filled->SetFill(true);
    auto hollow = MakeShape<CDrawPolygon>({{100, 20}, {190, 20}, {190, 120}, {100, 120}});
    struct Case {
        const char* what;
        IDrawObject* shape;
        QPoint point;
        int expected;
    };
    const Case cases[] = {
        {"on the line", line.get(), {100, 50}, 0},
        {"2 px beside the line", line.get(), {100, 52}, 0},
        {"2 px above the line", line.get(), {100, 48}, 0},
        {"3 px beside the line", line.get(), {100, 53}, -1},
        {"3 px above the line", line.get(), {100, 47}, -1},
        {"before the line's flat end", line.get(), {17, 50}, -1},
        {"line end, unselected: no handle", line.get(), {179, 50}, 0},
        {"just past the line's flat end", line.get(), {181, 50}, -1},
        {"rectangle inside", rect.get(), {50, 40}, 0},
        {"rectangle left edge counts", rect.get(), {20, 40}, 0},
        {"rectangle right edge does not", rect.get(), {80, 40}, -1},
        {"filled polygon inside", filled.get(), {140, 70}, 0},
        {"hollow polygon inside", hollow.get(), {140, 70}, -1},
        {"hollow polygon on its outline", hollow.get(), {102, 70}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shape->HitTest(c.point), c.expected) << c.what;
    }

    // Handles answer only on selected shapes, within their 7 x 7 squares.
    line->SetSelected(true);
    EXPECT_EQ(line->HitTest({180, 50}), 2);
    EXPECT_EQ(line->HitTest({183, 53}), 2);
    EXPECT_EQ(line->HitTest({184, 50}), -1);
    EXPECT_EQ(line->HitTest({17, 47}), 1);
    EXPECT_EQ(line->GetHandleRect(1), QRect(17, 47, 7, 7));
}

TEST(DrawObjectTest, RectangleTestsMeetTheOutlineNotTheInside)
{
    auto filled = MakeShape<CDrawPolygon>({{20, 20}, {180, 20}, {180, 130}, {20, 130}});
    filled->SetFill(true);
    EXPECT_FALSE(filled->HitTestRect(QRect(60, 60, 20, 20)));  // wholly inside: the fill does not count
    EXPECT_TRUE(filled->HitTestRect(QRect(10, 60, 20, 20)));   // across the left edge
    auto rect = MakeShape<CDrawRectangle>({{20, 20}, {80, 60}});
    EXPECT_TRUE(rect->HitTestRect(QRect(70, 50, 20, 20)));
    EXPECT_FALSE(rect->HitTestRect(QRect(80, 50, 20, 20)));  // touching edges do not meet
    auto line = MakeShape<CDrawPolyline>({{20, 50}, {180, 50}});
    EXPECT_TRUE(line->HitTestRect(QRect(90, 40, 10, 9)));    // reaches y 48, inside the widened line
    EXPECT_FALSE(line->HitTestRect(QRect(90, 30, 10, 10)));  // ends at y 40
}

TEST(DrawObjectTest, PointsBoundsAndReset)
{
    CDrawPolyline line;
    EXPECT_EQ(line.GetBoundingRect(), QRect(0, 0, 0, 0));
    line.AddPoint({30, 40});
    EXPECT_EQ(line.GetBoundingRect(), QRect(0, 0, 0, 0));  // one point: no bounds
    line.AddPoint({10, 90});
    line.AddPoint({50, 60});
    const QRect bounds = line.GetBoundingRect();
    EXPECT_EQ(bounds.x(), 10);
    EXPECT_EQ(bounds.y(), 40);
    EXPECT_EQ(bounds.width(), 40);
    EXPECT_EQ(bounds.height(), 50);
    EXPECT_EQ(line.GetPoint(0), QPoint(0, 0));
    EXPECT_EQ(line.GetPoint(4), QPoint(0, 0));
    line.SetPoint(4, {1, 1});
    line.RemovePoint(0);
    EXPECT_EQ(line.GetPointCount(), 3);
    line.Offset(5, -5);
    EXPECT_EQ(line.GetPoint(1), QPoint(35, 35));
    line.SetTextA("Gate 정문");
    EXPECT_EQ(line.GetText(), QString::fromUtf8("Gate 정문"));
    EXPECT_EQ(line.GetTextA(), "Gate 정문");
    line.SetId(7);
    line.SetSelected(true);
    line.SetMarked(true);
    line.SetVisible(false);
    line.Reset();
    EXPECT_EQ(line.GetId(), 0);
    EXPECT_FALSE(line.IsSelected());
    EXPECT_FALSE(line.IsMarked());
    EXPECT_TRUE(line.IsVisible());
    EXPECT_EQ(line.GetPointCount(), 3);
    EXPECT_EQ(line.GetTextA(), "Gate 정문");
}

// White pixels of the text beyond the label's right edge (its shadow is black).
int WhiteRightOf(const QImage& image, int x)
{
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int px = x; px < image.width(); ++px) {
            const QColor c = image.pixelColor(px, y);
            white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    }
    return white;
}

TEST(DrawObjectTest, LabelTextIsElidedExceptWhileEditing)
{
    auto label = MakeShape<CDrawLabel>({{20, 60}, {80, 90}});
    EXPECT_TRUE(label->GetShowText());
    EXPECT_TRUE(label->GetFill());
    label->SetShowText(false);  // labels always fill and show their text
    label->SetFill(false);
    EXPECT_TRUE(label->GetShowText());
    EXPECT_TRUE(label->GetFill());
    label->SetText("Loading dock entrance");
    QImage image = Canvas(Qt::black);
    Render(image, {label});
    EXPECT_EQ(WhiteRightOf(image, 82), 0);
    label->SetEditing(true);
    image = Canvas(Qt::black);
    Render(image, {label});
    EXPECT_GT(WhiteRightOf(image, 82), 20);
    // The caret stands after the whole text, on the text's line.
    const QPoint end = label->GetCaretPos(static_cast<int>(label->GetText().size()));
    EXPECT_GT(end.x(), 80);
    EXPECT_LT(end.y(), 90);
    EXPECT_GT(label->GetTextHeight(), 10);
    label->SetText("");
    EXPECT_EQ(label->GetCaretPos(0), QPoint(50, 75 - label->GetTextHeight() / 2));
}

// --- drawing control and tools -----------------------------------------------------------------------------

// The target: a window that paints its own dark picture, as a video tile would.
class Target : public QWidget {
public:
    Target() { resize(320, 240); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    }
};

struct Published {
    std::string topic;
    intptr_t first;
    intptr_t second;
};

// Records every topic of the control and of its tool, in the order they happen.
class Recorder {
public:
    explicit Recorder(CDrawControl& control) : m_control(control)
    {
        control.Subscribe("0recorder", &Recorder::Record, this, 0);
    }
    void WatchTool()
    {
        if (m_control.GetTool()) {
            m_control.GetTool()->Subscribe("0recorder", &Recorder::Record, this, 0);
        }
    }
    std::vector<std::string> Topics() const
    {
        std::vector<std::string> topics;
        for (const auto& p : log) {
            topics.push_back(p.topic);
        }
        return topics;
    }
    std::vector<Published> log;

private:
    static void Record(const PublishedMessage& message)
    {
        static_cast<Recorder*>(message.context)
            ->log.push_back({message.topic, static_cast<intptr_t>(message.first), static_cast<intptr_t>(message.second)});
    }
    CDrawControl& m_control;
};

void Mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Qt::MouseButtons buttons = Qt::NoButton;
    if (type == QEvent::MouseButtonPress) {
        buttons = button;
    } else if (type == QEvent::MouseMove) {
        buttons = button;  // the button held while moving (none between polygon clicks)
        button = Qt::NoButton;
    }
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

void Press(QWidget* t, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { Mouse(t, QEvent::MouseButtonPress, p, Qt::LeftButton, m); }
void Drag(QWidget* t, QPoint p) { Mouse(t, QEvent::MouseMove, p, Qt::LeftButton); }
void Hover(QWidget* t, QPoint p) { Mouse(t, QEvent::MouseMove, p, Qt::NoButton); }
void Release(QWidget* t, QPoint p) { Mouse(t, QEvent::MouseButtonRelease, p, Qt::LeftButton); }
void RightClick(QWidget* t, QPoint p)
{
    Mouse(t, QEvent::MouseButtonPress, p, Qt::RightButton);
    Mouse(t, QEvent::MouseButtonRelease, p, Qt::RightButton);
}
void Click(QWidget* t, QPoint p)
{
    Press(t, p);
    Release(t, p);
}

void Key(QWidget* target, int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &event);
}

struct Fixture {
    Target target;
    CDrawControl control;
    Recorder recorder{control};

    explicit Fixture(int tool)
    {
        control.Attach(&target);
        control.SelectTool(tool);
        recorder.WatchTool();
    }
    std::shared_ptr<IDrawObject> Only() const
    {
        const auto objects = control.GetObjects();
        return objects.size() == 1 ? objects.begin()->second : nullptr;
    }
};

using Topics = std::vector<std::string>;

TEST(DrawControlTest, IdsCountUpFromTheFirstValue)
{
    EXPECT_EQ(CDrawControl::kFirstObjectId, -2147483645);
    CDrawControl control;
    const auto a = control.CreateObject(kDrawRectangle);
    const auto b = control.CreateObject(kDrawLabel);
    ASSERT_TRUE(a && b);
    EXPECT_GE(a->GetId(), CDrawControl::kFirstObjectId);
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
    EXPECT_EQ(CDrawControl::NewId(), b->GetId() + 1);
    EXPECT_EQ(control.CreateObject(6), nullptr);
    EXPECT_EQ(control.CreateObject(0), nullptr);
}

TEST(DrawControlTest, CreatedObjectsTakeTheControlsSettings)
{
    Target target;
    CDrawControl control;
    control.Attach(&target);
    CDrawAppearance look;
    look.lineColor = 0xFF00FF00;
    look.opacity = 70;
    control.SetAppearance(look);
    control.SetFill(true);
    control.SetShowText(true);
    const auto shape = control.CreateObject(kDrawEllipse);
    EXPECT_EQ(shape->GetAppearance().lineColor, 0xFF00FF00u);
    EXPECT_EQ(shape->GetAppearance().opacity, 70);
    EXPECT_EQ(shape->GetAppearance().hatch, 0);  // arrives assigned
    EXPECT_EQ(shape->GetCanvasSize(), QSize(320, 240));
    EXPECT_TRUE(shape->GetFill());
    EXPECT_TRUE(shape->GetShowText());
    EXPECT_EQ(static_cast<CDrawObject*>(shape.get())->GetOwner(), &control);
    EXPECT_EQ(control.GetObjectCount(), 0);  // not filed until added
    control.AddObject(shape);
    control.SetShowText(false);  // reaches the filed shapes too
    control.SetFill(false);
    EXPECT_FALSE(shape->GetShowText());
    EXPECT_FALSE(shape->GetFill());
}

TEST(DrawControlTest, RectangleToolScript)
{
    Fixture f(kToolRectangle);
    Press(&f.target, {40, 30});
    Drag(&f.target, {90, 70});
    Drag(&f.target, {120, 100});
    Release(&f.target, {120, 100});
    const auto shape = f.Only();
    ASSERT_TRUE(shape);
    EXPECT_EQ(f.recorder.Topics(), (Topics{"TOOL_OBJECT_ADDED", "MSG_OBJECT_ADDED"}));
    EXPECT_EQ(f.recorder.log[1].first, shape->GetId());
    EXPECT_EQ(shape->GetType(), kDrawRectangle);
    EXPECT_EQ(shape->GetPoints(), (std::vector<QPoint>{{40, 30}, {120, 100}}));
    EXPECT_TRUE(shape->IsSelected());
    EXPECT_EQ(shape->GetOrder(), 1);
}

TEST(DrawControlTest, RectangleWithoutSizeIsTakenAwayUnannounced)
{
    Fixture f(kToolRectangle);
    Click(&f.target, {40, 30});
    EXPECT_EQ(f.control.GetObjectCount(), 0);
    EXPECT_EQ(f.recorder.Topics(), (Topics{"MSG_OBJECT_REMOVED", "MSG_OBJECT_ORDER_UPDATED"}));
}

TEST(DrawControlTest, PolygonToolScript)
{
    Fixture f(kToolPolygon);
    const QPoint a(30, 30), b(200, 40), c(120, 180);
    Press(&f.target, a);
    Release(&f.target, a);
    Hover(&f.target, {100, 35});  // the next vertex follows the mouse to B
    Hover(&f.target, b);
    Press(&f.target, b);
    Release(&f.target, b);
    Hover(&f.target, {150, 120});
    Hover(&f.target, c);
    Press(&f.target, c);
    Release(&f.target, c);
    Hover(&f.target, {60, 150});  // the vertex that follows the mouse
    EXPECT_TRUE(f.control.GetTool()->IsDrawing());
    EXPECT_TRUE(f.recorder.Topics().empty());
    RightClick(&f.target, {60, 150});
    const auto shape = f.Only();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetType(), kDrawPolygon);
    EXPECT_EQ(shape->GetPoints(), (std::vector<QPoint>{a, b, c}));
    EXPECT_EQ(f.recorder.Topics(), (Topics{"TOOL_OBJECT_ADDED", "MSG_OBJECT_ADDED"}));
    EXPECT_FALSE(f.control.GetTool()->IsDrawing());
}

TEST(DrawControlTest, RightClickAfterTheFirstClickRemovesTheShape)
{
    for (int tool : {kToolPolygon, kToolPolyline}) {
        Fixture f(tool);
        Click(&f.target, {30, 30});
        RightClick(&f.target, {80, 80});
        EXPECT_EQ(f.control.GetObjectCount(), 0) << tool;
        EXPECT_EQ(f.recorder.Topics(), (Topics{"MSG_OBJECT_REMOVED", "MSG_OBJECT_ORDER_UPDATED"})) << tool;
    }
}

TEST(DrawControlTest, AShapeInProgressHoldsAtMostTwentyPoints)
{
    Fixture f(kToolPolyline);
    for (int i = 0; i < 25; ++i) {
        Click(&f.target, {10 + i * 10, 20 + (i % 2) * 30});
    }
    ASSERT_TRUE(f.Only());
    EXPECT_EQ(f.Only()->GetPointCount(), CToolPolyShape::kMaxPoints);
    RightClick(&f.target, {300, 200});
    EXPECT_EQ(f.Only()->GetPointCount(), 19);
    EXPECT_EQ(f.Only()->GetType(), kDrawPolyline);
    EXPECT_EQ(f.recorder.Topics(), (Topics{"TOOL_OBJECT_ADDED", "MSG_OBJECT_ADDED"}));
}

TEST(DrawControlTest, DragOutsideThePinsThePointToTheEdge)
{
    Fixture f(kToolRectangle);
    Press(&f.target, {100, 100});
    Drag(&f.target, {500, -40});
    Release(&f.target, {500, -40});
    ASSERT_TRUE(f.Only());
    EXPECT_EQ(f.Only()->GetPoint(2), QPoint(320, 0));
}

TEST(DrawControlTest, LabelToolAnnouncesEvenWithoutSizeAtHalfOpacity)
{
    Fixture f(kToolLabel);
    EXPECT_EQ(f.control.GetTool()->GetType(), kToolPolygon);  // the polygon tool's code
    EXPECT_NE(std::dynamic_pointer_cast<CToolLabel>(f.control.GetTool()), nullptr);
    Click(&f.target, {50, 50});
    const auto label = f.Only();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetType(), kDrawLabel);
    EXPECT_EQ(label->GetAppearance().opacity, 50);
    EXPECT_EQ(label->GetSelectedAppearance().opacity, 50);
    EXPECT_EQ(f.recorder.Topics(), (Topics{"TOOL_OBJECT_ADDED", "MSG_OBJECT_ADDED"}));
}

// Files a rectangle with the two corners into the control.
std::shared_ptr<IDrawObject> AddRect(CDrawControl& control, QPoint a, QPoint b)
{
    auto shape = control.CreateObject(kDrawRectangle);
    shape->AddPoint(a);
    shape->AddPoint(b);
    control.AddObject(shape);
    return shape;
}

TEST(DrawControlTest, PointerBandSelectsWhatItMeets)
{
    Fixture f(kToolPointer);
    const auto left = AddRect(f.control, {20, 20}, {60, 60});
    const auto right = AddRect(f.control, {200, 20}, {260, 60});
    const auto low = AddRect(f.control, {20, 150}, {60, 200});
    low->SetSelected(true);
    Press(&f.target, {10, 10});
    Drag(&f.target, {100, 40});
    EXPECT_EQ(f.control.GetObjectCount(), 4);  // the band is a shape while it lasts
    Drag(&f.target, {220, 40});
    Release(&f.target, {220, 40});
    EXPECT_EQ(f.control.GetObjectCount(), 3);
    EXPECT_TRUE(left->IsSelected());
    EXPECT_TRUE(right->IsSelected());
    EXPECT_FALSE(low->IsSelected());
    EXPECT_EQ(f.recorder.Topics(), (Topics{"MSG_OBJECT_REMOVED", "MSG_OBJECT_ORDER_UPDATED", "TOOL_SELECT_UPDATED",
                                           "MSG_SELECTION_UPDATED"}));
}

TEST(DrawControlTest, ControlPressKeepsTheSelectionUntilTheReleaseDecides)
{
    Fixture f(kToolPointer);
    const auto left = AddRect(f.control, {20, 20}, {60, 60});
    const auto right = AddRect(f.control, {200, 20}, {260, 60});
    right->SetSelected(true);
    Press(&f.target, {10, 10}, Qt::ControlModifier);
    EXPECT_TRUE(right->IsSelected());
    Drag(&f.target, {100, 100});
    Release(&f.target, {100, 100});
    EXPECT_TRUE(left->IsSelected());
    EXPECT_FALSE(right->IsSelected());  // the band did not meet it
}

TEST(DrawControlTest, ABandWithoutWidthSelectsByThePoint)
{
    Fixture f(kToolPointer);
    const auto shape = AddRect(f.control, {20, 20}, {60, 60});
    Click(&f.target, {40, 40});
    EXPECT_TRUE(shape->IsSelected());
}

TEST(DrawControlTest, PointerWithoutBandSelectsTheLowestIdUnderThePoint)
{
    Target target;
    CDrawControl control;
    control.Attach(&target);
    control.SetTool(std::make_shared<CToolPointer>(&control, true, false));
    Recorder recorder(control);
    const auto first = AddRect(control, {20, 20}, {100, 100});
    const auto second = AddRect(control, {50, 50}, {150, 150});
    Click(&target, {70, 70});
    EXPECT_TRUE(first->IsSelected());
    EXPECT_FALSE(second->IsSelected());
    EXPECT_EQ(recorder.Topics(), (Topics{"MSG_SELECTION_UPDATED"}));
}

TEST(DrawControlTest, MovingSelectedShapesStopsAtTheWindowEdge)
{
    Fixture f(kToolPointer);
    const auto shape = AddRect(f.control, {20, 20}, {60, 60});
    shape->SetSelected(true);
    Press(&f.target, {40, 40});
    Drag(&f.target, {50, 45});
    EXPECT_EQ(shape->GetPoint(1), QPoint(30, 25));
    Drag(&f.target, {30, 45});  // would take its left to 10: fine
    EXPECT_EQ(shape->GetPoint(1), QPoint(10, 25));
    Drag(&f.target, {10, 45});  // would take it to -10: refused, the step is lost
    EXPECT_EQ(shape->GetPoint(1), QPoint(10, 25));
    Release(&f.target, {10, 45});
    EXPECT_EQ(f.recorder.Topics(), (Topics{"TOOL_OBJECT_UPDATED", "MSG_OBJECT_POINT_UPDATED"}));
    EXPECT_EQ(f.recorder.log[1].first, 0);
}

TEST(DrawControlTest, GrabbingAHandleDeselectsTheOthersAndReportsTheHandle)
{
    Fixture f(kToolPointer);
    const auto a = AddRect(f.control, {20, 20}, {60, 60});
    const auto b = AddRect(f.control, {100, 100}, {150, 150});
    a->SetSelected(true);
    b->SetSelected(true);
    Press(&f.target, {150, 150});  // b's second corner
    EXPECT_FALSE(a->IsSelected());
    Drag(&f.target, {170, 160});
    Release(&f.target, {170, 160});
    EXPECT_EQ(b->GetPoint(2), QPoint(170, 160));
    EXPECT_EQ(f.recorder.Topics(), (Topics{"TOOL_OBJECT_UPDATED", "MSG_OBJECT_POINT_UPDATED"}));
    EXPECT_EQ(f.recorder.log[1].first, 2);

    f.control.SetEditable(false);  // handles are not grabbed: the press moves the shape instead
    f.recorder.log.clear();
    Press(&f.target, {100, 100});
    Release(&f.target, {100, 100});
    EXPECT_EQ(f.recorder.log.at(1).first, 0);
}

void Veto(const PublishedMessage& message)
{
    *reinterpret_cast<int*>(message.second) = 0;
}

TEST(DrawControlTest, AVetoedRemovalKeepsTheShapeButRenumbersAllTheSame)
{
    CDrawControl control;
    Recorder recorder(control);
    const auto shape = AddRect(control, {1, 1}, {5, 5});
    control.Subscribe("veto", &Veto, nullptr, 0, "MSG_OBJECT_REMOVED");
    control.RemoveObject(shape->GetId());
    EXPECT_EQ(control.GetObjectCount(), 1);
    EXPECT_EQ(recorder.Topics(), (Topics{"MSG_OBJECT_REMOVED", "MSG_OBJECT_ORDER_UPDATED"}));
    control.Unsubscribe("veto");
    control.RemoveObject(shape->GetId());
    EXPECT_EQ(control.GetObjectCount(), 0);
    control.RemoveObject(12345);  // unknown: only the renumbering
    EXPECT_EQ(recorder.Topics().back(), "MSG_OBJECT_ORDER_UPDATED");
}

void VetoAll(const PublishedMessage& message)
{
    *reinterpret_cast<int*>(message.first) = 0;
}

TEST(DrawControlTest, RemovingAllAsksOnceAndCanBeVetoed)
{
    CDrawControl control;
    Recorder recorder(control);
    control.RemoveAllObjects();
    EXPECT_TRUE(recorder.log.empty());
    AddRect(control, {1, 1}, {5, 5});
    AddRect(control, {1, 1}, {9, 9});
    control.Subscribe("veto", &VetoAll, nullptr, 0, "MSG_OBJECT_ALL_REMOVED");
    control.RemoveAllObjects();
    EXPECT_EQ(control.GetObjectCount(), 2);
    control.Unsubscribe("veto");
    control.RemoveAllObjects();
    EXPECT_EQ(control.GetObjectCount(), 0);
    EXPECT_EQ(recorder.Topics(), (Topics{"MSG_OBJECT_ALL_REMOVED", "MSG_OBJECT_ALL_REMOVED"}));
}

struct Renumber {
    CDrawControl* control;
    int newId;
    int handled;
};

void RenumberAdded(const PublishedMessage& message)
{
    auto* r = static_cast<Renumber*>(message.context);
    const auto shape = r->control->GetObject(static_cast<int>(static_cast<intptr_t>(message.first)));
    shape->SetId(r->newId);
    *reinterpret_cast<int*>(message.number) = r->handled;
}

TEST(DrawControlTest, AnAddedShapeRenumberedByASubscriberIsFiledUnderItsNewId)
{
    for (int handled : {0, 1}) {
        Fixture f(kToolRectangle);
        Renumber renumber{&f.control, 777, handled};
        f.control.Subscribe("renumber", &RenumberAdded, &renumber, 0, "MSG_OBJECT_ADDED");
        Press(&f.target, {10, 10});
        Drag(&f.target, {50, 50});
        Release(&f.target, {50, 50});
        const auto objects = f.control.GetObjects();
        ASSERT_EQ(objects.size(), 1u) << handled;
        if (handled == 0) {
            EXPECT_EQ(objects.begin()->first, 777);
            EXPECT_EQ(f.recorder.Topics(), (Topics{"TOOL_OBJECT_ADDED", "MSG_OBJECT_ADDED", "MSG_OBJECT_REMOVED"}));
        } else {
            EXPECT_NE(objects.begin()->first, 777);  // left where it was
            EXPECT_EQ(f.recorder.Topics(), (Topics{"TOOL_OBJECT_ADDED", "MSG_OBJECT_ADDED"}));
        }
    }
}

TEST(DrawControlTest, ReorderNumbersByOrderUnlessLocked)
{
    CDrawControl control;
    const auto a = AddRect(control, {1, 1}, {5, 5});
    const auto b = AddRect(control, {1, 1}, {5, 5});
    const auto c = AddRect(control, {1, 1}, {5, 5});
    a->SetOrder(30);
    b->SetOrder(10);
    c->SetOrder(20);
    control.LockOrder();
    control.ReorderObjects(false);
    EXPECT_EQ(a->GetOrder(), 30);
    control.UnlockOrder();
    control.ReorderObjects(false);
    EXPECT_EQ(b->GetOrder(), 1);
    EXPECT_EQ(c->GetOrder(), 2);
    EXPECT_EQ(a->GetOrder(), 3);
    EXPECT_EQ(control.GetObjectsInOrder().front(), b);
}

TEST(DrawControlTest, PaintsAfterTheTargetInIdOrderSkippingHiddenShapes)
{
    Target target;
    CDrawControl control;
    control.Attach(&target);
    Recorder recorder(control);
    const auto a = AddRect(control, {20, 20}, {120, 120});
    const auto hidden = AddRect(control, {30, 30}, {60, 60});
    const auto b = AddRect(control, {80, 80}, {200, 200});
    hidden->SetVisible(false);
    for (const auto& [shape, colour] : {std::pair{a, 0xFFFF0000u}, std::pair{b, 0xFF0000FFu}}) {
        CDrawAppearance look;
        look.fillColor = colour;
        shape->SetAppearance(look);
        shape->SetFill(true);
    }
    a->SetOrder(2);  // orders do not change the paint order
    b->SetOrder(1);
    const QImage shot = target.grab().toImage();
    EXPECT_GT(target.paints, 0);
    EXPECT_EQ(shot.pixelColor(100, 100), QColor(0, 0, 255));  // b over a: b has the higher id
    EXPECT_EQ(shot.pixelColor(300, 220), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(recorder.Topics(), (Topics{"MSG_OBJECT_BEFORE_DRAW", "MSG_OBJECT_BEFORE_DRAW"}));
    EXPECT_EQ(recorder.log[0].first, a->GetId());
    EXPECT_EQ(recorder.log[1].first, b->GetId());
}

TEST(DrawControlTest, ExternalPaintLeavesPaintingToTheOwner)
{
    Target target;
    CDrawControl control;
    control.Attach(&target);
    control.SetExternalPaint(true);
    Recorder recorder(control);
    const auto shape = AddRect(control, {20, 20}, {120, 120});
    shape->SetFill(true);
    const QImage shot = target.grab().toImage();
    EXPECT_EQ(shot.pixelColor(60, 60), QColor(0x20, 0x20, 0x20));
    control.Invalidate();
    EXPECT_EQ(recorder.Topics(), (Topics{"MSG_INVALIDATE_CONTROL"}));
    QImage own(320, 240, QImage::Format_ARGB32);
    own.fill(Qt::black);
    QPainter painter(&own);
    control.DrawObjects(painter);
    painter.end();
    EXPECT_NE(own.pixelColor(60, 60), QColor(Qt::black));
}

TEST(DrawControlTest, AttachingElsewhereGivesTheFirstTargetBack)
{
    Target first;
    Target second;
    CDrawControl control;
    control.Attach(&first);
    control.SelectTool(kToolRectangle);
    EXPECT_TRUE(first.hasMouseTracking());
    control.Attach(&second);
    EXPECT_FALSE(first.hasMouseTracking());
    Press(&first, {10, 10});
    Release(&first, {50, 50});
    EXPECT_EQ(control.GetObjectCount(), 0);
    Press(&second, {10, 10});
    Drag(&second, {50, 50});
    Release(&second, {50, 50});
    EXPECT_EQ(control.GetObjectCount(), 1);

    CDrawControl other;  // a second control takes the target over
    other.Attach(&second);
    EXPECT_EQ(control.GetTarget(), nullptr);
    EXPECT_EQ(other.GetTarget(), &second);
}

// Files a selected label of (40, 40)-(200, 80) into the control.
std::shared_ptr<IDrawObject> AddSelectedLabel(CDrawControl& control)
{
    auto label = control.CreateObject(kDrawLabel);
    label->AddPoint({40, 40});
    label->AddPoint({200, 80});
    label->SetSelected(true);
    control.AddObject(label);
    return label;
}

TEST(DrawControlTest, TextEditingOfALabelWithTypedAndComposedInput)
{
    Fixture f(kToolRectangle);
    const auto label = AddSelectedLabel(f.control);
    label->SetText("Gate");

    Key(&f.target, Qt::Key_Return);
    ASSERT_TRUE(f.control.IsEditing());
    EXPECT_TRUE(static_cast<CDrawLabel*>(label.get())->IsEditing());
    const QRect caret = f.control.GetCaretRect();
    EXPECT_EQ(caret.width(), 2);
    EXPECT_EQ(caret.height(), static_cast<CDrawLabel*>(label.get())->GetTextHeight());

    Key(&f.target, Qt::Key_Space, " ");
    Key(&f.target, Qt::Key_A, "A");
    Key(&f.target, Qt::Key_Tab, "\t");  // not a printable character
    EXPECT_EQ(label->GetText(), "Gate A");
    EXPECT_GT(f.control.GetCaretRect().x(), caret.x());

    // Korean arrives composed: the syllable in progress shows, then the commit replaces it.
    QInputMethodEvent composing(QString::fromUtf8("ㅎ"), {});
    QApplication::sendEvent(&f.target, &composing);
    EXPECT_EQ(label->GetText(), QString::fromUtf8("Gate Aㅎ"));
    QInputMethodEvent composing2(QString::fromUtf8("하"), {});
    QApplication::sendEvent(&f.target, &composing2);
    EXPECT_EQ(label->GetText(), QString::fromUtf8("Gate A하"));
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("한"));
    QApplication::sendEvent(&f.target, &commit);
    EXPECT_EQ(label->GetText(), QString::fromUtf8("Gate A한"));

    Key(&f.target, Qt::Key_Backspace);
    Key(&f.target, Qt::Key_Backspace);
    EXPECT_EQ(label->GetText(), "Gate ");

    // While editing, the tool hears no mouse.
    Press(&f.target, {250, 150});
    Drag(&f.target, {300, 200});
    Release(&f.target, {300, 200});
    EXPECT_EQ(f.control.GetObjectCount(), 1);

    Key(&f.target, Qt::Key_Return);
    EXPECT_FALSE(f.control.IsEditing());
    EXPECT_FALSE(static_cast<CDrawLabel*>(label.get())->IsEditing());
    EXPECT_EQ(f.recorder.Topics(), (Topics{"MSG_OBJECT_UPDATED"}));
    EXPECT_EQ(f.recorder.log[0].first, label->GetId());
    EXPECT_TRUE(f.control.GetCaretRect().isNull());

    // Editing that ends with the text it began with announces nothing.
    f.recorder.log.clear();
    Key(&f.target, Qt::Key_Return);
    Key(&f.target, Qt::Key_X, "x");
    Key(&f.target, Qt::Key_Backspace);
    Key(&f.target, Qt::Key_Return);
    EXPECT_TRUE(f.recorder.log.empty());
}

TEST(DrawControlTest, EnterWithoutASelectedLabelDoesNothingAndKeysStayWithAnEditableTarget)
{
    Fixture f(kToolPointer);
    const auto shape = AddRect(f.control, {20, 20}, {60, 60});
    shape->SetSelected(true);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&f.target, &enter);
    EXPECT_FALSE(f.control.IsEditing());
    EXPECT_TRUE(enter.isAccepted());  // taken by the target, not passed to a dialog's default button
}

TEST(DrawControlTest, AKeyEndsEditingOnceTheControlIsNoLongerEditable)
{
    Fixture f(kToolPointer);
    const auto label = AddSelectedLabel(f.control);
    f.control.BeginEditText(label);
    Key(&f.target, Qt::Key_B, "b");
    f.control.SetEditable(false);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QApplication::sendEvent(&f.target, &key);
    EXPECT_FALSE(f.control.IsEditing());
    EXPECT_EQ(label->GetText(), "b");
    EXPECT_EQ(f.recorder.Topics(), (Topics{"MSG_OBJECT_UPDATED"}));
}

TEST(DrawControlTest, TheCaretBlinks)
{
    Fixture f(kToolPointer);
    const auto label = AddSelectedLabel(f.control);
    f.target.show();
    Key(&f.target, Qt::Key_Return);
    ASSERT_TRUE(f.control.IsEditing());
    const QRect caret = f.control.GetCaretRect();
    auto caretLit = [&] {
        const QColor c = f.target.grab().toImage().pixelColor(caret.center());
        return c == QColor(Qt::white);
    };
    bool seenOn = false;
    bool seenOff = false;
    EXPECT_TRUE(uitest::WaitFor([&] {
        (caretLit() ? seenOn : seenOff) = true;
        return seenOn && seenOff;
    }));
    f.control.EndEditText();
}

}  // namespace
