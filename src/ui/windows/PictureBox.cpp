#include "ui/windows/PictureBox.h"

#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"

#include <QPainter>

CPictureBox::CPictureBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPictureBox::SetPicture(const QImage& picture)
{
    if (!picture.isNull()) {
        m_picture = picture;
    }
    update();
}

void CPictureBox::SetNoImagePicture()
{
    const QPixmap placeholder = CSkin::Load(kNoImageBitmap, 1.0);
    if (!placeholder.isNull()) {
        SetPicture(placeholder.toImage());
    }
}

void CPictureBox::ClearPicture()
{
    m_picture = QImage();
    update();
}

uint32_t CPictureBox::GetInterpolationMethod(uint32_t mode)
{
    return (mode == 1 || (mode >= 3 && mode <= 18)) ? mode : 2;
}

QImage CPictureBox::Scaled(const QSize& client, qreal dpr) const
{
    if (m_picture.isNull() || client.isEmpty()) {
        return QImage();
    }
    // Resampled at the screen's pixels so that a picture stays sharp at any ratio.
    const Qt::TransformationMode how = resamplingMode == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
    QImage scaled = m_picture.scaled(client * dpr, Qt::IgnoreAspectRatio, how);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

void CPictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(kBackground));
    const QImage scaled = Scaled(size(), devicePixelRatioF());
    if (!scaled.isNull()) {
        painter.drawImage(QPoint(0, 0), scaled);
    }
}
