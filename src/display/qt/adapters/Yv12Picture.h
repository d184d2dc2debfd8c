#pragma once
// YV12 pictures: luma adjustment, zoom regions under rotation, and scaled conversion to BGRA.

#include "core/Geometry.h"
#include "device/VdlData.h"

#include <QImage>

#include <cstdint>
#include <vector>

struct SwsContext;

// Luma with brightness b and contrast c: k = (c + 10) / 10, cubed when c > 0;
// Y' = (Y + 12 b - 127) k + 127, truncated towards zero and clamped to 0-255.
void AdjustLuma(const uint8_t* source, uint8_t* destination, size_t count, int brightness, int contrast);
// The factor k of AdjustLuma.
double ContrastFactor(int contrast);

// The zoom region `source` (picture pixels as shown) as a region of the unrotated width x height picture,
// for rotation code 0-3 (0, 90, 180, 270 degrees).
RECT ZoomSourceForRotation(const RECT& source, int width, int height, int rotationCode);

// 90 -> 1, 180 -> 2, 270 -> 3, anything else 0.
int RotationCode(int degrees);


// The libswscale flags a picture is scaled with from one size to another: area averaging when it shrinks to
// a third or less, else bicubic when sharp and bilinear otherwise.
int Yv12ScaleFlags(bool sharp, int fromWidth, int fromHeight, int toWidth, int toHeight);

// Halves a plane: output pixel (x, y), for x < width and y < height, is the rounded mean of the source's 2x2
// block at (2x, 2y).
void HalvePlane(const uint8_t* source, int sourcePitch, uint8_t* destination, int destinationPitch, int width,
                int height);

// Scales a region of a YV12 picture into a region of a 32-bit image, rotated clockwise by `rotation`
// degrees, with libswscale (BT.601, limited range). Keeps its scaler and work images between calls.
class CYv12Scaler {
public:
    CYv12Scaler() = default;
    ~CYv12Scaler();
    CYv12Scaler(const CYv12Scaler&) = delete;
    CYv12Scaler& operator=(const CYv12Scaler&) = delete;

    // `planes` is of an even size; `crop` is picture pixels (clamped to the picture, its origin made even); `target` the region of
    // `image` to fill (clipped to it). `sharp` picks the sharper bicubic filter over bilinear.
    bool Scale(const YV12_PICTURE& planes, const RECT& crop, QImage& image, const RECT& target, int rotation,
               bool sharp);

private:
    // Halves the picture into the next work buffer; `planes` then views it.
    void Halve(YV12_PICTURE& planes);

    SwsContext* m_context = nullptr;
    QImage m_work;
    std::vector<uint8_t> m_halves[2];
    int m_nextHalf = 0;
};

// Copies `source` rotated clockwise by 90, 180 or 270 degrees into `destination` at (x, y); the source is
// as wide as the rotated region is high for 90 and 270.
void RotateInto(const QImage& source, int rotation, QImage& destination, int x, int y);
