#include "ui/views/ImageMapMarker.h"

#include "ui/controls/Skin.h"

#include <QBuffer>
#include <QImageReader>

#include <chrono>

namespace {

int64_t MapMarkerNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Pictures

MapMarkerImagePtr MapMarkerImage::Load(const QString& path)
{
    // The reader gives every frame with its delay as the file says (GIF and other multi-frame formats; a still
    // picture is one frame). QMovie would give the delay less the time the frame took to decode, which on a
    // busy machine shortens it.
    QByteArray bytes = CSkin::ReadImageFile(path);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (!reader.canRead()) {
        return nullptr;
    }
    auto image = std::make_shared<MapMarkerImage>();
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        QImage frame;
        if (!reader.read(&frame)) {
            break;
        }
        image->frames.push_back(frame);
        image->delays.push_back(std::max(0, reader.nextImageDelay()) / 10);
    }
    if (image->frames.empty() || image->frames.front().isNull()) {
        return nullptr;
    }
    return image;
}

MapMarkerImagePtr MapMarkerImage::FromImage(const QImage& picture)
{
    if (picture.isNull()) {
        return nullptr;
    }
    auto image = std::make_shared<MapMarkerImage>();
    image->frames.push_back(picture);
    image->delays.push_back(0);
    return image;
}

// ---------------------------------------------------------------------------------------------------------------
// Marker

CImageMapMarker::CImageMapMarker(int id, MapMarkerImagePtr normalImage)
    : m_id(id), m_normalImage(std::move(normalImage)), m_clock(MapMarkerNowMs)
{
}

void CImageMapMarker::ChangeImage(MapMarkerImagePtr& field, MapMarkerImagePtr image, const char* property)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_frameLock);
        if (field == image) {
            return;
        }
        field = std::move(image);
        m_frameIndex = 0;
        m_shownFrame = 0;
        m_frameDuration = 0;
        m_lastSwitch = 0;
    }
    if (property != nullptr) {
        NotifyPropertyChanged(property);
    }
}

void CImageMapMarker::SetNormalImage(MapMarkerImagePtr image)
{
    ChangeImage(m_normalImage, std::move(image), "NormalImage");
}

void CImageMapMarker::SetAlarmImage(MapMarkerImagePtr image)
{
    ChangeImage(m_alarmImage, std::move(image), "AlarmImage");
}

void CImageMapMarker::SetSecondStateImage(MapMarkerImagePtr image)
{
    ChangeImage(m_secondImage, std::move(image), nullptr);
}

void CImageMapMarker::SetDisableImage(MapMarkerImagePtr image)
{
    ChangeImage(m_disableImage, std::move(image), "DisableImage");
}

void CImageMapMarker::SetViewCone(double startAngle, int radius, double sweepAngle, ColorRef colour, bool shown)
{
    m_coneStart = startAngle;
    m_coneRadius = radius;
    m_coneSweep = sweepAngle;
    m_coneColour = colour;
    m_coneShown = shown;
}

bool CImageMapMarker::HasViewCone() const
{
    return m_coneShown && m_coneRadius > 0 && m_coneSweep > 0;
}

void CImageMapMarker::SetPositionX(int x)
{
    Change(m_positionX, x, "PositionX");
}

void CImageMapMarker::SetPositionY(int y)
{
    Change(m_positionY, y, "PositionY");
}

std::string CImageMapMarker::GetName() const
{
    return m_name;
}

void CImageMapMarker::SetName(const std::string& name)
{
    m_name = name;
}

void CImageMapMarker::SetStatus(int status)
{
    if (m_status.exchange(status) != status) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_frameLock);
            m_frameIndex = 0;
            m_shownFrame = 0;
            m_frameDuration = 0;
            m_lastSwitch = 0;
        }
        NotifyPropertyChanged("Status");
    }
}

void CImageMapMarker::SetViewPoint(const QPoint& point)
{
    Change(m_viewPoint, point, "ViewPoint");
}

void CImageMapMarker::SetDragPoint(const QPoint& point)
{
    Change(m_dragPoint, point, "DragPoint");
}

void CImageMapMarker::SetVisibleOnView(bool visible)
{
    Change(m_visibleOnView, visible, "VisibleOnView");
}

void CImageMapMarker::SetIsDragging(bool dragging)
{
    Change(m_dragging, dragging, "IsDragging");
}

MapMarkerImagePtr CImageMapMarker::GetShownImage() const
{
    std::lock_guard<std::recursive_mutex> guard(m_frameLock);
    switch (m_status.load()) {
    case kAlarm:
        return m_alarmImage ? m_alarmImage : m_normalImage;
    case kSecondState:
        return m_secondImage ? m_secondImage : m_normalImage;
    case kDisabled:
        return m_disableImage ? m_disableImage : m_normalImage;
    default:
        return m_normalImage;
    }
}

bool CImageMapMarker::IsAnimated() const
{
    const MapMarkerImagePtr image = GetShownImage();
    return image && image->FrameCount() > 1;
}

bool CImageMapMarker::IsFrameDue()
{
    const MapMarkerImagePtr image = GetShownImage();
    if (!image || image->FrameCount() <= 1) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_frameLock);
    if (m_frameDuration == 0) {
        m_frameDuration = image->delays[m_frameIndex % image->FrameCount()] * 10;
    }
    return m_lastSwitch == 0 || m_clock() - m_lastSwitch >= m_frameDuration;
}

QImage CImageMapMarker::SelectFrame(const MapMarkerImage& image)
{
    std::lock_guard<std::recursive_mutex> guard(m_frameLock);
    if (!IsFrameDue()) {
        return image.frames[m_shownFrame % image.FrameCount()];
    }
    const int count = image.FrameCount();
    m_shownFrame = m_frameIndex % count;
    m_frameDuration = image.delays[m_shownFrame] * 10;
    m_frameIndex = m_shownFrame + 1 < count ? m_shownFrame + 1 : 0;
    m_lastSwitch = m_clock();
    return image.frames[m_shownFrame];
}

QImage CImageMapMarker::GetCurrentImage(bool advance)
{
    const MapMarkerImagePtr image = GetShownImage();
    if (!image || image->frames.empty()) {
        return QImage();
    }
    if (advance && image->FrameCount() > 1) {
        return SelectFrame(*image);
    }
    std::lock_guard<std::recursive_mutex> guard(m_frameLock);
    return image->frames[m_shownFrame % image->FrameCount()];
}

QPoint CImageMapMarker::GetImagePosition() const
{
    const MapMarkerImagePtr image = GetShownImage();
    const QSize size = image ? image->Size() : QSize(0, 0);
    const QPoint anchor = m_dragging ? m_dragPoint : m_viewPoint;
    const int x = anchor.x() - size.width() / 2;
    switch (m_anchorMode) {
    case kAnchorBottom:
        return QPoint(x, anchor.y() - size.height());
    case kAnchorCentre:
        return QPoint(x, anchor.y() - size.height() / 2);
    default:
        return QPoint(x, anchor.y());
    }
}

QRect CImageMapMarker::GetMarkerRect() const
{
    const MapMarkerImagePtr image = GetShownImage();
    return QRect(GetImagePosition(), image ? image->Size() : QSize(0, 0));
}
