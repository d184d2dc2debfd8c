#include "ui/windows/Monitors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

std::vector<QScreen*> Screens()
{
    std::vector<QScreen*> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(screen);
    }
    return screens;
}

std::vector<QRect> GeometriesOf(const std::vector<QScreen*>& screens)
{
    std::vector<QRect> rects;
    for (QScreen* screen : screens) {
        rects.push_back(screen->geometry());
    }
    return rects;
}

int64_t OverlapArea(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : int64_t(common.width()) * common.height();
}

// Squared distance between two rectangles' nearest edges (0 when they touch or overlap).
int64_t GapDistance(const QRect& a, const QRect& b)
{
    const int64_t dx = std::max<int64_t>({0, int64_t(b.left()) - a.right() - 1, int64_t(a.left()) - b.right() - 1});
    const int64_t dy = std::max<int64_t>({0, int64_t(b.top()) - a.bottom() - 1, int64_t(a.top()) - b.bottom() - 1});
    return dx * dx + dy * dy;
}

CMonitor FromIndex(const std::vector<QScreen*>& screens, int index)
{
    return index < 0 ? CMonitor() : CMonitor(screens[static_cast<size_t>(index)]);
}

// The screens of the desktop the window is on; every screen without a window (or before it has one).
std::vector<QScreen*> DesktopScreens(const QWidget* window)
{
    const QScreen* own = window != nullptr ? window->window()->screen() : nullptr;
    if (own == nullptr) {
        return Screens();
    }
    std::vector<QScreen*> screens;
    for (QScreen* screen : own->virtualSiblings()) {
        screens.push_back(screen);
    }
    return screens;
}

}  // namespace

QSize LargestSizeOf(const std::vector<QRect>& rects)
{
    QSize largest(0, 0);
    for (const QRect& rect : rects) {
        largest.setWidth(std::max(largest.width(), rect.width()));
        largest.setHeight(std::max(largest.height(), rect.height()));
    }
    return largest;
}

int NearestRectIndex(const std::vector<QRect>& rects, const QRect& area)
{
    int best = -1;
    int64_t bestOverlap = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const int64_t overlap = OverlapArea(rects[i], area);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) {
        return best;
    }
    int64_t bestGap = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < rects.size(); ++i) {
        const int64_t gap = GapDistance(rects[i], area.isEmpty() ? QRect(area.topLeft(), QSize(1, 1)) : area);
        if (gap < bestGap) {
            bestGap = gap;
            best = static_cast<int>(i);
        }
    }
    return best;
}

QRect PlaceOnMonitors(const QRect& saved, const std::vector<QRect>& screens, const std::vector<QRect>& workAreas)
{
    for (const QRect& screen : screens) {
        if (OverlapArea(screen, saved) * 2 > int64_t(saved.width()) * saved.height()) {
            return saved;
        }
    }
    if (workAreas.empty()) {
        return saved;
    }
    // Centred in the first monitor's work area, shrunk to fit it.
    const QRect& work = workAreas.front();
    const QSize size = saved.size().boundedTo(work.size());
    return QRect(work.left() + (work.width() - size.width()) / 2, work.top() + (work.height() - size.height()) / 2,
                 size.width(), size.height());
}

CMonitor::CMonitor() : m_screen(QGuiApplication::primaryScreen()) {}

CMonitor CMonitor::FromCursor()
{
    const QPoint cursor = QCursor::pos();
    return FromPoint(cursor);
}

CMonitor CMonitor::FromPoint(const QPoint& point)
{
    return FromRect(QRect(point, QSize(1, 1)));
}

CMonitor CMonitor::FromRect(const QRect& rect, const QWidget* onDesktopOf)
{
    const std::vector<QScreen*> screens = DesktopScreens(onDesktopOf);
    return FromIndex(screens, NearestRectIndex(GeometriesOf(screens), rect));
}

CMonitor CMonitor::FromWindow(const QWidget* window)
{
    if (window == nullptr) {
        return CMonitor();
    }
    const QWidget* top = window->window();
    return FromRect(top->frameGeometry(), top);
}

QRect CMonitor::GetScreenRect() const
{
    return m_screen ? m_screen->geometry() : QRect();
}

QRect CMonitor::GetWorkRect() const
{
    return m_screen ? m_screen->availableGeometry() : QRect();
}

QRect CMonitor::GetDeviceScreenRect() const
{
    if (!m_screen) {
        return QRect();
    }
    // A screen keeps its own top-left corner at every ratio; its size counts logical pixels.
    const QRect logical = m_screen->geometry();
    const qreal ratio = m_screen->devicePixelRatio();
    return QRect(logical.topLeft(), QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

namespace {

// The screen and its ratio for a rectangle, by the rectangles of each screen in one of the two units.
template <class RectOf>
QScreen* ScreenFor(const QRect& rect, RectOf rectOf)
{
    const std::vector<QScreen*> screens = Screens();
    std::vector<QRect> rects;
    for (QScreen* screen : screens) {
        rects.push_back(rectOf(screen));
    }
    const int index = NearestRectIndex(rects, rect);
    return index < 0 ? nullptr : screens[static_cast<size_t>(index)];
}

}  // namespace

QRect ToDevicePixels(const QRect& logical)
{
    QScreen* screen = ScreenFor(logical, [](QScreen* s) { return s->geometry(); });
    if (screen == nullptr) {
        return logical;
    }
    const QPoint origin = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    const QPoint offset = logical.topLeft() - origin;
    return QRect(origin + QPoint(qRound(offset.x() * ratio), qRound(offset.y() * ratio)),
                 QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

QRect FromDevicePixels(const QRect& device)
{
    QScreen* screen = ScreenFor(device, [](QScreen* s) { return CMonitor(s).GetDeviceScreenRect(); });
    if (screen == nullptr) {
        return device;
    }
    const QPoint origin = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    const QPoint offset = device.topLeft() - origin;
    return QRect(origin + QPoint(qRound(offset.x() / ratio), qRound(offset.y() / ratio)),
                 QSize(qRound(device.width() / ratio), qRound(device.height() / ratio)));
}

bool CMonitor::SharesDesktopWith(const CMonitor& other) const
{
    return m_screen && other.m_screen && m_screen->virtualSiblings().contains(other.m_screen.data());
}

CMonitors::CMonitors()
{
    for (QScreen* screen : Screens()) {
        m_monitors.emplace_back(screen);
    }
}

CMonitor CMonitors::At(int index) const
{
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("CMonitors::At: no monitor " + std::to_string(index));
    }
    return m_monitors[static_cast<size_t>(index)];
}

QSize CMonitors::LargestSize() const
{
    std::vector<QRect> rects;
    for (const CMonitor& monitor : m_monitors) {
        rects.push_back(monitor.GetScreenRect());
    }
    return LargestSizeOf(rects);
}

void PlaceOnMonitor(QWidget* window, int monitorIndex, const QRect& rect)
{
    const std::vector<QScreen*> screens = Screens();
    if (window == nullptr) {
        return;
    }
    if (screens.empty()) {
        window->setGeometry(rect);
        return;
    }
    if (monitorIndex >= 0 && monitorIndex < static_cast<int>(screens.size())) {
        window->setScreen(screens[static_cast<size_t>(monitorIndex)]);
        window->setGeometry(rect);
        return;
    }
    window->setScreen(screens.front());
    window->setGeometry(PlaceOnMonitors(rect, {}, {screens.front()->availableGeometry()}));
}
