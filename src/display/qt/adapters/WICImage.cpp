#include "display/qt/adapters/WICImage.h"

#include "core/Log.h"
#include "display/qt/adapters/ImageFile.h"

#include <QPainter>

CWICImage::~CWICImage()
{
    Release();
}

bool CWICImage::Open(const char* fileName, int frameIndex)
{
    Release();
    if (!fileName || !*fileName) {
        return false;
    }
    std::string error;
    if (!LoadImageFile(fileName, frameIndex, &m_picture, &error)) {
        WriteLog(ZEM_LOG_SITE("CWICImage::Open"), "ERROR - '%s' is not a readable picture: %s\r\n", fileName,
                 error.c_str());
        Release();
        return false;
    }
    m_width = static_cast<uint32_t>(m_picture.width());
    m_height = static_cast<uint32_t>(m_picture.height());
    return true;
}

bool CWICImage::IsLoaded() const
{
    return !m_picture.isNull();
}

void CWICImage::Draw(QPainter* painter, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    if (!IsLoaded()) {
        WriteLog(ZEM_LOG_SITE("CWICImage::Draw"), "ERROR - The image not loaded\r\n");
        return;
    }
    if (!painter) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, dw < static_cast<int>(m_width));
    painter->drawImage(QRect(dx, dy, dw, dh), m_picture, QRect(sx, sy, sw, sh));
    painter->restore();
}

void CWICImage::Release()
{
    m_picture = QImage();
    m_width = 0;
    m_height = 0;
}
