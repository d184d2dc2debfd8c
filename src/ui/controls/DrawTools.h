#pragma once
// The tools of a drawing control: they turn the mouse input of the control's target into shapes and
// selections. A tool changes shapes only through its owner and announces what it finished on its own
// topics ("TOOL_OBJECT_ADDED", "TOOL_SELECT_UPDATED", "TOOL_OBJECT_UPDATED"), which the owner turns into
// its own.

#include "core/MessagePublisher.h"
#include "ui/controls/DrawObject.h"

#include <QPoint>

#include <cstdint>
#include <memory>

class CDrawControl;

// Tool codes (GetType); the label tool answers the polygon tool's code, and kToolLabel only chooses it in
// CDrawControl::SelectTool.
constexpr int kToolPointer = 1;
constexpr int kToolPolyline = 2;
constexpr int kToolPolygon = 3;
constexpr int kToolRectangle = 4;
constexpr int kToolLabel = 5;

// Key flags of mouse input, as stored with the mouse messages.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

class CToolObject : public IMessagePublisher {
public:
    static constexpr const char* kObjectAdded = "TOOL_OBJECT_ADDED";
    static constexpr const char* kSelectUpdated = "TOOL_SELECT_UPDATED";
    static constexpr const char* kObjectUpdated = "TOOL_OBJECT_UPDATED";

    explicit CToolObject(CDrawControl* owner) : m_owner(owner) {}
    ~CToolObject() override = default;

    virtual int GetType() const = 0;
    virtual void OnLButtonDown(uint32_t flags, const QPoint& point) = 0;
    virtual void OnLButtonUp(uint32_t flags, const QPoint& point) = 0;
    virtual void OnMouseMove(uint32_t flags, const QPoint& point) = 0;
    virtual void OnRButtonDown(uint32_t flags, const QPoint& point) = 0;
    virtual void OnRButtonUp(uint32_t flags, const QPoint& point) = 0;
    virtual bool IsDrawing() const { return false; }

    CDrawControl* GetOwner() const { return m_owner; }

protected:
    // The point brought into the owner's client rectangle, both edges included.
    QPoint Clamp(const QPoint& point) const;

    CDrawControl* m_owner;
};

// What the four drawing tools share: the shape in progress, whose last point follows the mouse.
class CToolShape : public CToolObject {
public:
    using CToolObject::CToolObject;
    void OnMouseMove(uint32_t flags, const QPoint& point) override;
    void OnRButtonUp(uint32_t, const QPoint&) override {}
    bool IsDrawing() const override { return m_object != nullptr; }
    const std::shared_ptr<IDrawObject>& GetObjectInProgress() const { return m_object; }

protected:
    // Starts a shape of the type at the point: two points there, selected, numbered after the owner's
    // shapes and filed with the owner; the mouse is captured.
    void StartObject(int objectType, const QPoint& point);
    // A chance to adjust the new shape before it is filed.
    virtual void PrepareObject(IDrawObject&) {}
    void Announce(int id);

    std::shared_ptr<IDrawObject> m_object;
    QPoint m_anchor;
    QPoint m_last;
};

class CToolRectangle : public CToolShape {
public:
    using CToolShape::CToolShape;
    int GetType() const override { return kToolRectangle; }
    void OnLButtonDown(uint32_t flags, const QPoint& point) override;
    // A rectangle of no size is taken away again without an announcement.
    void OnLButtonUp(uint32_t flags, const QPoint& point) override;
    void OnRButtonDown(uint32_t, const QPoint&) override {}
};

// Draws half-transparent filled labels; a label is announced even when it has no size.
class CToolLabel : public CToolShape {
public:
    using CToolShape::CToolShape;
    int GetType() const override { return kToolPolygon; }
    bool IsDrawing() const override { return false; }
    void OnLButtonDown(uint32_t flags, const QPoint& point) override;
    void OnLButtonUp(uint32_t flags, const QPoint& point) override;
    void OnRButtonDown(uint32_t, const QPoint&) override {}

protected:
    void PrepareObject(IDrawObject& object) override;
};

// Each left click fixes a vertex and starts the next one under the mouse; the right button ends the
// shape, dropping the vertex that followed the mouse. A shape in progress holds at most 20 points.
class CToolPolyShape : public CToolShape {
public:
    static constexpr int kMaxPoints = 20;

    CToolPolyShape(CDrawControl* owner, int objectType) : CToolShape(owner), m_objectType(objectType) {}
    void OnLButtonDown(uint32_t flags, const QPoint& point) override;
    void OnLButtonUp(uint32_t, const QPoint&) override {}
    void OnRButtonDown(uint32_t flags, const QPoint& point) override;

private:
    int m_objectType;
};

class CToolPolyline : public CToolPolyShape {
public:
    explicit CToolPolyline(CDrawControl* owner) : CToolPolyShape(owner, kDrawPolyline) {}
    int GetType() const override { return kToolPolyline; }
};

class CToolPolygon : public CToolPolyShape {
public:
    explicit CToolPolygon(CDrawControl* owner) : CToolPolyShape(owner, kDrawPolygon) {}
    int GetType() const override { return kToolPolygon; }
};

// Selects (a click, or a band over the shapes), moves the selected shapes and drags their handles.
class CToolPointer : public CToolObject {
public:
    static constexpr int kModeNone = 0;
    static constexpr int kModeBand = 1;
    static constexpr int kModeMove = 2;
    static constexpr int kModeHandle = 3;
    static constexpr int kBandOrder = 50000;

    // moveEnabled: a press on a selected shape moves it or grabs its handle; band: a press beside the
    // selected shapes starts a selection band (else it selects the shape under the pointer).
    CToolPointer(CDrawControl* owner, bool moveEnabled = true, bool band = true)
        : CToolObject(owner), m_moveEnabled(moveEnabled), m_band(band)
    {
    }
    int GetType() const override { return kToolPointer; }
    void OnLButtonDown(uint32_t flags, const QPoint& point) override;
    void OnLButtonUp(uint32_t flags, const QPoint& point) override;
    void OnMouseMove(uint32_t flags, const QPoint& point) override;
    void OnRButtonDown(uint32_t, const QPoint&) override {}
    void OnRButtonUp(uint32_t, const QPoint&) override {}

    int GetMode() const { return m_mode; }
    bool GetMoveEnabled() const { return m_moveEnabled; }
    bool GetBand() const { return m_band; }

private:
    int m_mode = kModeNone;
    QPoint m_start;
    QPoint m_last;
    std::shared_ptr<IDrawObject> m_held;
    int m_handle = 0;
    bool m_moveEnabled;
    bool m_band;
};
