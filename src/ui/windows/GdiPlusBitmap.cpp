#include "ui/windows/GdiPlusBitmap.h"

#include "ui/controls/Skin.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QImage GrayImage(const QImage& image, double red, double green, double blue)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const double v = red * qRed(p) + green * qGreen(p) + blue * qBlue(p);
            const int g = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

QImage GrayImage(const QImage& image)
{
    return GrayImage(image, 0.3, 0.59, 0.11);
}

bool CGdiPlusBitmapResource::Load(int resourceId, qreal dpr)
{
    const QPixmap pixmap = CSkin::Load(resourceId, dpr);
    m_image = pixmap.isNull() ? QImage() : pixmap.toImage();
    return !m_image.isNull();
}

bool CGdiPlusBitmapResource::LoadFromMemory(const QByteArray& bytes)
{
    m_image = QImage::fromData(bytes);
    return !m_image.isNull();
}

int CGdiPlusBitmapResource::GetWidth() const
{
    return IsEmpty() ? 0 : static_cast<int>(m_image.width() / m_image.devicePixelRatio());
}

int CGdiPlusBitmapResource::GetHeight() const
{
    return IsEmpty() ? 0 : static_cast<int>(m_image.height() / m_image.devicePixelRatio());
}

bool CGdiPlusBitmapResource::Draw(QPainter& painter, const QPoint& at) const
{
    if (IsEmpty()) {
        return false;
    }
    painter.drawImage(QRect(at, QSize(GetWidth(), GetHeight())), m_image);
    return true;
}

bool CGdiPlusBitmapResource::DrawGray(QPainter& painter, const QRect& rect) const
{
    if (IsEmpty()) {
        return false;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect, GrayImage(m_image, 0.299, 0.588, 0.111));
    painter.restore();
    return true;
}
