#pragma once
// A map picture (a floor or site plan) shown at a zoom level with a movable view, and over it a layer of
// markers and blinking spots. Level 0 shows one picture pixel per window pixel, the highest level H the
// whole picture stretched over the window. The owner hears of changes through one callback:
//   2 the view centre changed (0, 0); 3 the zoom level changed (previous, new);
//   10000 a marker was clicked (marker id, 0); 10001 a marker was dragged to a new place (marker id, 0).
// Pictures load on a worker (LoadMapImage), never on the user-interface thread; an animation worker
// ("ANIMATE_WORKER") asks for a marker repaint when an animated marker's next frame is due.

#include "core/SimpleThreadPool.h"
#include "ui/views/ImageMapMarker.h"
#include "ui/windows/UiThreadRunner.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CImageMapControl : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kEventCenterChanged = 2;
    static constexpr uint32_t kEventZoomChanged = 3;
    static constexpr uint32_t kEventMarkerClicked = 10000;
    static constexpr uint32_t kEventMarkerDragged = 10001;
    // Hit kinds.
    static constexpr int kHitNone = 0;
    static constexpr int kHitMap = 1;
    static constexpr int kHitMarker = 2;
    // Drag modes.
    static constexpr int kDragNone = 0;
    static constexpr int kDragMap = 1;
    static constexpr int kDragMarker = 2;
    static constexpr int kScrollStep = 5;

    using EventCallback = std::function<void(uint32_t code, int64_t first, int64_t second, int64_t cookie)>;

    struct Spot {
        int radius = 0;
        uint32_t firstColour = 0;    // ARGB
        uint32_t secondColour = 0;   // ARGB
        int x = 0;
        int y = 0;
    };
    struct Hit {
        int kind = kHitNone;
        int id = 0;
    };

    CImageMapControl();
    ~CImageMapControl() override;

    // Creates the control in the parent, starts the 200 ms timer and the animation worker.
    virtual bool Create(QWidget* parent, int x, int y, int width, int height, int controlId);

    // Decodes the picture file on a worker; "loading" is shown meanwhile. A later call supersedes one still
    // running. `loaded` (optional) runs on the user-interface thread with the outcome.
    void LoadMapImage(const QString& path, std::function<void(bool)> loaded = nullptr);
    void SetMapImage(const QImage& image);
    bool IsImageLoaded() const { return !m_image.isNull(); }
    bool IsLoading() const { return m_loading; }
    QSize GetImageSize() const { return m_image.size(); }

    void SetHighestZoomLevel(int level) { m_highestLevel = std::max(1, level); }
    int GetHighestZoomLevel() const { return m_highestLevel; }
    void SetZoomLevel(int level);
    void ZoomIn() { SetZoomLevel(m_level - 1); }
    void ZoomOut() { SetZoomLevel(m_level + 1); }
    int GetZoomLevel() const { return m_level; }
    QPoint GetViewCenter() const { return m_center; }
    QSize GetViewSize(int level) const;
    QPoint GetViewOrigin() const;
    void CenterOn(const QPoint& mapPoint);
    void SetViewCenter(const QPoint& mapPoint);
    void Scroll(int dx, int dy);
    QPoint ClampCenter(const QPoint& center, const QSize& view) const;
    void BeginUpdate();
    void EndUpdate();
    void Redraw();
    bool IsUpdateSuspended() const { return m_suspended; }

    QPoint ClientToMap(const QPoint& client) const;
    QPoint ClientToMap(const QPoint& client, const QPoint& origin, const QSize& view) const;
    QPoint MapToClient(const QPoint& mapPoint, const QPoint& origin, const QSize& view) const;

    void SetEventCallback(EventCallback callback, int64_t cookie);
    virtual int64_t NotifyEvent(uint32_t code, int64_t first, int64_t second);
    virtual std::string GetMessageText(int kind) const;
    void SetMarkersMovable(bool movable) { m_markersMovable = movable; }
    void SetViewLocked(bool locked) { m_viewLocked = locked; }
    void SetInputDisabled(bool disabled) { m_inputDisabled = disabled; }
    void SetRepaintOnNextTick() { m_repaintOnNextTick = true; }

    // Markers (ids unique; adding registers the control's property listener) and spots.
    void AddMarker(const ImageMapMarkerPtr& marker);
    void RemoveMarker(int id);
    ImageMapMarkerPtr FindMarker(int id) const;
    std::list<int> GetAnimatedMarkers() const;
    void SetSpot(const std::string& key, const Spot& spot);
    void RemoveSpot(const std::string& key);
    int GetTimerTicks() const { return m_ticks; }

    Hit HitTest(const QPoint& client) const;
    virtual bool AcceptSpot(int number) const;
    static bool IsMarkerInView(const CImageMapMarker& marker, const QPoint& origin, const QSize& view);
    // The leading number of a spot key: its first non-empty piece between "|" read as a decimal number.
    static int SpotNumber(const std::string& key);
    void DrawMarkers(QPainter& painter, bool updatePositions);
    void DrawSpots(QPainter& painter);
    void RedrawMarkersNow();

protected:
    virtual void OnBeforeDrawMarkers(QPainter& painter, bool positionsUpdated);
    virtual void OnAfterDrawMarkers(QPainter& painter, bool positionsUpdated);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    static void OnMarkerPropertyChanged(INotifyPropertyChanged* sender, const std::string& name, void* user);
    static void AnimateMarkers(void* context, void* argument);
    void DrawMarker(QPainter& painter, CImageMapMarker& marker, bool updatePositions, const QPoint& origin,
                    const QSize& view);
    bool HasDrawableSize() const;
    void EndButtonDown();
    // Joins the loaders that have finished (all of them with `all`, waiting).
    // The latest picture asked for, on this thread.
    void OnMapImageLoaded(const QImage& image);

    QImage m_image;
    int m_level = 0;
    int m_highestLevel = 1;
    QPoint m_center;
    bool m_suspended = false;
    int m_suspensionDepth = 0;
    bool m_buttonDown = false;
    int m_dragMode = kDragNone;
    ImageMapMarkerPtr m_picked;
    QPoint m_lastPoint;
    QPixmap m_mapLayer;
    bool m_markersMovable = false;
    bool m_viewLocked = false;
    EventCallback m_callback;
    int64_t m_cookie = 0;
    std::map<int, ImageMapMarkerPtr> m_markers;
    std::list<int> m_animated;
    mutable std::recursive_mutex m_markerLock;
    bool m_loading = false;
    bool m_inputDisabled = false;
    bool m_mapLayerDirty = true;
    bool m_markersOnly = false;   // the next paint redraws markers over the cached map only
    int m_ticks = 0;
    std::mutex m_spotLock;
    bool m_repaintOnNextTick = false;
    std::map<std::string, Spot> m_spots;
    CSimpleThreadPool m_animationPool;
    std::atomic<bool> m_repaintPosted{false};
    int m_timerId = 0;
    COffUiWork m_loads;  // the map picture read and decoded beside this thread
    std::function<void(bool)> m_loadedCallback;
};
