#include "ui/views/PieChartWnd.h"

#include "core/ReplacingFile.h"
#include "ui/views/GifWriter.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPieDegree = 3.14159265358979323846 / 180.0;

QColor PieArgbColour(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

QColor PieWithAlpha(uint32_t argb, int alpha)
{
    QColor colour = PieArgbColour(argb);
    colour.setAlpha(alpha);
    return colour;
}

// The parametric angle (what QPainterPath arcs take) of the ray at a geometric angle on an ellipse; monotonic,
// so sweeps keep their turns.
double PieParam(double geometric, double rx, double ry)
{
    const double turns = std::floor(geometric / 360.0);
    const double g = (geometric - turns * 360.0) * kPieDegree;
    double t = std::atan2(std::sin(g) / std::max(ry, 1e-9), std::cos(g) / std::max(rx, 1e-9)) / kPieDegree;
    if (t < 0) {
        t += 360.0;
    }
    return turns * 360.0 + t;
}

QPointF PieEllipsePoint(const QRectF& rect, double geometric)
{
    const double t = PieParam(geometric, rect.width() / 2, rect.height() / 2) * kPieDegree;
    return QPointF(rect.center().x() + std::cos(t) * rect.width() / 2,
                   rect.center().y() + std::sin(t) * rect.height() / 2);
}

// Arc from a over sweep (clockwise on screen) appended to the path.
void PieArcTo(QPainterPath& path, const QRectF& rect, double a, double sweep)
{
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    const double p0 = PieParam(a, rx, ry);
    const double p1 = sweep >= 360.0 ? p0 + 360.0 : PieParam(a + sweep, rx, ry);
    path.arcTo(rect, -p0, -(p1 - p0));
}

QPainterPath PiePath(const QRectF& rect, double start, double sweep)
{
    QPainterPath path;
    path.moveTo(rect.center());
    PieArcTo(path, rect, start, sweep);
    path.closeSubpath();
    return path;
}

QPointF PieExplodeShift(double angle, int offset)
{
    return QPointF(std::trunc(std::cos(angle * kPieDegree) * offset), std::trunc(std::sin(angle * kPieDegree) * offset));
}

}  // namespace

CPieChartWnd::CPieChartWnd(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, &CPieChartWnd::OnVScroll);
}

CPieChartWnd::~CPieChartWnd() = default;

bool CPieChartWnd::Create(const std::string& text, const QRect& rect, QWidget* parent, int id)
{
    title = text;
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    show();
    return true;
}

void CPieChartWnd::SetSlices(const std::vector<SliceSpec>& slices)
{
    m_slices.clear();
    double total = 0;
    for (const SliceSpec& spec : slices) {
        total += std::max(spec.value, 0.0);
    }
    int key = 0;
    for (const SliceSpec& spec : slices) {
        PieSlice slice;
        slice.value = spec.value;
        slice.fraction = total > 0 ? static_cast<float>(std::max(spec.value, 0.0) / total) : 0.0F;
        slice.sweepAngle = slice.fraction * 360.0F;
        slice.fillColour1 = spec.colour1;
        slice.fillColour2 = spec.colour2;
        slice.baseColour = spec.base;
        slice.label = spec.label;
        slice.tooltipText = spec.tooltip;
        slice.explodeOffset = spec.explodeOffset;
        slice.faceAlpha = spec.faceAlpha;
        m_slices.emplace(key++, std::move(slice));
    }
    legendItemCount = static_cast<int>(m_slices.size());
    if (width() > 0 && height() > 0) {
        RecalcLegendLayout();
    }
    update();
}

PieSlice* CPieChartWnd::Slice(int key)
{
    const auto at = m_slices.find(key);
    return at == m_slices.end() ? nullptr : &at->second;
}

void CPieChartWnd::SetTitle(const std::string& text)
{
    title = text;
    update();
}

void CPieChartWnd::RequestSave(const std::string& path)
{
    imageFilePath = path;
    savePending = true;
    update();
}

QColor CPieChartWnd::Lighten(uint32_t argb, int amount)
{
    const QColor colour = PieArgbColour(argb);
    auto channel = [amount](int c) {
        return static_cast<int>(std::min(255.0, c + (255.0 - c) / 255.0 * amount));
    };
    return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
}

float CPieChartWnd::PointAngle(const QPointF& point, const QRectF& rect)
{
    const double dx = point.x() - rect.center().x();
    const double dy = point.y() - rect.center().y();
    if (dx == 0 && dy == 0) {
        return 0;
    }
    double angle = dx == 0 ? (dy > 0 ? 90.0 : -90.0) : std::atan(dy / dx) / kPieDegree;
    if (dx < 0) {
        angle += 180.0;
    } else if (dy < 0) {
        angle += 360.0;
    }
    return static_cast<float>(angle);
}

QRect CPieChartWnd::GetPieRect(const QRect& fixed, bool legendArea) const
{
    if (!fixed.isEmpty()) {
        return fixed;
    }
    int left = 30;
    int top = 100;
    int bottom = height() - 30;
    int right;
    const int limit = legendArea ? width() : legendLeft - 10;
    if (bottom - top > limit - left) {
        const int side = std::max(limit, left + 150) - left;
        top = (top + bottom) / 2 - side / 2;
        bottom = top + side;
        right = left + side;
    } else {
        bottom = std::max(bottom, top + 150);
        right = left + (bottom - top);
    }
    if (!legendArea && (right - left) % 2 != 0) {
        ++bottom;
        ++right;
    }
    return QRect(left + pieOffsetX, top, right - left, bottom - top);
}

void CPieChartWnd::RecalcLegendLayout()
{
    legendLeft = 2 * width() < 543 ? 180 : (2 * width()) / 3;
    const QRect area = GetPieRect(fixedLegendRect, true);
    const int h = area.height();
    legendRowHeight = h < 375 ? h / 15 : 25;
    legendBoxWidth = std::min(area.width(), 375) / 8;
    legendRowGap = h < 360 ? h / 20 : 18;
    m_scrollBar->setGeometry(width() - scrollBarInset, area.top(), 20, h);
    MeasureLegend();
    UpdateLegendScrollBar();
    firstVisibleRow = FirstRowFromScrollPos(m_scrollBar->value(), false);
}

void CPieChartWnd::MeasureLegend()
{
    const int h = GetPieRect(fixedLegendRect, true).height();
    int y = 0;
    legendVisibleHeight = 0;
    for (size_t i = 0; i < m_slices.size(); ++i) {
        if (y + legendRowHeight <= h) {
            legendVisibleHeight = y + legendRowHeight;
        }
        y += legendRowHeight + legendRowGap;
    }
    legendTotalHeight = y - legendRowGap;
}

void CPieChartWnd::UpdateLegendScrollBar()
{
    const int h = GetPieRect(fixedLegendRect, true).height();
    m_scrollBar->setPageStep(std::max(h, 1));
    m_scrollBar->setSingleStep(std::max(legendRowHeight + legendRowGap, 1));
    m_scrollBar->setRange(0, std::max(0, legendTotalHeight - h));
    m_scrollBar->setVisible(h < legendTotalHeight);
}

int CPieChartWnd::FirstRowFromScrollPos(int pos, bool tracking)
{
    const int h = GetPieRect(fixedLegendRect, true).height();
    const int pitch = std::max(legendRowHeight + legendRowGap, 1);
    const int lastFirst = legendItemCount - (h - legendRowHeight) / pitch - 1;
    const int limit = m_scrollBar->maximum();
    if (limit != 0 || !tracking) {
        if (tracking && limit - m_scrollBar->value() < legendRowHeight) {
            firstVisibleRow = std::max(lastFirst, 0);
            SetScrollPosition(limit);
        } else if (pos > 0) {
            firstVisibleRow = pos / pitch;
        } else if (pos == 0) {
            firstVisibleRow = 0;
        }
    }
    return firstVisibleRow;
}

void CPieChartWnd::OnVScroll(int action)
{
    const int h = GetPieRect(fixedLegendRect, true).height();
    const int pitch = std::max(legendRowHeight + legendRowGap, 1);
    const int lastFirst = legendItemCount - (h - legendRowHeight) / pitch - 1;
    const int limit = m_scrollBar->maximum();
    int pos = m_scrollBar->value();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        pos -= pitch;
        if (firstVisibleRow > 0 && --firstVisibleRow == 0) {
            pos = 0;
        }
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        if (firstVisibleRow != legendItemCount) {
            pos += pitch;
            if (firstVisibleRow != lastFirst && ++firstVisibleRow == lastFirst) {
                pos = limit;
            }
        }
        break;
    case QAbstractSlider::SliderPageStepSub:
        pos = std::max(0, pos - h);
        FirstRowFromScrollPos(pos, false);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        pos = pos + h < limit ? pos + h : limit;
        FirstRowFromScrollPos(pos, false);
        break;
    case QAbstractSlider::SliderMove:
        pos = m_scrollBar->sliderPosition();
        FirstRowFromScrollPos(pos, true);
        break;
    default:
        return;
    }
    update();
    SetScrollPosition(pos);
}

void CPieChartWnd::SetScrollPosition(int pos)
{
    // The scroll bar takes the position (within its range) when the action it reports is handled; setting it
    // reports no action again.
    const QSignalBlocker quiet(m_scrollBar);
    m_scrollBar->setSliderPosition(pos);
}

void CPieChartWnd::resizeEvent(QResizeEvent*)
{
    if (width() > 0 && height() > 0) {
        RecalcLegendLayout();
    }
}

QFont CPieChartWnd::MakeFont(const std::string& face, int style, double points) const
{
    QFont font(QString::fromStdString(face));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    font.setBold((style & 1) != 0);
    font.setItalic((style & 2) != 0);
    return font;
}

std::string CPieChartWnd::LegendValueText(const PieSlice& slice) const
{
    if (showValues) {
        return QString::asprintf("%g", slice.value).toStdString();
    }
    const float percent = slice.fraction * 100.0F;
    return (percent < 10.0F ? "0" : "") + QString::asprintf("%.2f%%", static_cast<double>(percent)).toStdString();
}

std::string CPieChartWnd::SliceLabelText(const PieSlice& slice) const
{
    if (showValues) {
        return QString::asprintf("%g", slice.value).toStdString();
    }
    return QString::asprintf("%.2f%%", static_cast<double>(slice.fraction * 100.0F)).toStdString();
}

void CPieChartWnd::DrawBackground(QPainter& painter)
{
    painter.fillRect(rect(), ColorFromRef(backgroundColour));
    const QRect panel(0, 0, std::max(width(), 300), std::max(height(), 150));
    if (roundedPanel) {
        QPainterPath path;
        path.addRoundedRect(panel, 30, 30);
        QLinearGradient gradient(panel.topLeft(), panel.bottomRight() + QPoint(1, 1));
        gradient.setColorAt(0, PieArgbColour(panelColour1));
        gradient.setColorAt(1, PieArgbColour(panelColour2));
        painter.fillPath(path, gradient);
    }
    const double size = titleFontSize != 0 ? titleFontSize : (panel.height() >= 200 ? 20 : panel.height() / 10);
    painter.setFont(MakeFont(titleFontFace, titleFontStyle, size));
    const QString text = QString::fromStdString(title);
    const QFontMetricsF metrics(painter.font());
    const double w = metrics.horizontalAdvance(text);
    painter.setPen(PieArgbColour(textColour));
    painter.drawText(QRectF((panel.left() + panel.right() + 1) / 2 - w / 2, panel.top() + 30, w + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, text);
}

void CPieChartWnd::DrawLegend(QPainter& painter)
{
    const QRect area = GetPieRect(fixedLegendRect, true);
    const int areaBottom = area.top() + area.height();
    const double size = legendFontSize > 0 ? legendFontSize : (area.height() >= 275 ? 11 : area.height() / 25);
    painter.setFont(MakeFont(legendFontFace, legendFontStyle, std::max(size, 1.0)));
    const QFontMetricsF metrics(painter.font());
    const int pitch = legendRowHeight + legendRowGap;
    int rowsTop = std::max(area.top(), (area.top() + areaBottom) / 2 - (pitch * static_cast<int>(m_slices.size())) / 2);
    double g = 0;
    for (const auto& [key, slice] : m_slices) {
        g = std::max(g, metrics.horizontalAdvance(QString::fromStdString(slice.label)));
    }
    g += 1;
    const double v = metrics.horizontalAdvance("100.00%") + 1;
    const double t = metrics.height();
    int left = 0;
    int right = width();
    if (!fixedLegendRect.isEmpty()) {
        left = area.left();
        right = area.left() + area.width();
        rowsTop = area.top();
    }
    const int w = right - left;
    const double j = g + v + legendBoxWidth + w / 10;
    if (j + 150 > w) {
        right = static_cast<int>(j) + 150;
    }
    if (!fixedLegendRect.isEmpty()) {
        right = left + static_cast<int>(j);
    }
    const int m = w / 30;
    const double n = right - v - m;
    painter.fillRect(QRectF(n, rowsTop, v, std::min(legendTotalHeight, legendVisibleHeight)),
                     PieArgbColour(valueColumnColour));
    double y = rowsTop + 1;
    double lastBoxX = 0;
    if (y + legendRowHeight <= areaBottom) {
        const auto first = m_slices.lower_bound(firstVisibleRow);
        for (auto it = first; it != m_slices.end(); ++it) {
            const PieSlice& slice = it->second;
            painter.setPen(PieArgbColour(textColour));
            painter.drawText(QRectF(right - v - w / 35, y, v, legendRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromStdString(LegendValueText(slice)));
            if (legendSeparators && it != first) {
                const double s = y - (pitch - t) / 2;
                painter.setPen(QPen(Lighten(valueColumnColour, 200), 1));
                painter.drawLine(QPointF(n, s), QPointF(n + v, s));
            }
            const double labelX = right - v - w / 35 - m - g;
            painter.setPen(PieArgbColour(textColour));
            painter.drawText(QRectF(labelX, y, g, legendRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromStdString(slice.label));
            const QRectF box(labelX - legendBoxWidth - m, y, legendBoxWidth, legendRowHeight);
            painter.fillRect(box, PieArgbColour(slice.baseColour));
            painter.setPen(QPen(Lighten(slice.baseColour, 200), 2));
            painter.drawRect(box);
            lastBoxX = box.left();
            y += pitch;
            if (areaBottom < y + legendRowHeight) {
                break;
            }
        }
    }
    if (fixedLegendRect.isEmpty()) {
        legendLeft = static_cast<int>(lastBoxX - w / 20);
    }
}

void CPieChartWnd::DrawRingChart(QPainter& painter)
{
    const QRectF pie = GetPieRect(fixedPieRect, false);
    const double e = pie.width() / 15.0;
    QLinearGradient holeBrush(QPointF(0, 0), QPointF(width(), height()));
    holeBrush.setColorAt(0, PieArgbColour(panelColour1));
    holeBrush.setColorAt(1, PieArgbColour(panelColour2));
    double a = startAngle;
    for (const auto& [key, slice] : m_slices) {
        const QRectF r = pie.translated(PieExplodeShift(a + slice.sweepAngle / 2, slice.explodeOffset));
        QLinearGradient gradient(QPointF(0, r.top()), QPointF(0, r.bottom()));
        gradient.setColorAt(0, PieArgbColour(slice.fillColour1));
        gradient.setColorAt(1, PieArgbColour(slice.fillColour2));
        painter.fillPath(PiePath(r, a, slice.sweepAngle), gradient);
        gradient.setColorAt(0, PieArgbColour(slice.fillColour2));
        gradient.setColorAt(1, PieArgbColour(slice.fillColour1));
        painter.fillPath(PiePath(r.adjusted(e, e, -e, -e), a, slice.sweepAngle), gradient);
        painter.strokePath(PiePath(r, a, slice.sweepAngle), QPen(Lighten(slice.baseColour, 160), 1));
        if (slice.selected) {
            painter.fillPath(PiePath(r, a, slice.sweepAngle), PieWithAlpha(highlightColour, 100));
            painter.strokePath(PiePath(r, a, slice.sweepAngle), QPen(PieArgbColour(highlightColour), 1));
        }
        const QPainterPath hole = PiePath(r.adjusted(4.5 * e, 4.5 * e, -4.5 * e, -4.5 * e), a, slice.sweepAngle);
        painter.fillPath(hole, holeBrush);
        painter.strokePath(hole, QPen(QBrush(holeBrush), 5));
        a += slice.sweepAngle;
    }
}

void CPieChartWnd::DrawFlatChart(QPainter& painter)
{
    const QRectF pie = GetPieRect(fixedPieRect, false);
    const double e = pie.width() / 25.0;
    double a = startAngle;
    for (const auto& [key, slice] : m_slices) {
        const QRectF r = pie.translated(PieExplodeShift(a + slice.sweepAngle / 2, slice.explodeOffset));
        QLinearGradient outer(QPointF(0, r.top()), QPointF(0, r.bottom()));
        outer.setColorAt(0, PieArgbColour(slice.fillColour2));
        outer.setColorAt(1, PieArgbColour(slice.baseColour));
        painter.fillPath(PiePath(r, a, slice.sweepAngle), outer);
        QLinearGradient inner(QPointF(0, r.top()), QPointF(0, r.bottom()));
        inner.setColorAt(0, PieArgbColour(slice.baseColour));
        inner.setColorAt(1, PieArgbColour(slice.fillColour1));
        painter.fillPath(PiePath(r.adjusted(e, e, -e, -e), a, slice.sweepAngle), inner);
        if (slice.selected) {
            painter.fillPath(PiePath(r, a, slice.sweepAngle), PieWithAlpha(highlightColour, 100));
            painter.strokePath(PiePath(r, a, slice.sweepAngle), QPen(PieArgbColour(highlightColour), 1));
        }
        a += slice.sweepAngle;
    }
}

void CPieChartWnd::DrawSliceLabels(QPainter& painter)
{
    const QRect pie = GetPieRect(fixedPieRect, false);
    const int automatic = pie.height() >= 275 ? 11 : pie.height() / 25;
    painter.setFont(MakeFont(legendFontFace, legendFontStyle,
                             std::max(7, sliceLabelFontSize != 0 ? sliceLabelFontSize : automatic)));
    const QFontMetricsF metrics(painter.font());
    QRectF top;
    QRectF bottom;
    Get3DFaceRects(top, bottom);
    double a = startAngle;
    double b = startAngle3D;
    for (const auto& [key, slice] : m_slices) {
        QPointF anchor;
        if (chartStyle == kThreeD) {
            const double mid = b + slice.projectedSweep / 2;
            const QRectF face = top.translated(PieExplodeShift(mid, slice.explodeOffset));
            const int dx = static_cast<int>(face.width()) / 10;
            const int dy = static_cast<int>(face.height()) / 10;
            anchor = PieEllipsePoint(face.adjusted(dx, dy, -dx, -dy), mid);
            b += slice.projectedSweep;
        } else {
            const double m = (a + slice.sweepAngle / 2) * kPieDegree;
            const int radius = (slice.explodeOffset / 2 + pie.width() / 5) * 2;
            anchor = QRectF(pie).center() + QPointF(std::cos(m), std::sin(m)) * radius;
        }
        const QString text = QString::fromStdString(SliceLabelText(slice));
        const QPointF corner = anchor - QPointF(metrics.horizontalAdvance(text) / 2, metrics.height() / 2) +
                               QPointF(0, metrics.ascent());
        painter.setPen(Qt::black);
        for (const QPointF offset : {QPointF(-1, -1), QPointF(1, -1), QPointF(1, 1), QPointF(-1, 1)}) {
            painter.drawText(corner + offset, text);
        }
        painter.setPen(PieArgbColour(textColour));
        painter.drawText(corner, text);
        a += slice.sweepAngle;
    }
}

void CPieChartWnd::Get3DFaceRects(QRectF& top, QRectF& bottom) const
{
    const QRectF pie = GetPieRect(fixedPieRect, false);
    const float c = std::trunc(static_cast<float>(pie.height()) * tiltAngle / 180.0F);
    const QRectF squeezed = pie.adjusted(0, c, 0, -c);
    const double shift = std::trunc(c * depthFactor * 0.5);
    top = squeezed.translated(0, -shift);
    bottom = squeezed.translated(0, shift);
}

void CPieChartWnd::Project3DSlices()
{
    const QRectF pie = GetPieRect(fixedPieRect, false);
    const float c = std::trunc(static_cast<float>(pie.height()) * tiltAngle / 180.0F);
    const QRectF squeezed = pie.adjusted(0, c, 0, -c);
    const double cx = pie.center().x();
    const double cy = pie.center().y();
    const double sa = startAngle * kPieDegree;
    startAngle3D = PointAngle(QPointF(cx + std::cos(sa) * pie.width() / 2,
                                      cy + std::sin(sa) * pie.height() / 2 - std::sin(sa) * c),
                              squeezed);
    double a = startAngle;
    double o = startAngle3D;
    QPointF previous;
    for (auto& [key, slice] : m_slices) {
        a += slice.sweepAngle;
        const double ar = a * kPieDegree;
        const QPointF end(cx + std::cos(ar) * pie.width() / 2, cy + std::sin(ar) * pie.height() / 2 - std::sin(ar) * c);
        const double h = PointAngle(end, squeezed);
        if (slice.sweepAngle >= 360.0F) {
            slice.projectedSweep = 360.0F;
        } else {
            double oo = std::fmod(o, 360.0);
            if (oo < 0) {
                oo += 360.0;
            }
            slice.projectedSweep = static_cast<float>(oo <= h ? h - oo : 360.0 - oo + h);
            if (slice.sweepAngle <= 0.0F) {
                slice.projectedSweep = 0.0F;
            }
        }
        slice.rimEnd = QPointF(end.x(), end.y() - c * depthFactor * 0.5);
        slice.rimStart = previous;
        previous = slice.rimEnd;
        o += slice.projectedSweep;
    }
    if (!m_slices.empty()) {
        m_slices.begin()->second.rimStart = previous;
    }
}

std::vector<CPieChartWnd::Pass> CPieChartWnd::Plan3D()
{
    std::vector<Pass> plan;
    const int count = static_cast<int>(m_slices.size());
    frontSliceKey = -1;
    backSliceKey = -1;
    float cb = 0;
    float eb = 0;
    float d = startAngle3D;
    for (const auto& [key, slice] : m_slices) {
        if (d >= 360.0F) {
            d -= 360.0F;
        }
        const float e = slice.projectedSweep;
        if ((d <= 90 && d + e > 90) || (d >= 90 && d + e - 360 > 90)) {
            frontSliceKey = key;
        }
        if ((d <= 270 && d + e > 270) || (d >= 270 && d + e - 360 > 270)) {
            backSliceKey = key;
            cb = d;
            eb = cb + e;
        }
        d += e;
    }
    m_cb = cb;
    if (backSliceKey < 0) {
        return plan;
    }
    const bool wide = frontSliceKey == backSliceKey;
    const bool forward = !wide || cb <= 90 || cb > 270;
    const bool backward = !wide || (cb > 90 && cb < 270);
    if (!wide) {
        plan.push_back({backSliceKey, cb, 2});
    } else {
        plan.push_back({backSliceKey, cb, forward ? 6 : backward ? 7 : 2});
    }
    if (frontSliceKey < 0) {
        return plan;
    }
    // Both walks are bounded by the number of slices, so keys that do not match the slices cannot loop.
    if (backward) {
        int key = backSliceKey;
        for (int step = 0; step < count; ++step) {
            key = key == 0 ? count - 1 : key - 1;
            if (key == frontSliceKey) {
                break;
            }
            const PieSlice* slice = Slice(key);
            if (slice != nullptr) {
                cb -= slice->projectedSweep;
                plan.push_back({key, cb, 1});
            }
        }
    }
    if (forward) {
        int key = backSliceKey;
        for (int step = 0; step < count; ++step) {
            key = key + 1 >= count ? 0 : key + 1;
            const PieSlice* slice = Slice(key);
            if (slice == nullptr) {
                continue;
            }
            if (eb >= 360.0F) {
                eb -= 360.0F;
            }
            if (key == frontSliceKey) {
                break;
            }
            plan.push_back({key, eb, 0});
            eb += slice->projectedSweep;
        }
    }
    const PieSlice* front = Slice(frontSliceKey);
    if (!wide) {
        plan.push_back({frontSliceKey, eb, 3});
    } else if (forward) {
        plan.push_back({frontSliceKey, eb, 4});
    } else if (backward) {
        plan.push_back({frontSliceKey, eb - front->projectedSweep, 5});
    } else {
        plan.push_back({frontSliceKey, eb, 3});
    }
    return plan;
}

std::vector<QPainterPath> CPieChartWnd::SliceFaces(const PieSlice& slice, float start, int kind,
                                                   std::vector<int>* kinds, QRectF* topRect,
                                                   QRectF* bottomRect) const
{
    QRectF top;
    QRectF bottom;
    Get3DFaceRects(top, bottom);
    const QPointF shift = PieExplodeShift(start + slice.projectedSweep / 2, slice.explodeOffset);
    top.translate(shift);
    bottom.translate(shift);
    if (topRect != nullptr) {
        *topRect = top;
    }
    if (bottomRect != nullptr) {
        *bottomRect = bottom;
    }
    const double depth = bottom.top() - top.top();
    const double w = start;
    const double h = start + slice.projectedSweep;
    const double g = h - 360.0;
    std::vector<QPainterPath> faces;
    auto add = [&](const QPainterPath& path, int faceKind) {
        faces.push_back(path);
        if (kinds != nullptr) {
            kinds->push_back(faceKind);
        }
    };
    auto bottomFace = [&] { add(PiePath(bottom, w, slice.projectedSweep), 3); };
    auto topFace = [&] { add(PiePath(top, w, slice.projectedSweep), 0); };
    auto radial = [&](double angle) {
        const QPointF rim = PieEllipsePoint(top, angle);
        QPainterPath path(rim);
        path.lineTo(rim + QPointF(0, depth));
        path.lineTo(top.center() + QPointF(0, depth));
        path.lineTo(top.center());
        path.closeSubpath();
        add(path, 1);
    };
    auto wall = [&](double a, double b) {
        QPainterPath path(PieEllipsePoint(top, a));
        path.lineTo(PieEllipsePoint(bottom, a));
        PieArcTo(path, bottom, a, b - a);
        path.lineTo(PieEllipsePoint(top, b));
        const double rx = top.width() / 2;
        const double ry = top.height() / 2;
        const double pa = PieParam(a, rx, ry);
        const double pb = b - a >= 360.0 ? pa + 360.0 : PieParam(b, rx, ry);
        path.arcTo(top, -pb, pb - pa);
        path.closeSubpath();
        add(path, 2);
    };
    auto rs = [&] { radial(w); };
    auto re = [&] { radial(h); };
    switch (kind) {
    case 6:
        bottomFace();
        if (g > 270) {
            wall(180, g);
        } else if (h > 360) {
            wall(180, 360);
            wall(0, g);
        } else {
            wall(180, h);
        }
        re();
        return faces;
    case 7:
        if (w > 90 && w < 180) {
            bottomFace();
            wall(180, 360);
            wall(w, 180);
            rs();
        } else if (w > 180) {
            bottomFace();
            wall(w, 360);
            rs();
        }
        return faces;
    case 4:
        if (w > 180 && w < 360) {
            rs();
            wall(w, 360);
            wall(0, 180);
            topFace();
        } else if (w >= 0 && w <= 90) {
            rs();
            wall(w, 180);
            topFace();
        }
        return faces;
    case 5:
        if (g > 90 && g < 180) {
            re();
            wall(0, g);
            topFace();
        } else if (g >= 180) {
            re();
            wall(180, g);
            wall(0, 180);
            topFace();
        }
        return faces;
    default:
        break;
    }
    bottomFace();
    if (w > 180 && w < 360 && h > 360 && h < 540) {
        if (kind == 2) {
            wall(w, 360), re(), wall(0, h - 360), rs();
        } else {
            rs(), wall(w, 360), re(), wall(0, h - 360);
        }
    } else if (w >= 0 && w < 180 && h > 180 && h < 360) {
        if (kind == 2) {
            wall(180, h), rs(), wall(w, 180), re();
        } else {
            re(), wall(180, h), rs(), wall(w, 180);
        }
    } else if (w > 0 && w < 180 && h >= 360) {
        wall(180, 360), wall(w, 180), wall(0, h - 360), rs(), re();
    } else if (w >= 180 && w < 360 && h > 540) {
        rs(), re(), wall(w, 360), wall(180, h - 360), wall(0, 180);
    } else if (kind == 0) {
        rs(), wall(w, h), re();
    } else if (kind == 1) {
        re(), wall(w, h), rs();
    } else if (kind == 2) {
        wall(w, h), re(), rs();
    } else {
        re(), rs(), wall(w, h);
    }
    topFace();
    return faces;
}

void CPieChartWnd::Draw3DChart(QPainter& painter)
{
    Project3DSlices();
    QRectF top;
    QRectF bottom;
    Get3DFaceRects(top, bottom);
    for (const Pass& pass : Plan3D()) {
        const PieSlice* slice = Slice(pass.key);
        if (slice == nullptr) {
            continue;
        }
        std::vector<int> kinds;
        QRectF topFace;
        QRectF bottomFace;
        const std::vector<QPainterPath> faces =
            SliceFaces(*slice, pass.start, pass.kind, &kinds, &topFace, &bottomFace);
        for (size_t i = 0; i < faces.size(); ++i) {
            if (kinds[i] == 1) {
                painter.fillPath(faces[i], PieWithAlpha(slice->baseColour, slice->faceAlpha));
            } else {
                // Top and bottom faces over their own face rectangle, the wall from the top face's top to the
                // bottom face's bottom.
                const bool face = kinds[i] == 0 || kinds[i] == 3;
                const QRectF& span = kinds[i] == 0 ? topFace : bottomFace;
                QLinearGradient gradient(0, face ? span.top() : top.top(), 0, face ? span.bottom() : bottom.bottom());
                gradient.setColorAt(0, PieWithAlpha(face ? slice->fillColour2 : slice->fillColour1, slice->faceAlpha));
                gradient.setColorAt(1, PieWithAlpha(face ? slice->fillColour1 : slice->fillColour2, slice->faceAlpha));
                painter.fillPath(faces[i], gradient);
            }
            painter.strokePath(faces[i], QPen(PieArgbColour(slice->baseColour), 0.8));
            if (slice->selected) {
                painter.fillPath(faces[i], PieWithAlpha(highlightColour, 100));
                painter.strokePath(faces[i], QPen(PieArgbColour(highlightColour), 1));
            }
        }
    }
}

bool CPieChartWnd::HitTest3D(const QPoint& point)
{
    Project3DSlices();
    const std::vector<Pass> plan = Plan3D();
    // The last face painted over the point is the one the operator sees there.
    for (auto pass = plan.rbegin(); pass != plan.rend(); ++pass) {
        PieSlice* slice = Slice(pass->key);
        if (slice == nullptr) {
            continue;
        }
        for (const QPainterPath& face : SliceFaces(*slice, pass->start, pass->kind, nullptr)) {
            if (face.contains(QPointF(point))) {
                slice->selected = true;
                return true;
            }
        }
    }
    return false;
}

bool CPieChartWnd::HitTestSlices(const QPoint& point)
{
    if (chartStyle == kThreeD) {
        return HitTest3D(point);
    }
    const QRectF pie = GetPieRect(fixedPieRect, false);
    double a = startAngle;
    for (auto& [key, slice] : m_slices) {
        const QRectF r = pie.translated(PieExplodeShift(a + slice.sweepAngle / 2, slice.explodeOffset));
        QPainterPath path = PiePath(r, a, slice.sweepAngle);
        path.setFillRule(Qt::OddEvenFill);
        if (chartStyle == kRing) {
            const double d = 6.0 * pie.width() / 15.0;
            path.addPath(PiePath(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d), a, slice.sweepAngle));
        }
        if (path.contains(QPointF(point))) {
            slice.selected = true;
            return true;
        }
        a += slice.sweepAngle;
    }
    return false;
}

void CPieChartWnd::ShowSliceTip(const QString& text, bool activate)
{
    m_tooltipActive = activate;
    m_shownTip = activate ? text : QString();
    if (activate) {
        QToolTip::showText(QCursor::pos(), text, this, GetPieRect(fixedPieRect, false), 10000);
    } else {
        QToolTip::hideText();
    }
}

void CPieChartWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    for (auto& [key, slice] : m_slices) {
        slice.selected = false;
    }
    HitTestSlices(event->position().toPoint());
    for (const auto& [key, slice] : m_slices) {
        if (slice.selected && !slice.tooltipText.empty()) {
            ShowSliceTip(QString::fromStdString(slice.tooltipText), true);
            break;
        }
    }
    update();
}

void CPieChartWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tooltipActive && !GetPieRect(fixedPieRect, false).contains(event->position().toPoint())) {
        ShowSliceTip(QString(), false);
    }
}

void CPieChartWnd::leaveEvent(QEvent*)
{
    if (m_tooltipActive) {
        ShowSliceTip(QString(), false);
    }
}

bool CPieChartWnd::SaveChartImage(const QImage& picture)
{
    if (!savePending) {
        return false;
    }
    savePending = false;
    // The format follows the file name's last suffix, whatever its case, "jpg" and "tif" taken as JPEG and TIFF:
    // the text after the first dot, matched exactly, writes nothing, without a word, for a folder or name with a
    // dot in it and for the usual spellings.
    QString suffix = QFileInfo(QString::fromStdString(imageFilePath)).suffix().toLower();
    if (suffix == "jpg") {
        suffix = "jpeg";
    } else if (suffix == "tif") {
        suffix = "tiff";
    }
    // Encoded and written beside the user-interface thread, never from inside a paint: a disk or a network
    // folder slow to answer would hold the window up. The file takes its place only when written in full.
    const std::string path = imageFilePath;
    const QImage copy = picture.convertToFormat(QImage::Format_RGB32);
    m_saves.RunToTheEnd<bool>(
        [path, copy, format = suffix.toLatin1()] {
            if (format.isEmpty()) {
                return false;
            }
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (format == "gif") {
                // Qt has no GIF writer.
                std::string error;
                if (!WriteGifFile(copy, buffer, error)) {
                    return false;
                }
            } else {
                QImageWriter writer(&buffer, format);
                if (!writer.canWrite() || !writer.write(copy)) {
                    return false;
                }
            }
            return CReplacingFile::Replace(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        },
        [this](bool written) {
            m_lastSave = written;
            ++m_savesEnded;
            emit saved(written);
        });
    return true;
}

QImage CPieChartWnd::Render(qreal dpr)
{
    if (chartStyle != kRing && chartStyle != kFlat && chartStyle != kThreeD) {
        return {};
    }
    QImage picture(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    DrawBackground(painter);
    DrawLegend(painter);
    if (chartStyle == kRing) {
        DrawRingChart(painter);
    } else if (chartStyle == kFlat) {
        DrawFlatChart(painter);
    } else {
        Draw3DChart(painter);
    }
    if (showSliceLabels) {
        DrawSliceLabels(painter);
    }
    painter.end();
    SaveChartImage(picture);
    return picture;
}

void CPieChartWnd::paintEvent(QPaintEvent*)
{
    // Any other style paints nothing.
    const QImage picture = Render(devicePixelRatioF());
    if (!picture.isNull()) {
        QPainter(this).drawImage(QPoint(0, 0), picture);
    }
}
