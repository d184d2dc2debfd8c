#include "ui/controls/DrawObject.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <cmath>

CDrawAppearance& CDrawAppearance::operator=(const CDrawAppearance& other)
{
    lineColor = other.lineColor;
    lineWidth = other.lineWidth;
    dashStyle = other.dashStyle;
    handleColor = other.handleColor;
    fillColor = other.fillColor;
    hatch = 0;
    hatchStyle = other.hatchStyle;
    opacity = other.opacity;
    fontSize = other.fontSize;
    return *this;
}

ArgbColor MakeColor(int opacity, ArgbColor colour)
{
    const uint32_t alpha = static_cast<uint32_t>(opacity * 255 / 100) & 0xFF;
    return (alpha << 24) | (colour & 0x00FFFFFF);
}

QColor ColorFromArgb(ArgbColor colour)
{
    return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, (colour >> 24) & 0xFF);
}

namespace {

Qt::PenStyle PenStyleOf(int dashStyle)
{
    switch (dashStyle) {
    case kDashDash:
        return Qt::DashLine;
    case kDashDot:
        return Qt::DotLine;
    case kDashDashDot:
        return Qt::DashDotLine;
    case kDashDashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

Qt::BrushStyle HatchOf(int hatchStyle)
{
    switch (hatchStyle) {
    case kHatchHorizontal:
        return Qt::HorPattern;
    case kHatchVertical:
        return Qt::VerPattern;
    case kHatchForwardDiagonal:
        return Qt::BDiagPattern;  // lines rising to the right
    case kHatchBackwardDiagonal:
        return Qt::FDiagPattern;
    case kHatchCross:
        return Qt::CrossPattern;
    case kHatchDiagonalCross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::Dense4Pattern;  // the percentage and texture hatches have no Qt pattern of their own
    }
}

// Outlines end flat and join mitred, as the widened hit-test outline does.
QPen OutlinePen(ArgbColor colour, qreal width, int dashStyle)
{
    QPen pen(ColorFromArgb(colour), width, PenStyleOf(dashStyle), Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

void CDrawObject::SetPoints(const std::vector<QPoint>& points)
{
    if (&points != &m_points) {
        m_points = points;
    }
}

QRect CDrawObject::GetBoundingRect() const
{
    if (m_points.size() < 2) {
        return QRect(0, 0, 0, 0);
    }
    int left = m_points[0].x();
    int top = m_points[0].y();
    int right = left;
    int bottom = top;
    for (const QPoint& p : m_points) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    return QRect(left, top, right - left, bottom - top);
}

std::string CDrawObject::GetTextA() const
{
    return m_text.toStdString();
}

void CDrawObject::SetTextA(const std::string& text)
{
    m_text = QString::fromStdString(text);
}

QPoint CDrawObject::GetPoint(int index) const
{
    if (index < 1 || index > GetPointCount()) {
        return QPoint(0, 0);
    }
    return m_points[index - 1];
}

void CDrawObject::SetPoint(int index, const QPoint& point)
{
    if (index >= 1 && index <= GetPointCount()) {
        m_points[index - 1] = point;
    }
}

QRect CDrawObject::GetHandleRect(int index) const
{
    if (m_points.empty()) {
        return QRect(0, 0, 0, 0);
    }
    const QPoint p = GetPoint(index);
    return QRect(p.x() - 3, p.y() - 3, kHandleSize, kHandleSize);
}

void CDrawObject::RemovePoint(int index)
{
    if (index >= 1 && index <= GetPointCount()) {
        m_points.erase(m_points.begin() + (index - 1));
    }
}

void CDrawObject::Offset(int dx, int dy)
{
    for (QPoint& p : m_points) {
        p += QPoint(dx, dy);
    }
}

void CDrawObject::Reset()
{
    m_id = 0;
    m_selected = false;
    m_showText = false;
    m_fill = false;
    m_order = 0;
    m_userData = nullptr;
    m_owner = nullptr;
    m_enabled = true;
    m_visible = true;
    m_marked = false;
    m_fillOutside = false;
}

ArgbColor CDrawObject::PenColor() const
{
    if (!m_enabled) {
        return kDisabledColor;
    }
    if (m_marked) {
        return kMarkedColor;
    }
    const CDrawAppearance& a = CurrentAppearance();
    return MakeColor(a.opacity, a.lineColor);
}

ArgbColor CDrawObject::BrushColor() const
{
    if (!m_enabled) {
        return kDisabledColor;
    }
    const CDrawAppearance& a = CurrentAppearance();
    return MakeColor(a.opacity, a.fillColor);
}

int CDrawObject::PenDashStyle() const
{
    return m_enabled && m_marked ? kDashDot : CurrentAppearance().dashStyle;
}

QFont CDrawObject::TextFont(int points)
{
    QFont font("Tahoma");
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    // Points at the 96 pixels per inch of a desktop, in logical pixels, whatever the surface reports.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    return font;
}

void CDrawObject::Draw(QPainter& painter, bool showHandles)
{
    // Everything a shape sets on the surface (an outside-fill clip, the smoothing) ends with the shape:
    // a later shape of the same pass is never clipped by this one.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawShape(painter);
    DrawText(painter);
    if (m_selected && showHandles) {
        DrawHandles(painter);
    }
    painter.restore();
}

void CDrawObject::FillPath(QPainter& painter, const QPainterPath& path) const
{
    const QColor colour = ColorFromArgb(BrushColor());
    const CDrawAppearance& a = CurrentAppearance();
    if (a.hatch != 0) {
        painter.fillPath(path, QColor(0, 0, 0));
        painter.fillPath(path, QBrush(colour, HatchOf(a.hatchStyle)));
    } else {
        painter.fillPath(path, colour);
    }
}

void CDrawObject::FillOutside(QPainter& painter, const QPainterPath& shape) const
{
    QPainterPath canvas;
    canvas.addRect(0, 0, m_canvas.width(), m_canvas.height());
    painter.save();
    painter.setClipPath(canvas.subtracted(shape), Qt::IntersectClip);
    FillPath(painter, canvas);
    painter.restore();
}

void CDrawObject::StrokePath(QPainter& painter, const QPainterPath& path, qreal width, int dashStyle) const
{
    painter.strokePath(path, OutlinePen(PenColor(), width, dashStyle));
}

QPainterPath CDrawObject::PointsPath(bool closeWhenPolygon) const
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);  // the alternate fill of self-crossing polygons
    if (m_points.empty()) {
        return path;
    }
    path.moveTo(m_points[0]);
    for (size_t i = 1; i < m_points.size(); ++i) {
        path.lineTo(m_points[i]);
    }
    if (closeWhenPolygon && m_points.size() > 2) {
        path.closeSubpath();
    }
    return path;
}

bool CDrawObject::HitWidened(const QPainterPath& path, const QPoint* point, const QRect* rect) const
{
    QPainterPathStroker stroker;
    stroker.setWidth(PenWidth());
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    stroker.setCurveThreshold(0.25);
    const QPainterPath outline = stroker.createStroke(path);
    if (point != nullptr) {
        return outline.contains(QPointF(*point));
    }
    return rect != nullptr && outline.intersects(QRectF(*rect));
}

bool CDrawObject::HitTestPoint(const QPoint& point) const
{
    if (m_points.size() < 2) {
        return false;
    }
    const QPainterPath path = PointsPath(true);
    if (m_fill && m_points.size() > 2 && path.contains(QPointF(point))) {
        return true;
    }
    return HitWidened(path, &point, nullptr);
}

bool CDrawObject::HitTestRect(const QRect& rect) const
{
    if (m_points.size() < 2) {
        return false;
    }
    return HitWidened(PointsPath(true), nullptr, &rect);
}

int CDrawObject::HitTest(const QPoint& point) const
{
    if (m_selected) {
        for (int i = 1; i <= GetPointCount(); ++i) {
            const QRect handle = GetHandleRect(i);
            if (point.x() >= handle.x() && point.x() < handle.x() + kHandleSize && point.y() >= handle.y() &&
                point.y() < handle.y() + kHandleSize) {
                return i;
            }
        }
    }
    return HitTestPoint(point) ? 0 : -1;
}

QRectF CDrawObject::TextLayout(const QString& text, QString* shown) const
{
    const QFontMetricsF metrics(TextFont(CurrentAppearance().fontSize));
    const QRect bounds = GetBoundingRect();
    const qreal height = metrics.height();
    const qreal top = bounds.y() + (bounds.height() - height) / 2;
    if (GetStringFormat().ellipsis) {
        *shown = metrics.elidedText(text, Qt::ElideRight, bounds.width());
        const qreal width = metrics.horizontalAdvance(*shown);
        return QRectF(bounds.x() + (bounds.width() - width) / 2, top, width, height);
    }
    // Kept whole: placed as a centred text clipped to the shape would be, at its full width.
    *shown = text;
    const qreal width = metrics.horizontalAdvance(text);
    return QRectF(bounds.x() + (bounds.width() - std::min<qreal>(width, bounds.width())) / 2, top, width, height);
}

void CDrawObject::DrawText(QPainter& painter)
{
    if (m_points.empty() || m_text.isEmpty() || !m_showText || m_canvas.width() <= 0 || m_canvas.height() <= 0) {
        return;
    }
    QString shown;
    const QRectF layout = TextLayout(m_text, &shown);
    painter.setFont(TextFont(CurrentAppearance().fontSize));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(layout.translated(1, 1), flags, shown);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(layout, flags, shown);
}

void CDrawObject::DrawHandles(QPainter& painter)
{
    const QColor colour = ColorFromArgb(CurrentAppearance().handleColor);
    for (int i = 1; i <= GetPointCount(); ++i) {
        painter.fillRect(GetHandleRect(i), colour);
    }
}

// ---------------------------------------------------------------------------------------------------------------

void CDrawPolyline::DrawShape(QPainter& painter)
{
    if (m_points.size() < 2) {
        return;
    }
    StrokePath(painter, PointsPath(false), PenWidth(), PenDashStyle());
}

bool CDrawPolyline::HitTestPoint(const QPoint& point) const
{
    return m_points.size() >= 2 && HitWidened(PointsPath(false), &point, nullptr);
}

bool CDrawPolyline::HitTestRect(const QRect& rect) const
{
    return m_points.size() >= 2 && HitWidened(PointsPath(false), nullptr, &rect);
}

void CDrawPolygon::DrawShape(QPainter& painter)
{
    if (m_points.size() < 2) {
        return;
    }
    const QPainterPath path = PointsPath(true);
    if (m_fill && m_points.size() > 2) {
        if (m_fillOutside) {
            FillOutside(painter, path);
        } else {
            FillPath(painter, path);
        }
        return;
    }
    // Two filled points make a hairline; outlines of polygons are always solid.
    StrokePath(painter, path, m_fill ? 1.0 : PenWidth(), kDashSolid);
}

bool HitBoundingRect(const QRect& bounds, const QPoint& point)
{
    return point.x() >= bounds.x() && point.x() < bounds.x() + bounds.width() && point.y() >= bounds.y() &&
           point.y() < bounds.y() + bounds.height();
}

bool HitBoundingRect(const QRect& bounds, const QRect& rect)
{
    return bounds.x() < rect.x() + rect.width() && rect.x() < bounds.x() + bounds.width() &&
           bounds.y() < rect.y() + rect.height() && rect.y() < bounds.y() + bounds.height();
}

void CDrawRectangle::DrawShape(QPainter& painter)
{
    if (m_points.size() < 2) {
        return;
    }
    const QRect bounds = GetBoundingRect();
    QPainterPath path;
    path.addRect(bounds);
    if (m_fill) {
        if (m_fillOutside) {
            FillOutside(painter, path);
        } else {
            FillPath(painter, path);
        }
        return;
    }
    StrokePath(painter, path, PenWidth(), PenDashStyle());
}

CDrawLabel::CDrawLabel()
{
    m_showText = true;
    m_fill = true;
}

int CDrawLabel::GetTextHeight() const
{
    // One line, whatever its characters ("XyZ" stood for the empty text): the line height of the font.
    return static_cast<int>(QFontMetricsF(TextFont(CurrentAppearance().fontSize)).height());
}

QPoint CDrawLabel::GetCaretPos(int index) const
{
    const QRect bounds = GetBoundingRect();
    if (m_text.isEmpty()) {
        return QPoint(bounds.x() + bounds.width() / 2, bounds.y() + (bounds.height() - GetTextHeight()) / 2);
    }
    const QString before = m_text.left(std::clamp<int>(index, 0, static_cast<int>(m_text.size())));
    QString shown;
    const QRectF layout = TextLayout(before, &shown);
    return QPoint(static_cast<int>(layout.x() + QFontMetricsF(TextFont(CurrentAppearance().fontSize))
                                                    .horizontalAdvance(shown)),
                  static_cast<int>(layout.y()));
}

void CDrawEllipse::DrawShape(QPainter& painter)
{
    if (m_points.size() < 2) {
        return;
    }
    QPainterPath path;
    path.addEllipse(GetBoundingRect());
    if (m_fill) {
        FillPath(painter, path);
        const CDrawAppearance& a = CurrentAppearance();
        const ArgbColor fillValue = m_enabled ? MakeColor(a.opacity, a.fillColor) : kDisabledColor;
        if (PenColor() == fillValue) {
            return;
        }
    }
    StrokePath(painter, path, PenWidth(), PenDashStyle());
}
