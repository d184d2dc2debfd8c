#pragma once
// One frame of a picture file, drawn scaled into a window by the image views.

#include <QImage>

#include <cstdint>

class QPainter;

class CWICImage {
public:
    CWICImage() = default;
    virtual ~CWICImage();
    CWICImage(const CWICImage&) = delete;
    CWICImage& operator=(const CWICImage&) = delete;

    // Loads frame `frameIndex` of the file (the last frame when the file has fewer). False, with the
    // object empty, when the file is not a picture.
    virtual bool Open(const char* fileName, int frameIndex);
    virtual bool IsLoaded() const;
    // Draws the source rectangle of the picture into the destination rectangle: smoothed when it is made
    // narrower, pixels repeated when it is made wider, upright either way.
    virtual void Draw(QPainter* painter, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);
    virtual uint32_t GetWidth() const { return m_width; }
    virtual uint32_t GetHeight() const { return m_height; }
    virtual void Release();

private:
    QImage m_picture;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};
