#pragma once
// The display monitors: CMonitor names one screen, CMonitors lists the screens of one moment. Rectangles
// are in virtual-desktop coordinates; the work area leaves out docked panels.

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSize>

#include <vector>

class QWidget;

class CMonitor {
public:
    // The primary monitor.
    CMonitor();
    explicit CMonitor(QScreen* screen) : m_screen(screen) {}

    // The monitor nearest to the cursor; the primary monitor when the cursor cannot be read.
    static CMonitor FromCursor();
    // The monitor that holds the larger share of the window; for a window off every monitor, the
    // nearest one. Only the monitors of the window's own desktop count (screens that are desktops of their
    // own all start at 0, 0).
    static CMonitor FromWindow(const QWidget* window);
    // The same for a rectangle: of the virtual desktop, or of the desktop the window is on when one is given.
    static CMonitor FromRect(const QRect& rect, const QWidget* onDesktopOf = nullptr);
    static CMonitor FromPoint(const QPoint& point);

    // The monitor's full rectangle and its work area (empty for a monitor that is gone).
    QRect GetScreenRect() const;
    QRect GetWorkRect() const;
    // The full rectangle in the screen's own pixels (device pixels): the same at every device pixel ratio.
    QRect GetDeviceScreenRect() const;
    QScreen* Screen() const { return m_screen; }
    bool IsValid() const { return !m_screen.isNull(); }
    // Whether both monitors are parts of one desktop (a screen that is a desktop of its own shares none).
    bool SharesDesktopWith(const CMonitor& other) const;

private:
    QPointer<QScreen> m_screen;
};

class CMonitors {
public:
    // The monitors of this moment, in the window system's order.
    CMonitors();

    int Count() const { return static_cast<int>(m_monitors.size()); }
    // Throws std::out_of_range for an index outside 0 to Count() - 1.
    CMonitor At(int index) const;
    // The largest width and, independently, the largest height over all monitors (0 by 0 for none).
    QSize LargestSize() const;

private:
    std::vector<CMonitor> m_monitors;
};

// The largest width and the largest height over the rectangles, each on its own.
QSize LargestSizeOf(const std::vector<QRect>& rects);
// The index of the rectangle that holds the larger share of the area; when it overlaps none, the nearest
// one (by the distance between the rectangles' edges). -1 for an empty list.
int NearestRectIndex(const std::vector<QRect>& rects, const QRect& area);
// Where a window saved at `saved` opens: where it was when more than half of it lies on one monitor, else
// centred in the first monitor's work area (shrunk to fit it).
QRect PlaceOnMonitors(const QRect& saved, const std::vector<QRect>& screens, const std::vector<QRect>& workAreas);

// A rectangle of the desktop in device pixels (the screens' own pixels, which stay where they are whatever the
// device pixel ratio) and back, through the monitor that holds its centre (the nearest one when none does). Without
// screens both give the rectangle as it is.
QRect ToDevicePixels(const QRect& logical);
QRect FromDevicePixels(const QRect& device);

// Puts a top-level window on a monitor at a rectangle of that monitor's desktop: on the monitor of that
// index of the list when it exists (monitors may be desktops of their own, each starting at 0, 0), else
// centred on the first monitor's work area; at the rectangle as it is when no monitor is known.
void PlaceOnMonitor(QWidget* window, int monitorIndex, const QRect& rect);
