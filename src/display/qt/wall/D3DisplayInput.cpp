// The video wall's mouse and keyboard input: selection, layout toggles, owner notifications and the interaction
// modes of the layout list, in a fixed order per message. Everything here runs on the window's thread.
#include "display/qt/wall/D3Display.h"
#include "display/qt/wall/RectUtil.h"

#include "core/TextUtil.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>

namespace {

POINT ClientPoint(const QPointF& p)
{
    return POINT{static_cast<int32_t>(std::floor(p.x())), static_cast<int32_t>(std::floor(p.y()))};
}

RECT Spanned(POINT a, POINT b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

int64_t NowSecondsOfWall()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

uint32_t VirtualKeyOfQtKey(int key)
{
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return static_cast<uint32_t>(key);  // the same codes
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return 0x70 + static_cast<uint32_t>(key - Qt::Key_F1);
    }
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Asterisk:
        return 0x6A;
    case Qt::Key_Plus:
        return 0x6B;
    case Qt::Key_Minus:
        return 0x6D;
    case Qt::Key_Slash:
        return 0x6F;
    default:
        return 0;
    }
}

CD3Display::Hit CD3Display::HitTest(POINT point)
{
    Hit hit;
    hit.position = m_layout.HitTestCell(point.x, point.y);
    hit.channel = m_layout.GetChannelAtPosition(hit.position);
    if (hit.channel >= 0) {
        int position;
        m_layout.GetChannelInfo(hit.channel, &position, &hit.cell, nullptr);
    }
    return hit;
}

bool CD3Display::BarTakes(int (CLayoutList::*operation)(POINT, int), POINT point, int cell)
{
    const CCell* c = m_layout.GetCell(cell);
    if (!c || c->zoomed || c->pictureWidth <= 0 || c->pictureHeight <= 0 || m_layout.GetChannelOfCell(cell) < 0) {
        return false;
    }
    return (m_layout.*operation)(point, cell) >= 0;
}

POINT CD3Display::ScreenPoint(POINT client) const
{
    const QPoint global = mapToGlobal(QPoint(client.x, client.y));
    return POINT{global.x(), global.y()};
}

void CD3Display::CallOwner(uint32_t code, const Hit& hit, const void* point)
{
    const D3DisplayCallback callback = m_callbacks[code];
    if (!callback) {
        return;
    }
    std::string source;
    m_layout.GetSelectedChannel(nullptr, nullptr, &source);
    callback(code, hit.channel, hit.cell, hit.position, source, point, m_user);
}

void CD3Display::ClearPendingChoice()
{
    {
        std::lock_guard guard(m_layout.ViewLock());
        m_layout.Pointer().pendingChoiceIndex = -1;
        m_layout.Pointer().pendingChoiceName.clear();
    }
    if (m_selectionCleared) {
        m_selectionCleared(m_selectionClearedUser);
    }
}

void CD3Display::ClearAlertOf(int channel)
{
    if (channel >= 0 && m_layout.GetAlert(channel)) {
        m_layout.ClearAlert(channel);
    }
}

void CD3Display::SelectionStep(SelectionKind kind, int position, Qt::KeyboardModifiers modifiers)
{
    if (!m_selectionEnabled) {
        return;
    }
    const int selected = m_layout.GetSelectedPosition();
    if (position != selected) {
        const int channel = m_layout.GetChannelAtPosition(selected);
        if (channel >= 0) {
            m_layout.RedrawChannel(channel);
        }
    }
    m_lastActivity = NowSecondsOfWall();
    if (m_highlightTimeout > 0) {
        m_layout.SetShowSelection(1);
    }
    if (kind == SelectionKind::LeftPress) {
        const int modifier = (modifiers & Qt::ControlModifier) ? 1 : (modifiers & Qt::ShiftModifier) ? 2 : 0;
        m_layout.SelectPosition(position, modifier);
    } else if (position != selected) {
        m_layout.SetSelectedPosition(position);
        m_layout.ClearMarks();
        m_layout.NotifyOwner(kSelectionChanged, 0, 0);
    }
}

void CD3Display::OnLButtonDown(POINT point, Qt::KeyboardModifiers modifiers)
{
    if (!BeginAccess(1, 0)) {
        return;
    }
    const Hit hit = HitTest(point);
    setFocus(Qt::MouseFocusReason);
    PointerState& p = m_layout.Pointer();
    {
        std::lock_guard guard(m_layout.ViewLock());
        p.buttonHeld = 1;
        p.pressPoint = point;
        p.lastPoint = point;
    }
    if (!BarTakes(&CLayoutList::BarButtonDown, point, hit.cell)) {
        CCell* cell = m_layout.GetCell(hit.cell);
        bool postMove = false;
        {
            std::lock_guard guard(m_layout.ViewLock());
            if (p.zoomMode && cell) {
                p.zoomCell = hit.cell;
                if (cell->zoomed) {
                    p.pressInNavigator = PointInRect(cell->navigator, point) ? 1 : 0;
                } else if (cell->pictureWidth > 0 && cell->pictureHeight > 0) {
                    p.dragRect = RECT{point.x, point.y, point.x, point.y};
                }
            }
            if (p.guideMode == 1 && hit.cell >= 0) {
                p.guideCell = hit.cell;
                p.guideStart = point;
                p.guideCurrent = point;
            } else if (p.guideMode == 2 && cell && hit.position == m_layout.GetSelectedPosition()) {
                const RECT& r = cell->rect;
                const POINT centre{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
                p.guideCell = hit.cell;
                p.guideStart = centre;
                p.guideCurrent = centre;
                p.lastPoint = centre;
                cell->panTiltCommand.clear();
                cell->panTiltSpeed = -1;
                postMove = true;
            }
            if (p.areaDrawMode && cell) {
                p.areaCell = hit.cell;
                if (cell->pictureWidth > 0 && cell->pictureHeight > 0) {
                    p.drawnArea = RECT{};
                    p.dragRect = RECT{point.x, point.y, point.x, point.y};
                }
            }
            if (p.cellSwapMode && hit.cell >= 0) {
                p.swapSourceCell = hit.cell;
            }
        }
        if (postMove) {
            // The guide starts moving at once, from the cell's centre towards the pointer.
            QCoreApplication::postEvent(this, new QMouseEvent(QEvent::MouseMove, QPointF(point.x, point.y),
                                                              mapToGlobal(QPointF(point.x, point.y)), Qt::NoButton,
                                                              Qt::LeftButton, Qt::NoModifier));
        }
        m_layout.RoiMouseDown(point, hit.cell);
        m_layout.FisheyeMouseDown(point, hit.cell);
        if (hit.cell >= 0) {
            int channel = -1;
            const int position = hit.cell + m_layout.GetFirstPosition();
            if (position < kDisplayPositions && m_layout.GetPositionInfo(position, &channel, nullptr, nullptr) &&
                m_layout.GetCheckBox(channel)) {
                m_layout.SetCheckBoxState(channel, (m_layout.GetCheckBoxState(channel) + 1) % 2);
            }
        }
        if (p.lineEditMode) {
            {
                std::lock_guard guard(m_layout.ViewLock());
                p.lineEditCell = hit.cell >= 0 ? hit.cell : -1;
            }
            if (hit.cell >= 0) {
                m_layout.LineMouseDown(point, hit.cell);
            }
        }
        m_layout.AreaMouseDown(point, hit.cell);
    }
    SelectionStep(SelectionKind::LeftPress, hit.position, modifiers);
    const POINT screen = ScreenPoint(point);
    CallOwner(kWallLeftPress, hit, &screen);
    if (m_pendingClear) {
        m_pendingClear = 0;
        ClearPendingChoice();
    }
    EndAccess();
}

void CD3Display::OnMouseMove(POINT point)
{
    if (!BeginAccess(1, 0)) {
        return;
    }
    const Hit hit = HitTest(point);
    PointerState& p = m_layout.Pointer();
    if (!BarTakes(&CLayoutList::BarMouseMove, point, hit.cell)) {
        m_layout.ZoomMouseMove(point, hit.cell);
        m_layout.GuideMouseMove(point, hit.cell, 0);
        {
            std::lock_guard guard(m_layout.ViewLock());
            const CCell* area = m_layout.GetCell(p.areaCell);
            if (p.areaDrawMode && (hit.cell >= 0 || p.areaCell >= 0) && area && p.buttonHeld &&
                !(point == p.lastPoint) && (area->pictureWidth > 0 || area->pictureHeight > 0)) {
                p.dragRect = ClampRectInto(Spanned(p.pressPoint, point), area->rect);
            }
        }
        m_layout.RoiMouseMove(point, hit.cell);
        m_layout.FisheyeMouseMove(point, hit.cell);
        bool lineMove = false;
        {
            std::lock_guard guard(m_layout.ViewLock());
            p.lastMovePoint = point;
            lineMove = p.lineEditMode && hit.cell >= 0 && !(point == p.editAnchor) &&
                       (p.lineEditSubMode == 2 || p.lineEditSubMode == 3);
        }
        if (lineMove) {
            m_layout.LineMouseMove(point, hit.cell);
        }
        m_layout.AreaMouseMove(point, hit.cell);
    }
    {
        std::lock_guard guard(m_layout.ViewLock());
        p.lastPoint = point;
    }
    EndAccess();
}

void CD3Display::OnLButtonUp(POINT point)
{
    PointerState& p = m_layout.Pointer();
    const bool entered = BeginAccess(1, 0) != 0;
    Hit hit;
    if (entered) {
        hit = HitTest(point);
        if (!BarTakes(&CLayoutList::BarButtonUp, point, hit.cell)) {
            const POINT screen = ScreenPoint(point);
            int stopCell = -1;
            {
                std::lock_guard guard(m_layout.ViewLock());
                CCell* cell = m_layout.GetCell(hit.cell);
                if (p.zoomMode && cell && p.buttonHeld && (cell->pictureWidth > 0 || cell->pictureHeight > 0)) {
                    if (!cell->zoomed && !p.dragRect.IsEmpty()) {
                        const RECT zoom = MapRectToPicture(p.dragRect, cell->rect, cell->pictureWidth, cell->pictureHeight);
                        if (!zoom.IsEmpty()) {
                            cell->zoom = zoom;
                            cell->SetNavigatorFromZoom(true);
                            cell->zoomed = 1;
                        }
                        p.dragRect = RECT{};
                    }
                    p.zoomCell = -1;
                }
                if (p.buttonHeld && p.guideMode && p.guideCell >= 0) {
                    p.guideStart = POINT{};
                    p.guideCurrent = POINT{};
                    if (CCell* guided = m_layout.GetCell(p.guideCell)) {
                        guided->panTiltCommand.clear();
                        guided->panTiltSpeed = -1;
                    }
                    stopCell = p.guideCell;
                    p.guideCell = -1;
                }
                const CCell* area = m_layout.GetCell(p.areaCell);
                if (p.areaDrawMode && (hit.cell >= 0 || p.areaCell >= 0) && area && p.buttonHeld &&
                    (area->pictureWidth > 0 || area->pictureHeight > 0) && !p.dragRect.IsEmpty()) {
                    p.drawnArea = MapRectToPictureFree(p.dragRect, area->rect, area->pictureWidth, area->pictureHeight);
                }
            }
            void* panTiltUser = nullptr;
            if (stopCell >= 0) {
                if (const PanTiltCallback panTilt = m_layout.GetPanTiltCallback(&panTiltUser)) {
                    const int position = (stopCell + m_layout.GetFirstPosition()) % kDisplayPositions;
                    const int channel = m_layout.GetChannelAtPosition(position);
                    const std::string source = channel >= 0 ? m_layout.Channel(channel)->GetSourceString() : "";
                    panTilt(channel, stopCell, position, source, screen, "stop", 0, panTiltUser);
                }
            }
            m_layout.SwapMouseUp(hit.cell, hit.position);
            m_layout.RoiMouseUp(point, hit.cell);
            m_layout.FisheyeMouseUp(point, hit.cell);
            if (p.lineEditMode && hit.cell >= 0 && p.lineEditSubMode == 3) {
                m_layout.LineMouseUp(point, hit.cell);
            }
            m_layout.AreaMouseUp(point, hit.cell);
        }
        m_layout.EndBarPress();
    }
    // The gesture ends whatever happened: a release dropped while the layout was busy must not leave the button
    // held.
    {
        std::lock_guard guard(m_layout.ViewLock());
        p.buttonHeld = 0;
    }
    if (entered) {
        const POINT screen = ScreenPoint(point);
        CallOwner(kWallLeftRelease, hit, &screen);
        EndAccess();
    }
}

void CD3Display::OnLButtonDblClk(POINT point)
{
    if (!TryLock(10, 10)) {
        return;
    }
    const Hit hit = HitTest(point);
    if (hit.channel >= 0 && m_layout.GetCheckBox(hit.channel)) {
        EndExclusive();
        return;
    }
    bool zoomEnded = false;
    if (!m_layout.IsOnBarButton(point, hit.cell)) {
        if (CCell* cell = m_layout.GetCell(hit.cell); cell && cell->zoomed && PointInRect(cell->navigator, point)) {
            std::lock_guard guard(m_layout.ViewLock());
            cell->zoomed = 0;
            cell->zoom = RECT{};
            cell->zoomOnNavigator = RECT{};
            zoomEnded = true;
        } else {
            ToggleSingleLayout(hit.position);
        }
        SelectionStep(SelectionKind::DoubleClick, hit.position, Qt::NoModifier);
    }
    if (!zoomEnded) {
        const POINT screen = ScreenPoint(point);
        CallOwner(kWallToggle, hit, &screen);
    }
    if (m_layout.Pointer().pendingChoiceIndex >= 0) {
        m_pendingClear = 1;
    }
    ClearAlertOf(hit.channel);
    EndExclusive();
}

void CD3Display::OnMouseWheel(int delta)
{
    if (!BeginAccess(1, 0)) {
        return;
    }
    const int16_t amount = static_cast<int16_t>(std::clamp(delta, -32768, 32767));
    m_layout.ZoomMouseWheel(amount);
    m_layout.GuideMouseWheel(amount);
    EndAccess();
}

void CD3Display::OnRButtonDown(POINT point)
{
    if (!BeginAccess(1, 0)) {
        return;
    }
    const Hit hit = HitTest(point);
    m_layout.RoiRightDown(hit.channel, hit.cell);
    m_layout.LineRightDown(hit.cell);
    SelectionStep(SelectionKind::RightPress, hit.position, Qt::NoModifier);
    const POINT screen = ScreenPoint(point);
    CallOwner(kWallRightPress, hit, &screen);
    ClearPendingChoice();
    ClearAlertOf(hit.channel);
    EndAccess();
}

bool IWallKeyMap::HandleKeyEvent(QWidget* window, const QKeyEvent& event)
{
    if (event.type() == QEvent::KeyRelease && event.isAutoRepeat()) {
        return false;
    }
    const uint32_t message = event.type() == QEvent::KeyRelease ? kWallKeyUp : kWallKeyDown;
    const uint32_t flags = (event.modifiers() & Qt::AltModifier) ? kWallKeyAlt : 0;
    return HandleKey(window, message, VirtualKeyOfQtKey(event.key()), flags);
}

template <class Offer>
bool CD3Display::OfferKey(Offer offer)
{
    return (m_ptzKeys && offer(*m_ptzKeys)) || (m_guiKeys && offer(*m_guiKeys));
}

bool CD3Display::PreTranslateKey(uint32_t message, uint32_t key, uint32_t flags)
{
    if (message != kWallKeyDown && message != kWallKeyUp) {
        return false;
    }
    return OfferKey([&](IWallKeyMap& map) { return map.HandleKey(this, message, key, flags); });
}

bool CD3Display::PreTranslateKeyEvent(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) {
        return false;
    }
    return OfferKey([&](IWallKeyMap& map) { return map.HandleKeyEvent(this, event); });
}

void CD3Display::OnGuiCommand(int command)
{
    if (!m_selectionEnabled) {
        return;
    }
    int noted = m_layout.GetCellOfPosition(m_layout.GetSelectedPosition());
    if (command == kGuiLayoutToggle && TryLock(10, 10)) {
        ToggleSingleLayout(m_layout.GetSelectedPosition());
        EndExclusive();
        if (const D3DisplayCallback callback = m_callbacks[kWallToggle]) {
            Hit hit;
            hit.position = m_layout.GetSelectedPosition();
            hit.channel = m_layout.GetChannelAtPosition(hit.position);
            hit.cell = noted;
            std::string source;
            if (hit.channel >= 0) {
                source = m_layout.Channel(hit.channel)->GetSourceString();
            }
            static const uint64_t kZero = 0;
            callback(kWallToggle, hit.channel, hit.cell, hit.position, source, &kZero, m_user);
        }
    }
    if ((command == kGuiLayoutSelNext || command == kGuiLayoutSelPrev) &&
        !EqualsNoCase(m_layout.GetCurrentLayout().name, kSingleCellLayout)) {
        const int count = m_layout.GetCellCount();
        const int selected = m_layout.GetSelectedPosition();
        if (count > 0) {
            int next = command == kGuiLayoutSelNext ? selected + 1 : selected - 1;
            if (next >= count) {
                next = 0;
            } else if (next < 0) {
                next = count - 1;
            }
            if (next != selected) {
                m_layout.SetSelectedPosition(next);
                m_layout.ClearMarks();
                m_layout.NotifyOwner(kSelectionChanged, 0, 0);
            }
        }
    }
    m_layout.NotifyKeyCommand(noted, 0, command, 0, 0);
}

// Qt events -------------------------------------------------------------------------------------------------------

void CD3Display::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(ClientPoint(event->position()), event->modifiers());
    } else if (event->button() == Qt::RightButton) {
        OnRButtonDown(ClientPoint(event->position()));
    }
    QWidget::mousePressEvent(event);
}

void CD3Display::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(ClientPoint(event->position()));
    QWidget::mouseMoveEvent(event);
}

void CD3Display::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(ClientPoint(event->position()));
    }
    QWidget::mouseReleaseEvent(event);
}

void CD3Display::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not the base handler: it would send the press a second time.
    if (event->button() == Qt::LeftButton) {
        OnLButtonDblClk(ClientPoint(event->position()));
    }
    event->accept();
}

void CD3Display::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->angleDelta().y());
    QWidget::wheelEvent(event);
}

void CD3Display::keyPressEvent(QKeyEvent* event)
{
    if (!PreTranslateKeyEvent(*event)) {
        QWidget::keyPressEvent(event);
    }
}

void CD3Display::keyReleaseEvent(QKeyEvent* event)
{
    if (!PreTranslateKeyEvent(*event)) {
        QWidget::keyReleaseEvent(event);
    }
}

void CD3Display::focusOutEvent(QFocusEvent* event)
{
    // Both maps: each may hold a command of its own.
    for (const auto& map : {m_ptzKeys, m_guiKeys}) {
        if (map) {
            map->HandleKey(this, kWallKeyUp, 0, 0);
        }
    }
    QWidget::focusOutEvent(event);
}
