#include "ui/views/ImageMapControl.h"

#include "core/Log.h"
#include "core/StrList.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>

namespace {

constexpr int kImageMapTimerMs = 200;
constexpr uint32_t kAnimationDelayMs = 10;
// The private "redraw the markers" message of the control.

QColor MapArgb(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

}  // namespace

CImageMapControl::CImageMapControl()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

CImageMapControl::~CImageMapControl()
{
    // No job may run on once the control goes (a picture still loading goes on alone; its answer is dropped).
    m_animationPool.Destroy(false);
    std::lock_guard<std::recursive_mutex> guard(m_markerLock);
    for (auto& [id, marker] : m_markers) {
        marker->RemoveListenerByCallback(OnMarkerPropertyChanged);
    }
}

bool CImageMapControl::Create(QWidget* parent, int x, int y, int width, int height, int controlId)
{
    if (parent == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CImageMapControl::Create"), 1,
                      "ERROR - Error raised when create window. the error is %u\r\n", 0u);
        return false;
    }
    setParent(parent);
    setProperty("controlId", controlId);
    setGeometry(x, y, width, height);
    show();
    m_timerId = startTimer(kImageMapTimerMs);
    m_animationPool.Create("ANIMATE_WORKER", 1);
    m_animationPool.AddJob(AnimateMarkers, this, nullptr, kAnimationDelayMs);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Picture

void CImageMapControl::LoadMapImage(const QString& path, std::function<void(bool)> loaded)
{
    m_loading = true;
    m_loadedCallback = std::move(loaded);
    // Only the latest picture asked for is shown.
    const uint64_t generation = m_loads.Renew();
    m_loads.Run<QImage>(
        generation,
        [path] {
            QByteArray bytes = CSkin::ReadImageFile(path);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            QImage image = reader.read();
            if (!image.isNull()) {
                image = image.convertToFormat(QImage::Format_RGB32);
            }
            return image;
        },
        [this](QImage image) { OnMapImageLoaded(image); });
    Redraw();
}

void CImageMapControl::OnMapImageLoaded(const QImage& image)
{
    m_loading = false;
    const bool ok = !image.isNull();
    if (ok) {
        SetMapImage(image);
    } else {
        WriteLogLevel(ZEM_LOG_SITE("CImageMapControl::LoadMapImage"), 1, "ERROR - Can't decode the map picture.\r\n");
        Redraw();
    }
    if (m_loadedCallback) {
        const auto callback = std::move(m_loadedCallback);
        m_loadedCallback = nullptr;
        callback(ok);
    }
}

void CImageMapControl::SetMapImage(const QImage& image)
{
    m_image = image;
    m_mapLayerDirty = true;
    if (!m_image.isNull()) {
        const QSize view = GetViewSize(m_level);
        m_center = ClampCenter(QPoint(m_image.width() / 2, m_image.height() / 2), view);
        BeginUpdate();
        SetZoomLevel(m_level);
        EndUpdate();
    }
    Redraw();
}

// ---------------------------------------------------------------------------------------------------------------
// View model

QSize CImageMapControl::GetViewSize(int level) const
{
    const int cw = width();
    const int ch = height();
    if (m_image.isNull()) {
        return QSize(cw, ch);
    }
    const int iw = m_image.width();
    const int ih = m_image.height();
    const int h = m_highestLevel;
    return QSize(iw - (h - level) * (iw - cw) / h, ih - (h - level) * (ih - ch) / h);
}

QPoint CImageMapControl::GetViewOrigin() const
{
    const QSize view = GetViewSize(m_level);
    return QPoint(m_center.x() - view.width() / 2, m_center.y() - view.height() / 2);
}

QPoint CImageMapControl::ClampCenter(const QPoint& center, const QSize& view) const
{
    const auto clamp = [](int c, int half, int extent) {
        if (c - half < 0) {
            return half;
        }
        if (extent < c + half) {
            return extent - half;
        }
        return c;
    };
    return QPoint(clamp(center.x(), view.width() / 2, m_image.width()),
                  clamp(center.y(), view.height() / 2, m_image.height()));
}

void CImageMapControl::SetZoomLevel(int level)
{
    int n = std::clamp(level, 0, m_highestLevel);
    if (!m_image.isNull() && n != m_highestLevel && (m_image.width() < width() || m_image.height() < height())) {
        n = m_highestLevel;   // a picture smaller than the window is always shown whole
    }
    if (n == m_level) {
        return;
    }
    const int previous = m_level;
    m_level = n;
    if (!m_image.isNull()) {
        SetViewCenter(ClampCenter(m_center, GetViewSize(n)));
    }
    NotifyEvent(kEventZoomChanged, previous, n);
    m_mapLayerDirty = true;
    Redraw();
}

void CImageMapControl::SetViewCenter(const QPoint& mapPoint)
{
    if (mapPoint == m_center) {
        return;
    }
    m_center = mapPoint;
    NotifyEvent(kEventCenterChanged, 0, 0);
    m_mapLayerDirty = true;
    if (!m_suspended && isVisible()) {
        update();
    }
}

void CImageMapControl::CenterOn(const QPoint& mapPoint)
{
    if (!m_image.isNull()) {
        SetViewCenter(ClampCenter(mapPoint, GetViewSize(m_level)));
    }
}

void CImageMapControl::Scroll(int dx, int dy)
{
    if (!m_image.isNull()) {
        const int step = m_level + 1;
        SetViewCenter(ClampCenter(QPoint(m_center.x() + dx * step, m_center.y() + dy * step), GetViewSize(m_level)));
    }
}

void CImageMapControl::Redraw()
{
    m_mapLayerDirty = true;
    if (!m_suspended && isVisible()) {
        update();
    }
}

void CImageMapControl::BeginUpdate()
{
    if (m_suspended) {
        ++m_suspensionDepth;
    } else {
        m_suspended = true;
        m_suspensionDepth = 0;
    }
}

void CImageMapControl::EndUpdate()
{
    if (!m_suspended) {
        return;
    }
    if (m_suspensionDepth <= 0) {
        m_suspended = false;
        m_suspensionDepth = 0;
        Redraw();
    } else {
        --m_suspensionDepth;
    }
}

bool CImageMapControl::HasDrawableSize() const
{
    // Every conversion divides by the window and view sizes: nothing is converted or drawn without them.
    const QSize view = GetViewSize(m_level);
    return width() > 0 && height() > 0 && view.width() > 0 && view.height() > 0;
}

QPoint CImageMapControl::ClientToMap(const QPoint& client) const
{
    return ClientToMap(client, GetViewOrigin(), GetViewSize(m_level));
}

QPoint CImageMapControl::ClientToMap(const QPoint& client, const QPoint& origin, const QSize& view) const
{
    if (!HasDrawableSize()) {
        return origin;
    }
    return QPoint(client.x() * view.width() / width() + origin.x(), client.y() * view.height() / height() + origin.y());
}

QPoint CImageMapControl::MapToClient(const QPoint& mapPoint, const QPoint& origin, const QSize& view) const
{
    if (!HasDrawableSize()) {
        return QPoint();
    }
    return QPoint((mapPoint.x() - origin.x()) * width() / view.width(),
                  height() * (mapPoint.y() - origin.y()) / view.height());
}

// ---------------------------------------------------------------------------------------------------------------
// Events towards the owner

void CImageMapControl::SetEventCallback(EventCallback callback, int64_t cookie)
{
    m_callback = std::move(callback);
    m_cookie = cookie;
}

int64_t CImageMapControl::NotifyEvent(uint32_t code, int64_t first, int64_t second)
{
    if (!m_callback) {
        return 0;
    }
    m_callback(code, first, second, m_cookie);
    WriteLog(ZEM_LOG_SITE("CImageMapControl::NotifyEvent"), "INFO - '%d' event notified.\r\n", static_cast<int>(code));
    return 0;
}

std::string CImageMapControl::GetMessageText(int kind) const
{
    switch (kind) {
    case 1:
        return "맵 로딩 중...";
    case 2:
        return "새로운 맵을 추가하십시오.";
    default:
        return std::string();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Markers and spots

void CImageMapControl::AddMarker(const ImageMapMarkerPtr& marker)
{
    if (!marker) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_markerLock);
        m_markers[marker->GetId()] = marker;
    }
    marker->AddListenerByCallback(OnMarkerPropertyChanged, this);
    Redraw();
}

void CImageMapControl::RemoveMarker(int id)
{
    ImageMapMarkerPtr marker;
    {
        std::lock_guard<std::recursive_mutex> guard(m_markerLock);
        const auto found = m_markers.find(id);
        if (found == m_markers.end()) {
            return;
        }
        marker = found->second;
        m_markers.erase(found);
        m_animated.remove(id);
    }
    marker->RemoveListenerByCallback(OnMarkerPropertyChanged);
    Redraw();
}

ImageMapMarkerPtr CImageMapControl::FindMarker(int id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_markerLock);
    const auto found = m_markers.find(id);
    return found != m_markers.end() ? found->second : nullptr;
}

std::list<int> CImageMapControl::GetAnimatedMarkers() const
{
    std::lock_guard<std::recursive_mutex> guard(m_markerLock);
    return m_animated;
}

void CImageMapControl::SetSpot(const std::string& key, const Spot& spot)
{
    std::lock_guard<std::mutex> guard(m_spotLock);
    m_spots[key] = spot;
}

void CImageMapControl::RemoveSpot(const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_spotLock);
    m_spots.erase(key);
}

CImageMapControl::Hit CImageMapControl::HitTest(const QPoint& client) const
{
    if (!rect().contains(client)) {
        return {kHitNone, 0};
    }
    std::lock_guard<std::recursive_mutex> guard(m_markerLock);
    for (const auto& [id, marker] : m_markers) {
        if (marker->IsVisibleOnView() && marker->GetMarkerRect().contains(client)) {
            return {kHitMarker, id};
        }
    }
    return {kHitMap, 0};
}

bool CImageMapControl::AcceptSpot(int) const
{
    return true;
}

bool CImageMapControl::IsMarkerInView(const CImageMapMarker& marker, const QPoint& origin, const QSize& view)
{
    const int x = marker.GetPositionX();
    const int y = marker.GetPositionY();
    return origin.x() <= x && x <= origin.x() + view.width() && origin.y() <= y && y <= origin.y() + view.height();
}

int CImageMapControl::SpotNumber(const std::string& key)
{
    CStrList pieces;
    if (pieces.Split(key, "|") == 0) {
        return 0;
    }
    const std::string first = pieces[0];
    int number = 0;
    for (const char c : first) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || number > 100000000) {
            break;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

void CImageMapControl::OnMarkerPropertyChanged(INotifyPropertyChanged* sender, const std::string& name, void* user)
{
    static const char* const watched[] = {"Status", "IsDragging", "VisibleOnView", "NormalImage", "AlarmImage",
                                          "DisableImage"};
    if (std::none_of(std::begin(watched), std::end(watched), [&name](const char* w) { return name == w; })) {
        return;
    }
    auto* control = static_cast<CImageMapControl*>(user);
    auto* marker = static_cast<CImageMapMarker*>(sender);
    std::lock_guard<std::recursive_mutex> guard(control->m_markerLock);
    std::list<int>& animated = control->m_animated;
    const bool wanted = marker->IsVisibleOnView() && !marker->IsDragging() && marker->IsAnimated();
    const bool listed = std::find(animated.begin(), animated.end(), marker->GetId()) != animated.end();
    if (wanted && !listed) {
        animated.push_back(marker->GetId());
    } else if (!wanted && listed) {
        animated.remove(marker->GetId());
    }
}

void CImageMapControl::AnimateMarkers(void* context, void* argument)
{
    auto* control = static_cast<CImageMapControl*>(context);
    {
        std::lock_guard<std::recursive_mutex> guard(control->m_markerLock);
        for (const int id : control->m_animated) {
            const auto found = control->m_markers.find(id);
            if (found == control->m_markers.end()) {
                continue;
            }
            // One repaint request at a time: a due frame stays due until the repaint shows it.
            if (found->second->IsFrameDue() && !control->m_repaintPosted.exchange(true)) {
                control->m_loads.WayBack().Post([control] {
                    control->m_repaintPosted = false;
                    control->RedrawMarkersNow();
                });
            }
            break;
        }
    }
    if (control->m_animationPool.IsRunning()) {
        control->m_animationPool.AddJob(AnimateMarkers, control, argument, kAnimationDelayMs);
    }
}

void CImageMapControl::DrawMarkers(QPainter& painter, bool updatePositions)
{
    if (!HasDrawableSize()) {
        return;
    }
    std::map<int, ImageMapMarkerPtr> markers;
    {
        std::lock_guard<std::recursive_mutex> guard(m_markerLock);
        markers = m_markers;
    }
    const QPoint origin = GetViewOrigin();
    const QSize view = GetViewSize(m_level);
    std::vector<CImageMapMarker*> groups[4];
    for (auto& [id, marker] : markers) {
        if (updatePositions) {
            marker->SetVisibleOnView(marker->IsEnabled() && IsMarkerInView(*marker, origin, view));
        }
        if (!marker->IsVisibleOnView()) {
            continue;
        }
        if (updatePositions) {
            // Also for markers of a status that is not drawn: they still answer hit tests where they are.
            marker->SetViewPoint(QPoint(width() * (marker->GetPositionX() - origin.x()) / view.width(),
                                        height() * (marker->GetPositionY() - origin.y()) / view.height()));
        }
        if (!updatePositions && !marker->GetMarkerRect().intersects(rect())) {
            continue;
        }
        const int status = marker->GetStatus();
        if (status >= 0 && status <= 3) {
            groups[status].push_back(marker.get());
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Later groups cover earlier ones: disabled markers lie on top, normal ones at the bottom.
    for (auto& group : groups) {
        for (CImageMapMarker* marker : group) {
            DrawMarker(painter, *marker, updatePositions, origin, view);
        }
    }
    painter.restore();
}

void CImageMapControl::DrawMarker(QPainter& painter, CImageMapMarker& marker, bool updatePositions,
                                  const QPoint& origin, const QSize& view)
{
    const int cw = width();
    const int ch = height();
    const int w = view.width();
    const int h = view.height();
    const int px = marker.GetPositionX();
    const int py = marker.GetPositionY();
    if (updatePositions) {
        marker.SetViewPoint(QPoint(cw * (px - origin.x()) / w, ch * (py - origin.y()) / h));
    }
    const QPoint position = marker.GetImagePosition();
    const QImage image = marker.GetCurrentImage(true);
    if (marker.HasViewCone()) {
        const int r = marker.GetViewConeRadius();
        const QRect box(QPoint(cw * (px - r - origin.x()) / w, (py - r - origin.y()) * ch / h),
                        QPoint(cw * (px + r - origin.x()) / w, ch * (r + py - origin.y()) / h));
        QColor colour = ColorFromRef(marker.GetViewConeColor());
        colour.setAlpha(0x80);
        QPainterPath pie;
        pie.moveTo(QRectF(box).center());
        // Angles run clockwise from the x axis here, counter-clockwise in Qt.
        pie.arcTo(QRectF(box), -marker.GetViewConeStartAngle(), -marker.GetViewConeSweepAngle());
        pie.closeSubpath();
        painter.fillPath(pie, colour);
    }
    if (!image.isNull()) {
        painter.drawImage(position, image);
    }
}

void CImageMapControl::DrawSpots(QPainter& painter)
{
    std::map<std::string, Spot> spots;
    {
        std::lock_guard<std::mutex> guard(m_spotLock);
        spots = m_spots;
    }
    if (spots.empty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto& [key, spot] : spots) {
        if (!AcceptSpot(SpotNumber(key))) {
            continue;
        }
        painter.setBrush(MapArgb(m_ticks % 2 != 0 ? spot.firstColour : spot.secondColour));
        painter.drawEllipse(QPoint(spot.x, spot.y), spot.radius, spot.radius);
    }
    painter.restore();
}

void CImageMapControl::RedrawMarkersNow()
{
    if (m_mapLayer.isNull() || m_mapLayer.deviceIndependentSize().toSize() != size()) {
        return;
    }
    // Qt paints only inside a paint event: a synchronous repaint that reuses the cached map.
    m_markersOnly = true;
    repaint();
    m_markersOnly = false;
}

void CImageMapControl::OnBeforeDrawMarkers(QPainter&, bool) {}

void CImageMapControl::OnAfterDrawMarkers(QPainter&, bool) {}

// ---------------------------------------------------------------------------------------------------------------
// Window

void CImageMapControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (m_image.isNull() || !HasDrawableSize()) {
        painter.fillRect(rect(), Qt::black);
        QFont font(QFontDatabase::hasFamily("Tahoma") ? "Tahoma" : "DejaVu Sans");
        font.setPointSize(12);
        font.setBold(true);
        font.setStyleHint(QFont::SansSerif);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(GetMessageText(m_loading ? 1 : 2)));
        return;
    }
    const qreal dpr = devicePixelRatioF();
    if (m_mapLayer.isNull() || m_mapLayer.deviceIndependentSize().toSize() != size() ||
        m_mapLayer.devicePixelRatio() != dpr) {
        m_mapLayer = QPixmap((QSizeF(size()) * dpr).toSize());
        m_mapLayer.setDevicePixelRatio(dpr);
        m_mapLayerDirty = true;
    }
    const bool updatePositions = !m_markersOnly;
    if (m_mapLayerDirty) {
        // The picture is scaled only when the view or the size changed; marker redraws reuse it.
        const QSize view = GetViewSize(m_level);
        const QRect source(GetViewOrigin(), view);
        QPainter layer(&m_mapLayer);
        // Smooth scaling of a large source costs too much on this thread: only for modest shrinking.
        const qint64 sourcePixels = static_cast<qint64>(view.width()) * view.height();
        const qint64 targetPixels = static_cast<qint64>(width() * dpr) * static_cast<qint64>(height() * dpr);
        layer.setRenderHint(QPainter::SmoothPixmapTransform, sourcePixels <= 16 * targetPixels);
        layer.fillRect(rect(), Qt::black);
        layer.drawImage(rect(), m_image, source);
        m_mapLayerDirty = false;
    }
    painter.drawPixmap(0, 0, m_mapLayer);
    OnBeforeDrawMarkers(painter, updatePositions);
    DrawMarkers(painter, updatePositions);
    DrawSpots(painter);
    OnAfterDrawMarkers(painter, updatePositions);
}

void CImageMapControl::resizeEvent(QResizeEvent* event)
{
    if (!m_image.isNull()) {
        BeginUpdate();
        SetZoomLevel(m_level);
        EndUpdate();
    }
    m_mapLayerDirty = true;
    if (!m_suspended && isVisible()) {
        update();
    }
    QWidget::resizeEvent(event);
}

void CImageMapControl::wheelEvent(QWheelEvent* event)
{
    if (m_inputDisabled || m_viewLocked) {
        return;
    }
    const int delta = event->angleDelta().y();
    WriteLog(ZEM_LOG_SITE("CImageMapControl::OnMouseWheel"), "OnMouseWheel: %d\r\n", delta);
    // One level per message, whatever the delta.
    SetZoomLevel(delta > 0 ? m_level - 1 : m_level + 1);
}

void CImageMapControl::keyPressEvent(QKeyEvent* event)
{
    if (m_inputDisabled) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    QPoint step;
    switch (event->key()) {
    case Qt::Key_PageUp:
        SetZoomLevel(m_level - 1);
        return;
    case Qt::Key_PageDown:
        SetZoomLevel(m_level + 1);
        return;
    case Qt::Key_Left: step = {-1, 0}; break;
    case Qt::Key_Right: step = {1, 0}; break;
    case Qt::Key_Up: step = {0, -1}; break;
    case Qt::Key_Down: step = {0, 1}; break;
    case Qt::Key_4: step = keypad ? QPoint(-1, 0) : QPoint(); break;
    case Qt::Key_6: step = keypad ? QPoint(1, 0) : QPoint(); break;
    case Qt::Key_8: step = keypad ? QPoint(0, -1) : QPoint(); break;
    case Qt::Key_2: step = keypad ? QPoint(0, 1) : QPoint(); break;
    case Qt::Key_7: step = keypad ? QPoint(-1, -1) : QPoint(); break;
    case Qt::Key_9: step = keypad ? QPoint(1, -1) : QPoint(); break;
    case Qt::Key_1: step = keypad ? QPoint(-1, 1) : QPoint(); break;
    case Qt::Key_3: step = keypad ? QPoint(1, 1) : QPoint(); break;
    default: break;
    }
    if (step.isNull()) {
        QWidget::keyPressEvent(event);
        return;
    }
    Scroll(step.x() * kScrollStep, step.y() * kScrollStep);
}

void CImageMapControl::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || m_inputDisabled || m_image.isNull()) {
        return;
    }
    const QPoint point = event->position().toPoint();
    const Hit hit = HitTest(point);
    if (hit.kind == kHitMarker) {
        m_picked = FindMarker(hit.id);
        if (m_picked) {
            m_buttonDown = true;
            m_lastPoint = point;
            m_picked->SetIsDragging(m_markersMovable && m_picked->IsMovable());
            m_picked->SetDragPoint(m_picked->GetViewPoint());
            setCursor(Qt::PointingHandCursor);
            m_dragMode = kDragMarker;
        }
    } else if (hit.kind == kHitMap && !m_viewLocked) {
        m_buttonDown = true;
        m_lastPoint = point;
        m_dragMode = kDragMap;
        setCursor(Qt::ClosedHandCursor);
    }
}

void CImageMapControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!m_buttonDown) {
        if (m_inputDisabled) {
            return;
        }
        const Hit hit = HitTest(point);
        const ImageMapMarkerPtr marker = hit.kind == kHitMarker ? FindMarker(hit.id) : nullptr;
        if (marker) {
            QToolTip::showText(event->globalPosition().toPoint(), QString::fromStdString(marker->GetName()), this);
        } else {
            QToolTip::hideText();
        }
        return;
    }
    if (m_dragMode == kDragMap) {
        Scroll(m_lastPoint.x() - point.x(), m_lastPoint.y() - point.y());
        m_lastPoint = point;
    } else if (m_dragMode == kDragMarker) {
        if (point != m_lastPoint && m_picked && m_picked->IsDragging()) {
            m_picked->SetDragPoint(m_picked->GetDragPoint() + (point - m_lastPoint));
            RedrawMarkersNow();
        }
        m_lastPoint = point;
    }
}

void CImageMapControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_buttonDown) {
        return;
    }
    unsetCursor();
    if (m_dragMode == kDragMarker && m_picked) {
        if (m_picked->IsDragging()) {
            m_picked->SetViewPoint(m_picked->GetDragPoint());
            if (HasDrawableSize()) {
                const QSize view = GetViewSize(m_level);
                const QPoint vp = m_picked->GetViewPoint();
                m_picked->SetPositionX(m_center.x() + vp.x() * view.width() / width() - view.width() / 2);
                m_picked->SetPositionY(m_center.y() + vp.y() * view.height() / height() - view.height() / 2);
            }
            m_picked->SetIsDragging(false);
            const int id = m_picked->GetId();
            m_picked.reset();
            NotifyEvent(kEventMarkerDragged, id, 0);
            Redraw();
        } else {
            const Hit hit = HitTest(event->position().toPoint());
            if (hit.kind == kHitMarker && hit.id == m_picked->GetId()) {
                NotifyEvent(kEventMarkerClicked, hit.id, 0);
            }
        }
    }
    m_buttonDown = false;
    m_dragMode = kDragNone;
}

void CImageMapControl::EndButtonDown()
{
    if (m_buttonDown) {
        m_buttonDown = false;
        unsetCursor();
    }
}

void CImageMapControl::focusOutEvent(QFocusEvent* event)
{
    EndButtonDown();
    QWidget::focusOutEvent(event);
}

void CImageMapControl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    ++m_ticks;
    if (m_mapLayer.isNull() || m_mapLayer.deviceIndependentSize().toSize() != size()) {
        return;
    }
    if (m_repaintOnNextTick) {
        m_repaintOnNextTick = false;
        Redraw();
        return;
    }
    bool spots = false;
    {
        std::lock_guard<std::mutex> guard(m_spotLock);
        spots = !m_spots.empty();
    }
    if (spots) {
        RedrawMarkersNow();   // the spots blink: their colours follow the tick count
    }
}
