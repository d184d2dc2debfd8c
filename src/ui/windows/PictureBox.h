#pragma once
// A picture scaled to the whole control on a dark background (the face pictures of the search panels and
// the thumbnails of the image lists). Mode 0 stretches the picture plainly; modes 1 to 18 resample it
// smoothly (4, the panels' mode, included); other modes resample as 2 does.

#include "ui/controls/SkinIds.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

class CPictureBox : public QWidget {
public:
    static constexpr uint32_t kBackground = 0x212121;  // RGB(33, 33, 33)
    static constexpr int kNoImageBitmap = skin::kNoImage;
    static constexpr uint32_t kBicubic = 4;

    explicit CPictureBox(QWidget* parent = nullptr);

    // Takes the picture; a null picture keeps the current one.
    void SetPicture(const QImage& picture);
    // The placeholder picture; nothing changes when it does not load.
    void SetNoImagePicture();
    void ClearPicture();
    void UseBicubicResampling() { resamplingMode = kBicubic; }
    // The method a mode resamples with: the mode for 1 and 3 to 18, else 2.
    static uint32_t GetInterpolationMethod(uint32_t mode);

    bool HasPicture() const { return !m_picture.isNull(); }
    const QImage& Picture() const { return m_picture; }
    // The picture as drawn into a client of the size at the ratio.
    QImage Scaled(const QSize& client, qreal dpr) const;

    uint32_t resamplingMode = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
