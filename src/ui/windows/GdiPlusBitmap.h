#pragma once
// A decoded picture held for drawing (a skin image or image bytes), with the plain and the grey drawing
// that the owner-drawn controls use, and the grey-tone colour matrix those controls share.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

// The image in grey tones: every colour channel becomes red x R + green x G + blue x B; alpha stays.
QImage GrayImage(const QImage& image, double red, double green, double blue);
// The weights of the controls that grey their whole picture when they look disabled.
QImage GrayImage(const QImage& image);

class CGdiPlusBitmapResource {
public:
    CGdiPlusBitmapResource() = default;

    // A numbered skin image at the ratio; false (empty) when it does not load.
    bool Load(int resourceId, qreal dpr = 1.0);
    // Encoded image bytes (PNG, JPEG, BMP); false (empty) when they do not decode.
    bool LoadFromMemory(const QByteArray& bytes);
    void SetImage(const QImage& image) { m_image = image; }
    void Empty() { m_image = QImage(); }

    bool IsEmpty() const { return m_image.isNull(); }
    // Logical size (0 when empty).
    int GetWidth() const;
    int GetHeight() const;
    const QImage& Image() const { return m_image; }

    // The image at its own size with its top-left corner at the point; false when empty.
    bool Draw(QPainter& painter, const QPoint& at) const;
    // The whole image stretched into the rectangle in grey tones (0.299, 0.588, 0.111), nearest-neighbour;
    // false when empty.
    bool DrawGray(QPainter& painter, const QRect& rect) const;

private:
    QImage m_image;
};
