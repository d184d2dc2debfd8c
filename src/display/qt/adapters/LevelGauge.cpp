#include "display/qt/adapters/LevelGauge.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
// Threshold band colours from the bottom: blue, green, yellow, orange; red above the last threshold.
constexpr QRgb kBands[] = {0xFF0000FF, 0xFF00FF00, 0xFFFFFF00, 0xFFFF8000};

int Round(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

QPen Pen(QRgb colour, double width)
{
    QPen pen{QColor::fromRgba(colour)};
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QString Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

QFont LabelFont(int pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setWeight(QFont::Light);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The skew about the centre, as Direct2D makes it: x' = x + (y - cy) tan ax, y' = y + (x - cx) tan ay.
QTransform Skew(int ax, int ay, int cx, int cy)
{
    const double tx = std::tan(ax * std::numbers::pi / 180.0);
    const double ty = std::tan(ay * std::numbers::pi / 180.0);
    return QTransform(1, ty, tx, 1, -cy * tx, -cx * ty);
}

void PaintFull(QPainter& p, const int* g, const RECT& t, const RECT& G, QRgb level, bool highlight)
{
    const int tw = t.Width();
    const int gh = G.Height();
    const int v = g[7];
    const float top = g[12] / 10.0f;
    const float bottom = g[13] / 10.0f;
    const int labelSize = tw < 300 ? 6 : (tw < 600 ? 8 : 10);
    const bool labels = tw >= 300 && !(g[12] == 0 && g[13] == 0);

    p.setBrush(Qt::NoBrush);
    if (highlight) {
        p.setPen(Pen(kBands[0], 2));
        p.drawRect(QRectF(G.left, G.top, G.Width(), gh));
        p.drawRect(QRectF(G.left + 1, G.top + 1, G.Width(), gh));
    } else {
        p.setPen(Pen(kWhite, 1));
        p.drawRect(QRectF(G.left + 0.5, G.top + 0.5, G.Width(), gh));
    }

    p.setFont(LabelFont(labelSize));
    if (labels) {
        const float step = gh / 30.0f;
        for (int s = 0; s <= 30; ++s) {
            const int y = G.top + static_cast<int>(s * step);
            p.setPen(Pen(kWhite, 1));
            p.drawLine(QPointF(G.left - (s % 5 == 0 ? 8 : 4), y + 0.5), QPointF(G.left, y + 0.5));
            if (s % 5 == 0) {
                const float value = top - (top - bottom) * s / 30.0f;
                const QRect box(G.left - 38, y - 6, 29, 16);
                p.save();
                p.setClipRect(box);
                p.drawText(box, Qt::AlignRight | Qt::AlignTop, Format("%.1fm", value));
                p.restore();
            }
        }
    }

    // The level line, two pixels high, moved up from the bottom edge by the level.
    RECT b{G.left + 1, G.top + 1, G.right - 1, G.bottom - 1};
    b.top = b.bottom - 2;
    const int rise = gh * v / 100;
    b.top -= rise;
    b.bottom -= rise;
    p.fillRect(QRectF(b.left, b.top, b.Width(), b.Height()), QColor::fromRgba(level));

    const int m = (b.top + b.bottom) / 2;
    const QPolygonF markers[] = {
        QPolygonF{{QPointF(b.left, m), QPointF(b.left + 6, m - 3), QPointF(b.left + 6, m + 3)}},
        QPolygonF{{QPointF(b.right, m), QPointF(b.right - 6, m - 3), QPointF(b.right - 6, m + 3)}}};
    for (const QPolygonF& marker : markers) {
        QPainterPath path;
        path.addPolygon(marker);
        path.closeSubpath();
        p.fillPath(path, QColor::fromRgba(level));
        p.strokePath(path, Pen(kWhite, 1));
    }

    if (labels) {
        const int w = b.Width();
        const QRect box(b.left, b.top - 14, w / 2 - w / 16, 12);
        const float value = bottom + (top - bottom) * v / 100.0f;
        p.save();
        p.setClipRect(box);
        p.setPen(QColor::fromRgba(level));
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, Format("%.1f", value));
        p.restore();
    }

    // Threshold bands to the right of the gauge.
    const int x0 = G.right + 1;
    const int x1 = G.right + 1 + G.Width() / 6;
    int previous = G.bottom - 1;
    for (int j = 0; j < 4; ++j) {
        const int edge = G.bottom - Round(gh * g[8 + j] / 100.0);
        p.fillRect(QRectF(x0, edge, x1 - x0, previous - edge).normalized(), QColor::fromRgba(kBands[j]));
        previous = edge;
    }
    p.fillRect(QRectF(x0, G.top, x1 - x0, previous - G.top).normalized(), QColor::fromRgba(kRed));

    // The translucent column up to the level.
    const int c = (G.left + G.right) / 2;
    const int half = std::max(G.Width() / 16, 4);
    p.setPen(Pen(kWhite, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(c - half + 0.5, G.top + 0.5, 2 * half, gh));
    QColor column = QColor::fromRgba(level);
    column.setAlphaF(0.5f);
    p.fillRect(QRectF(c - half + 1, G.top + 1, 2 * half - 2, b.top - G.top - 2), column);
}

void PaintReduced(QPainter& p, const int* g, const RECT& t, const RECT& G, const QTransform& skew, bool highlight)
{
    const int tw = t.Width();
    const int gh = G.Height();
    const double lineWidth = tw > 300 ? 2 : 1;
    // Every corner is turned by the skew and truncated, then drawn straight.
    auto map = [&skew](double x, double y) {
        const QPointF q = skew.map(QPointF(x, y));
        return QPointF(std::trunc(q.x()), std::trunc(q.y()));
    };
    auto outline = [&](double l, double tp, double r, double bt, QRgb colour, double width) {
        p.setPen(Pen(colour, width));
        p.drawPolyline(QPolygonF{{map(l, tp), map(r, tp), map(r, bt), map(l, bt), map(l, tp)}});
    };

    const RECT inner{G.left + 1, G.top + 1, G.right - 1, G.bottom - 1};
    int previous = inner.bottom;
    for (int j = 0; j < 5; ++j) {
        const int edge = j < 4 ? G.bottom - static_cast<int>(std::floor(g[8 + j] * gh / 100.0 + 0.5)) : G.top;
        outline(inner.left, edge, inner.right, previous, j < 4 ? kBands[j] : kRed, lineWidth);
        previous = edge;
    }
    if (highlight) {
        outline(G.left, G.top, G.right, G.bottom, kBands[0], 2);
    }
    const int rise = gh * g[7] / 100;
    const RECT l{inner.left, inner.top - rise, inner.right, inner.bottom - rise};
    p.setPen(Pen(kWhite, lineWidth));
    p.drawLine(map(l.left, l.bottom), map(l.right, l.bottom));
    const int s = tw <= 400 ? 4 : (tw <= 600 ? 6 : 8);
    const int m = l.bottom;
    p.setPen(Pen(kWhite, 1));
    p.drawPolyline(QPolygonF{{map(l.left, m), map(l.left + s, m - s / 2), map(l.left + s, m + s / 2), map(l.left, m)}});
    p.drawPolyline(
        QPolygonF{{map(l.right, m), map(l.right - s, m - s / 2), map(l.right - s, m + s / 2), map(l.right, m)}});
}

}  // namespace

void PaintLevelGauge(QPainter& painter, const int* g, const RECT& t, bool highlight, bool reduced)
{
    const int wr = g[14];
    const int hr = g[15];
    if (wr <= 0 || hr <= 0) {
        return;
    }
    const int tw = t.Width();
    const int th = t.Height();
    const RECT G{t.left + Round(static_cast<double>(g[1]) * tw / wr), t.top + Round(static_cast<double>(th) * g[2] / hr),
                 t.left + Round(static_cast<double>(g[3]) * tw / wr), t.top + Round(static_cast<double>(th) * g[4] / hr)};
    QRgb level = kRed;
    for (int j = 0; j < 4; ++j) {
        if (g[7] < g[8 + j]) {
            level = kBands[j];
            break;
        }
    }
    const QTransform skew = Skew(g[5], g[6], (G.left + G.right) / 2, (G.top + G.bottom) / 2);
    painter.save();
    if (reduced) {
        PaintReduced(painter, g, t, G, skew, highlight);
    } else {
        painter.setTransform(skew, true);
        PaintFull(painter, g, t, G, level, highlight);
    }
    painter.restore();
}
