#pragma once
// The editable vector shapes a drawing control lays over a window: polylines, polygons, rectangles, text
// labels and ellipses. Points are client pixels of the target window. Each shape draws itself with a
// QPainter, answers hit tests (outlines widened to the line width, 7 x 7 handles on selected shapes) and
// offers point editing. Colours here are ARGB (0xAARRGGBB), not the COLORREFs of the other controls.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class CDrawControl;
class QBrush;
class QColor;
class QFont;
class QPainter;
class QPainterPath;

using ArgbColor = uint32_t;

// Dash styles of outlines.
constexpr int kDashSolid = 0;
constexpr int kDashDash = 1;
constexpr int kDashDot = 2;
constexpr int kDashDashDot = 3;
constexpr int kDashDashDotDot = 4;
// Hatch styles of fills (5: diagonal cross).
constexpr int kHatchHorizontal = 0;
constexpr int kHatchVertical = 1;
constexpr int kHatchForwardDiagonal = 2;
constexpr int kHatchBackwardDiagonal = 3;
constexpr int kHatchCross = 4;
constexpr int kHatchDiagonalCross = 5;

// Shape type codes.
constexpr int kDrawPolyline = 1;
constexpr int kDrawPolygon = 2;
constexpr int kDrawRectangle = 3;
constexpr int kDrawLabel = 4;
constexpr int kDrawEllipse = 5;

class CDrawAppearance {
public:
    CDrawAppearance() = default;
    CDrawAppearance(const CDrawAppearance& other) = default;
    // Copies every field but the hatch flag, which it clears: an assigned appearance fills solid.
    CDrawAppearance& operator=(const CDrawAppearance& other);
    virtual ~CDrawAppearance() = default;

    ArgbColor lineColor = 0xFFFF0000;    // its alpha is replaced by the opacity when drawing
    int32_t lineWidth = 5;
    int32_t dashStyle = kDashSolid;
    ArgbColor handleColor = 0xFFFFFF00;  // used as it is
    ArgbColor fillColor = 0xFFFF0000;    // its alpha is replaced by the opacity
    int32_t hatch = 1;
    int32_t hatchStyle = kHatchDiagonalCross;
    int32_t opacity = 100;               // percent
    int32_t fontSize = 12;               // points
};

// The colour's RGB under the alpha of the opacity: low byte of opacity x 255 / 100 (50 gives 127).
ArgbColor MakeColor(int opacity, ArgbColor colour);
QColor ColorFromArgb(ArgbColor colour);

// Text alignment and trimming of a shape's text.
struct DrawTextFormat {
    bool ellipsis = true;  // a text wider than the shape ends with "…"
};

class IDrawObject {
public:
    virtual ~IDrawObject() = default;

    virtual int GetId() const = 0;
    virtual void SetId(int id) = 0;
    virtual std::vector<QPoint> GetPoints() const = 0;
    virtual void SetPoints(const std::vector<QPoint>& points) = 0;
    virtual bool IsSelected() const = 0;
    virtual void SetSelected(bool selected) = 0;
    virtual CDrawAppearance GetAppearance() const = 0;
    virtual void SetAppearance(const CDrawAppearance& appearance) = 0;
    virtual CDrawAppearance GetSelectedAppearance() const = 0;
    virtual void SetSelectedAppearance(const CDrawAppearance& appearance) = 0;
    virtual int GetPointCount() const = 0;
    // Smallest x and y with the spans to the largest; all zero with fewer than 2 points.
    virtual QRect GetBoundingRect() const = 0;
    // The text in the program's 8-bit encoding (UTF-8).
    virtual std::string GetTextA() const = 0;
    virtual void SetTextA(const std::string& text) = 0;
    virtual QString GetText() const = 0;
    virtual void SetText(const QString& text) = 0;
    virtual bool GetShowText() const = 0;
    virtual void SetShowText(bool show) = 0;
    virtual QSize GetCanvasSize() const = 0;
    virtual void SetCanvasSize(const QSize& size) = 0;
    virtual bool GetFill() const = 0;
    virtual void SetFill(bool fill) = 0;
    virtual void Draw(QPainter& painter, bool showHandles) = 0;
    // Point indexes are 1-based; (0, 0) out of range.
    virtual QPoint GetPoint(int index) const = 0;
    virtual void SetPoint(int index, const QPoint& point) = 0;
    // The 7 x 7 square centred on the point; all zero without points.
    virtual QRect GetHandleRect(int index) const = 0;
    virtual void AddPoint(const QPoint& point) = 0;
    virtual void RemovePoint(int index) = 0;
    // The handle index (selected shapes only), 0 for the shape, -1 for a miss.
    virtual int HitTest(const QPoint& point) const = 0;
    virtual bool HitTestPoint(const QPoint& point) const = 0;
    virtual bool HitTestRect(const QRect& rect) const = 0;
    virtual void Offset(int dx, int dy) = 0;
    virtual void MovePoint(int index, const QPoint& point) = 0;
    virtual int GetType() const = 0;
    virtual int GetOrder() const = 0;
    virtual void SetOrder(int order) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsMarked() const = 0;
    virtual void SetMarked(bool marked) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool GetFillOutside() const = 0;
    virtual void SetFillOutside(bool fillOutside) = 0;
    virtual bool CanFillOutside() const = 0;
    virtual void* GetUserData() const = 0;
    virtual void SetUserData(void* data) = 0;
};

class CDrawObject : public IDrawObject {
public:
    static constexpr ArgbColor kDisabledColor = 0xFF808080;
    static constexpr ArgbColor kMarkedColor = 0xFFFF0000;
    static constexpr int kHandleSize = 7;

    CDrawObject() = default;
    ~CDrawObject() override = default;

    int GetId() const override { return m_id; }
    void SetId(int id) override { m_id = id; }
    std::vector<QPoint> GetPoints() const override { return m_points; }
    void SetPoints(const std::vector<QPoint>& points) override;
    bool IsSelected() const override { return m_selected; }
    void SetSelected(bool selected) override { m_selected = selected; }
    CDrawAppearance GetAppearance() const override { return m_appearance; }
    void SetAppearance(const CDrawAppearance& appearance) override { m_appearance = appearance; }
    CDrawAppearance GetSelectedAppearance() const override { return m_selectedAppearance; }
    void SetSelectedAppearance(const CDrawAppearance& appearance) override { m_selectedAppearance = appearance; }
    int GetPointCount() const override { return static_cast<int>(m_points.size()); }
    QRect GetBoundingRect() const override;
    std::string GetTextA() const override;
    void SetTextA(const std::string& text) override;
    QString GetText() const override { return m_text; }
    void SetText(const QString& text) override { m_text = text; }
    bool GetShowText() const override { return m_showText; }
    void SetShowText(bool show) override { m_showText = show; }
    QSize GetCanvasSize() const override { return m_canvas; }
    void SetCanvasSize(const QSize& size) override { m_canvas = size; }
    bool GetFill() const override { return m_fill; }
    void SetFill(bool fill) override { m_fill = fill; }
    void Draw(QPainter& painter, bool showHandles) override;
    QPoint GetPoint(int index) const override;
    void SetPoint(int index, const QPoint& point) override;
    QRect GetHandleRect(int index) const override;
    void AddPoint(const QPoint& point) override { m_points.push_back(point); }
    void RemovePoint(int index) override;
    int HitTest(const QPoint& point) const override;
    // Path tests: inside a filled polygon, or on the outline widened to the line width.
    bool HitTestPoint(const QPoint& point) const override;
    bool HitTestRect(const QRect& rect) const override;
    void Offset(int dx, int dy) override;
    void MovePoint(int index, const QPoint& point) override { SetPoint(index, point); }
    int GetOrder() const override { return m_order; }
    void SetOrder(int order) override { m_order = order; }
    bool IsEnabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsMarked() const override { return m_marked; }
    void SetMarked(bool marked) override { m_marked = marked; }
    bool IsVisible() const override { return m_visible; }
    void SetVisible(bool visible) override { m_visible = visible; }
    bool GetFillOutside() const override { return m_fillOutside; }
    void SetFillOutside(bool fillOutside) override { m_fillOutside = fillOutside; }
    bool CanFillOutside() const override { return false; }
    void* GetUserData() const override { return m_userData; }
    void SetUserData(void* data) override { m_userData = data; }

    CDrawControl* GetOwner() const { return m_owner; }
    void SetOwner(CDrawControl* owner) { m_owner = owner; }
    // Back to a fresh shape's flags; points, text, canvas size and appearances stay.
    void Reset();

    // Values every drawing and hit test derives from the current appearance and the flags.
    const CDrawAppearance& CurrentAppearance() const { return m_selected ? m_selectedAppearance : m_appearance; }
    ArgbColor PenColor() const;
    ArgbColor BrushColor() const;
    int PenDashStyle() const;
    int PenWidth() const { return CurrentAppearance().lineWidth; }
    // The font of shape texts: bold sans-serif (Tahoma where it exists) of the size in points.
    static QFont TextFont(int points);

protected:
    virtual void DrawShape(QPainter& painter) = 0;
    virtual void DrawText(QPainter& painter);
    virtual void DrawHandles(QPainter& painter);
    virtual DrawTextFormat GetStringFormat() const { return {}; }

    // Fills the path with the fill brush: a hatch of the brush colour over opaque black, or solid.
    void FillPath(QPainter& painter, const QPainterPath& path) const;
    // Fills the canvas outside the shape's path (the clip ends with the shape's own drawing).
    void FillOutside(QPainter& painter, const QPainterPath& shape) const;
    void StrokePath(QPainter& painter, const QPainterPath& path, qreal width, int dashStyle) const;
    // The points as a path: a closed polygon with more than 2 points when asked, else an open line.
    QPainterPath PointsPath(bool closeWhenPolygon) const;
    bool HitWidened(const QPainterPath& path, const QPoint* point, const QRect* rect) const;
    // Where the text is drawn and what of it shows (elided unless the format keeps it whole).
    QRectF TextLayout(const QString& text, QString* shown) const;

    int m_id = 0;
    bool m_selected = false;
    CDrawAppearance m_appearance;
    CDrawAppearance m_selectedAppearance;
    QString m_text;
    bool m_showText = false;
    bool m_fill = false;
    QSize m_canvas{0, 0};
    int m_order = 0;
    bool m_enabled = true;
    bool m_marked = false;
    bool m_visible = true;
    bool m_fillOutside = false;
    void* m_userData = nullptr;
    std::vector<QPoint> m_points;
    CDrawControl* m_owner = nullptr;
};

class CDrawPolyline : public CDrawObject {
public:
    int GetType() const override { return kDrawPolyline; }
    bool HitTestPoint(const QPoint& point) const override;
    bool HitTestRect(const QRect& rect) const override;

protected:
    void DrawShape(QPainter& painter) override;
};

class CDrawPolygon : public CDrawObject {
public:
    int GetType() const override { return kDrawPolygon; }
    bool CanFillOutside() const override { return true; }

protected:
    void DrawShape(QPainter& painter) override;
};

// Rectangle tests on the bounding rectangle, shared by rectangles, labels and ellipses.
bool HitBoundingRect(const QRect& bounds, const QPoint& point);
bool HitBoundingRect(const QRect& bounds, const QRect& rect);

class CDrawRectangle : public CDrawObject {
public:
    int GetType() const override { return kDrawRectangle; }
    bool CanFillOutside() const override { return true; }
    bool HitTestPoint(const QPoint& point) const override { return HitBoundingRect(GetBoundingRect(), point); }
    bool HitTestRect(const QRect& rect) const override { return HitBoundingRect(GetBoundingRect(), rect); }

protected:
    void DrawShape(QPainter& painter) override;
};

// A filled rectangle that always shows its text; the drawing control edits the text in place.
class CDrawLabel : public CDrawRectangle {
public:
    CDrawLabel();
    int GetType() const override { return kDrawLabel; }
    void SetShowText(bool) override {}
    void SetFill(bool) override {}

    bool IsEditing() const { return m_editing; }
    void SetEditing(bool editing) { m_editing = editing; }
    // Height of one line of the text (of "XyZ" while it is empty).
    int GetTextHeight() const;
    // The top of the line just after the first `index` characters.
    QPoint GetCaretPos(int index) const;

protected:
    // Kept whole while being edited, so the caret can follow the end of the text.
    DrawTextFormat GetStringFormat() const override { return {!m_editing}; }

private:
    bool m_editing = false;
};

class CDrawEllipse : public CDrawObject {
public:
    int GetType() const override { return kDrawEllipse; }
    bool HitTestPoint(const QPoint& point) const override { return HitBoundingRect(GetBoundingRect(), point); }
    bool HitTestRect(const QRect& rect) const override { return HitBoundingRect(GetBoundingRect(), rect); }

protected:
    void DrawShape(QPainter& painter) override;
};
