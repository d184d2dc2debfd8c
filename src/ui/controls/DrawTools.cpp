#include "ui/controls/DrawTools.h"

#include "ui/controls/DrawControl.h"

#include <algorithm>
#include <cstdlib>

QPoint CToolObject::Clamp(const QPoint& point) const
{
    const QRect client = m_owner->GetTargetClientRect();
    return QPoint(std::clamp(point.x(), client.x(), client.x() + client.width()),
                  std::clamp(point.y(), client.y(), client.y() + client.height()));
}

// ---------------------------------------------------------------------------------------------------------------

void CToolShape::StartObject(int objectType, const QPoint& point)
{
    m_owner->DeselectAll();
    m_object = m_owner->CreateObject(objectType);
    if (!m_object) {
        return;
    }
    m_object->SetSelected(true);
    m_object->AddPoint(point);
    m_object->AddPoint(point);
    m_object->SetOrder(m_owner->GetObjectCount() + 1);
    PrepareObject(*m_object);
    m_owner->AddObject(m_object);
    m_owner->Invalidate();
    m_anchor = point;
    m_last = point;
    m_owner->SetMouseCapture(true);
}

void CToolShape::OnMouseMove(uint32_t, const QPoint& point)
{
    if (!m_object) {
        return;
    }
    const QPoint clamped = Clamp(point);
    if (clamped == m_last) {
        return;
    }
    m_object->MovePoint(m_object->GetPointCount(), clamped);
    m_owner->Invalidate();
    m_last = clamped;
}

void CToolShape::Announce(int id)
{
    Publish(kObjectAdded, static_cast<uintptr_t>(static_cast<intptr_t>(id)), 0, 0);
}

void CToolRectangle::OnLButtonDown(uint32_t, const QPoint& point)
{
    StartObject(kDrawRectangle, point);
}

void CToolRectangle::OnLButtonUp(uint32_t, const QPoint&)
{
    if (!m_object) {
        return;
    }
    const std::shared_ptr<IDrawObject> object = std::move(m_object);
    m_owner->SetMouseCapture(false);
    if (object->GetPoint(2) == object->GetPoint(1)) {
        m_owner->RemoveObject(object->GetId());
        m_owner->Invalidate();
        return;
    }
    m_owner->Invalidate();
    Announce(object->GetId());
}

void CToolLabel::OnLButtonDown(uint32_t, const QPoint& point)
{
    StartObject(kDrawLabel, point);
}

void CToolLabel::PrepareObject(IDrawObject& object)
{
    object.SetFill(true);
    CDrawAppearance appearance = object.GetAppearance();
    appearance.opacity = 50;
    object.SetAppearance(appearance);
    CDrawAppearance selected = object.GetSelectedAppearance();
    selected.opacity = 50;
    object.SetSelectedAppearance(selected);
}

void CToolLabel::OnLButtonUp(uint32_t, const QPoint&)
{
    if (!m_object) {
        return;
    }
    const std::shared_ptr<IDrawObject> object = std::move(m_object);
    m_owner->Invalidate();
    m_owner->SetMouseCapture(false);
    Announce(object->GetId());
}

void CToolPolyShape::OnLButtonDown(uint32_t, const QPoint& point)
{
    if (m_object) {
        if (m_object->GetPointCount() >= kMaxPoints) {
            return;
        }
        m_object->AddPoint(point);
        m_owner->Invalidate();
        m_anchor = point;
        m_last = point;
        m_owner->SetMouseCapture(true);
        return;
    }
    StartObject(m_objectType, point);
}

void CToolPolyShape::OnRButtonDown(uint32_t, const QPoint&)
{
    if (!m_object) {
        return;
    }
    const std::shared_ptr<IDrawObject> object = std::move(m_object);
    object->RemovePoint(object->GetPointCount());
    const bool kept = object->GetPointCount() >= 2;
    if (!kept) {
        m_owner->RemoveObject(object->GetId());
    }
    m_owner->Invalidate();
    m_owner->SetMouseCapture(false);
    if (kept) {
        Announce(object->GetId());
    }
}

// ---------------------------------------------------------------------------------------------------------------

void CToolPointer::OnLButtonDown(uint32_t flags, const QPoint& point)
{
    m_mode = kModeNone;
    m_held.reset();
    m_handle = 0;
    if (m_moveEnabled) {
        const CDrawControl::ObjectMap selected = m_owner->GetSelectedObjects();
        if (m_owner->IsEditable()) {
            for (const auto& [id, object] : selected) {
                const int hit = object->HitTest(point);
                if (hit > 0) {
                    m_mode = kModeHandle;
                    m_owner->DeselectAll();
                    object->SetSelected(true);
                    m_handle = hit;
                    m_held = object;
                    break;
                }
            }
        }
        if (m_mode == kModeNone) {
            for (const auto& [id, object] : selected) {
                if (object->HitTest(point) == 0) {
                    m_mode = kModeMove;
                    break;
                }
            }
        }
    }
    m_start = point;
    m_last = point;
    if (m_mode == kModeMove || m_mode == kModeHandle) {
        m_owner->Invalidate();
        m_owner->SetMouseCapture(true);
        return;
    }
    if (m_band) {
        if (!(flags & MK_CONTROL)) {
            m_owner->DeselectAll();
        }
        m_mode = kModeBand;
        m_held = m_owner->CreateObject(kDrawRectangle);
        if (m_held) {
            m_held->SetOrder(kBandOrder);
            m_held->SetSelected(false);
            m_held->SetFill(true);
            CDrawAppearance appearance = m_held->GetSelectedAppearance();
            appearance.opacity = 50;
            appearance.fillColor = 0xFF000000;
            m_held->SetAppearance(appearance);
            m_held->AddPoint(point);
            m_held->AddPoint(point);
            m_owner->AddObject(m_held);
        }
        m_owner->SetMouseCapture(true);
        return;
    }
    m_owner->DeselectAll();
    for (const auto& [id, object] : m_owner->GetObjects()) {
        if (object->HitTestPoint(point)) {
            object->SetSelected(true);
            break;
        }
    }
    m_owner->Invalidate();
    Publish(kSelectUpdated, 0, 0, 0);
}

void CToolPointer::OnMouseMove(uint32_t, const QPoint& point)
{
    if (m_mode == kModeNone) {
        return;
    }
    const QPoint clamped = Clamp(point);
    if (clamped == m_last) {
        return;
    }
    const QPoint delta = clamped - m_last;
    m_last = clamped;
    switch (m_mode) {
    case kModeBand:
        if (m_held) {
            m_held->MovePoint(m_held->GetPointCount(), clamped);
        }
        m_owner->Invalidate();
        break;
    case kModeMove: {
        const CDrawControl::ObjectMap selected = m_owner->GetSelectedObjects();
        const QRect client = m_owner->GetTargetClientRect();
        for (const auto& [id, object] : selected) {
            const QRect moved = object->GetBoundingRect().translated(delta);
            if (moved.x() < client.x() || moved.x() + moved.width() > client.x() + client.width() ||
                moved.y() < client.y() || moved.y() + moved.height() > client.y() + client.height()) {
                return;  // the whole step is refused: no shape leaves the window
            }
        }
        for (const auto& [id, object] : selected) {
            object->Offset(delta.x(), delta.y());
        }
        m_owner->Invalidate();
        break;
    }
    case kModeHandle:
        if (m_held) {
            m_held->MovePoint(m_handle, clamped);
        }
        m_owner->Invalidate();
        break;
    default:
        break;
    }
}

void CToolPointer::OnLButtonUp(uint32_t, const QPoint&)
{
    if (m_mode == kModeBand) {
        if (m_held) {
            m_owner->RemoveObject(m_held->GetId());
        }
        const QRect band(std::min(m_start.x(), m_last.x()), std::min(m_start.y(), m_last.y()),
                         std::abs(m_last.x() - m_start.x()), std::abs(m_last.y() - m_start.y()));
        const bool line = m_start.x() == m_last.x() || m_start.y() == m_last.y();
        for (const auto& [id, object] : m_owner->GetObjects()) {
            object->SetSelected(line ? object->HitTestPoint(m_last) : object->HitTestRect(band));
        }
        m_owner->Invalidate();
    }
    if (m_mode != kModeNone) {
        m_owner->SetMouseCapture(false);
    }
    const int mode = m_mode;
    const int handle = m_handle;
    m_mode = kModeNone;
    m_held.reset();
    m_handle = 0;
    if (mode == kModeBand) {
        Publish(kSelectUpdated, 0, 0, 0);
    } else if (mode == kModeMove || mode == kModeHandle) {
        Publish(kObjectUpdated, static_cast<uintptr_t>(handle), 0, 0);
    }
}
