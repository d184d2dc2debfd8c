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
        m_layout.SelectCell(position, modifier);
    } else if (position != selected) {
        m_layout.SetSelectedPosition(position);
        m_layout.ClearMultiSelection();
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
    if (!BarTakes(&CLayoutList::CellBarButtonDown, point, hit.cell)) {
        m_layout.ZoomButtonDown(point, hit.cell);
        m_layout.PTZButtonDown(point, hit.cell, hit.position);
        m_layout.RectSelectButtonDown(point, hit.cell);
        m_layout.SwapButtonDown(point, hit.cell);
        m_layout.ROIButtonDown(point, hit.cell);
        m_layout.FisheyeButtonDown(point, hit.cell);
        m_layout.ToggleChannelMark(hit.cell);
        m_layout.LineToolButtonDown(point, hit.cell);
        m_layout.RegionButtonDown(point, hit.cell);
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
    if (!BarTakes(&CLayoutList::CellBarMouseMove, point, hit.cell)) {
        m_layout.ZoomMouseMove(point, hit.cell);
        m_layout.PTZMouseMove(point, hit.cell);
        m_layout.RectSelectMouseMove(point, hit.cell);
        m_layout.ROIMouseMove(point, hit.cell);
        m_layout.FisheyeMouseMove(point, hit.cell);
        m_layout.SetHoverPoint(point);
        m_layout.LineToolMouseMove(point, hit.cell);
        m_layout.RegionMouseMove(point, hit.cell);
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
        if (!BarTakes(&CLayoutList::CellBarButtonUp, point, hit.cell)) {
            m_layout.ZoomButtonUp(point, hit.cell);
            m_layout.PTZButtonUp(point);
            m_layout.RectSelectButtonUp(point, hit.cell);
            m_layout.SwapButtonUp(point, hit.cell, hit.position);
            m_layout.ROIButtonUp(point, hit.cell);
            m_layout.FisheyeButtonUp(point, hit.cell);
            m_layout.LineToolButtonUp(point, hit.cell);
            m_layout.RegionButtonUp(point, hit.cell);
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
    if (!m_layout.CellBarHitTest(point, hit.cell)) {
        if (m_layout.IsInZoomMiniMap(point, hit.position)) {
            m_layout.ResetCellZoom(hit.cell);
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
    m_layout.ZoomWheel(amount);
    m_layout.PTZWheel(amount);
    EndAccess();
}

void CD3Display::OnRButtonDown(POINT point)
{
    if (!BeginAccess(1, 0)) {
        return;
    }
    const Hit hit = HitTest(point);
    m_layout.ROIRightButtonDown(hit.cell);
    m_layout.LineToolRightButtonDown(hit.cell);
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
                m_layout.ClearMultiSelection();
                m_layout.NotifyOwner(kSelectionChanged, 0, 0);
            }
        }
    }
    m_layout.SendGuiCommand(noted, command, 0, 0);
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
