#pragma once
// One marker of the image map control: an icon at a point of the map picture, with one image per state
// (normal, alarm, second state, disabled), animation of multi-frame images by their own frame delays, an
// optional translucent view cone, a name for the tool tip, and the points and flags the control keeps up
// to date while it draws and while the marker is dragged. Every change of an observable property is
// reported by its name ("PositionX", "PositionY", "ViewPoint", "DragPoint", "VisibleOnView", "IsDragging",
// "Status", "NormalImage", "AlarmImage", "DisableImage"). Markers are shared between their owner and the
// control; the control's animation worker reads them under the control's marker lock.

#include "entity/NotifyPropertyChanged.h"
#include "ui/controls/FontSpec.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A marker picture: one frame, or the frames of an animation with their delays in 1/100 s.
struct MapMarkerImage {
    std::vector<QImage> frames;
    std::vector<int> delays;

    int FrameCount() const { return static_cast<int>(frames.size()); }
    QSize Size() const { return frames.empty() ? QSize() : frames.front().size(); }
    // Decodes a picture file (GIF animations with every frame and delay); none when it does not decode.
    // Safe on any thread.
    static std::shared_ptr<const MapMarkerImage> Load(const QString& path);
    static std::shared_ptr<const MapMarkerImage> FromImage(const QImage& image);
};

using MapMarkerImagePtr = std::shared_ptr<const MapMarkerImage>;

class CImageMapMarker : public INotifyPropertyChanged {
public:
    // Status values.
    static constexpr int kNormal = 0;
    static constexpr int kAlarm = 1;
    static constexpr int kSecondState = 2;
    static constexpr int kDisabled = 3;
    // Anchor modes: the anchor point is the image's bottom centre, its centre, or (any other) its top centre.
    static constexpr int kAnchorBottom = 0;
    static constexpr int kAnchorCentre = 1;

    CImageMapMarker(int id, MapMarkerImagePtr normalImage);

    int GetId() const { return m_id; }
    // The alarm, second-state and disabled images (statuses 1, 2 and 3), each optional.
    void SetNormalImage(MapMarkerImagePtr image);
    void SetAlarmImage(MapMarkerImagePtr image);
    void SetSecondStateImage(MapMarkerImagePtr image);
    void SetDisableImage(MapMarkerImagePtr image);
    void SetViewCone(double startAngle, int radius, double sweepAngle, ColorRef colour, bool shown);
    double GetViewConeStartAngle() const { return m_coneStart; }
    int GetViewConeRadius() const { return m_coneRadius; }
    double GetViewConeSweepAngle() const { return m_coneSweep; }
    ColorRef GetViewConeColor() const { return m_coneColour; }
    bool HasViewCone() const;

    int GetPositionX() const { return m_positionX; }
    int GetPositionY() const { return m_positionY; }
    void SetPositionX(int x);
    void SetPositionY(int y);
    std::string GetName() const;
    void SetName(const std::string& name);
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsMovable() const { return m_movable; }
    void SetMovable(bool movable) { m_movable = movable; }
    int GetStatus() const { return m_status.load(); }
    void SetStatus(int status);
    int GetAnchorMode() const { return m_anchorMode; }
    void SetAnchorMode(int mode) { m_anchorMode = mode; }
    QPoint GetViewPoint() const { return m_viewPoint; }
    void SetViewPoint(const QPoint& point);
    QPoint GetDragPoint() const { return m_dragPoint; }
    void SetDragPoint(const QPoint& point);
    bool IsVisibleOnView() const { return m_visibleOnView; }
    void SetVisibleOnView(bool visible);
    bool IsDragging() const { return m_dragging; }
    void SetIsDragging(bool dragging);

    // The picture of the current status (falling back to the normal one) and its frame: with advance, the
    // next frame when its time has come.
    QImage GetCurrentImage(bool advance);
    // The picture record of the current status.
    MapMarkerImagePtr GetShownImage() const;
    bool IsAnimated() const;
    bool IsFrameDue();
    QPoint GetImagePosition() const;
    QRect GetMarkerRect() const;

    // Milliseconds of the animation clock (tests set their own).
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

private:
    template <typename T>
    void Change(T& field, const T& value, const char* property)
    {
        if (field == value) {
            return;
        }
        field = value;
        NotifyPropertyChanged(property);
    }
    void ChangeImage(MapMarkerImagePtr& field, MapMarkerImagePtr image, const char* property);
    QImage SelectFrame(const MapMarkerImage& image);

    int m_id;
    MapMarkerImagePtr m_normalImage;
    MapMarkerImagePtr m_alarmImage;
    MapMarkerImagePtr m_disableImage;
    MapMarkerImagePtr m_secondImage;
    double m_coneStart = 0;
    int m_coneRadius = 0;
    double m_coneSweep = 0;
    ColorRef m_coneColour = 0;
    bool m_coneShown = false;
    int m_positionX = 0;
    int m_positionY = 0;
    std::string m_name;
    bool m_enabled = true;
    bool m_movable = false;
    std::atomic<int> m_status{kNormal};
    int m_anchorMode = kAnchorBottom;
    // Animation: index of the next frame, the time the shown frame stays, when it was shown (0: never).
    mutable std::recursive_mutex m_frameLock;   // the drawing thread and the animation worker
    int m_frameIndex = 0;
    int m_shownFrame = 0;
    int m_frameDuration = 0;
    int64_t m_lastSwitch = 0;
    QPoint m_viewPoint;
    QPoint m_dragPoint;
    bool m_visibleOnView = false;
    bool m_dragging = false;
    std::function<int64_t()> m_clock;
};

using ImageMapMarkerPtr = std::shared_ptr<CImageMapMarker>;
