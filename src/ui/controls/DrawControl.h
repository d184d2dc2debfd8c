#pragma once
// A drawing control lays editable shapes over a window that another part of the program made (the
// target): it watches the target's events, lets the target paint itself first and paints its shapes on
// top, hands the mouse input to its current tool, lets the operator type a label's text (a blinking
// caret, composed input such as Korean through the input method), keeps the shapes by id and announces
// every change on its topics:
//
//   "MSG_OBJECT_BEFORE_DRAW" (id)            before each visible shape is drawn
//   "MSG_INVALIDATE_CONTROL"                 a repaint is due while the owner paints the shapes itself
//   "MSG_OBJECT_ADDED" (id, 0, &handled)     a tool finished a shape; a subscriber may renumber it
//   "MSG_OBJECT_REMOVED" (id, &allow)        a shape is about to go; writing 0 keeps it
//   "MSG_OBJECT_ALL_REMOVED" (&allow)        all shapes are about to go
//   "MSG_OBJECT_ORDER_UPDATED"               the shapes were renumbered
//   "MSG_SELECTION_UPDATED"                  the pointer tool changed the selection
//   "MSG_OBJECT_POINT_UPDATED" (handle)      shapes moved (0) or a handle was dragged (its index)
//   "MSG_OBJECT_UPDATED" (id)                a label's text was edited
//
// Shapes are painted in ascending id order; ids count up across the process from -2147483645.

#include "core/MessagePublisher.h"
#include "ui/controls/DrawObject.h"
#include "ui/controls/DrawTools.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;

class CDrawControl : public QObject, public IMessagePublisher {
    Q_OBJECT
public:
    static constexpr int32_t kFirstObjectId = INT32_MIN + 3;
    using ObjectMap = std::map<int, std::shared_ptr<IDrawObject>>;

    explicit CDrawControl(QObject* parent = nullptr);
    // Gives the target back its own behaviour first.
    ~CDrawControl() override;

    virtual CDrawAppearance GetAppearance() const { return m_appearance; }
    virtual CDrawAppearance GetSelectedAppearance() const { return m_selectedAppearance; }
    // Selected shapes' handles can be dragged, and the target takes every key (Enter and Tab too).
    virtual bool IsEditable() const { return m_editable; }
    virtual bool GetShowText() const { return m_showText; }
    virtual bool GetFill() const { return m_fill; }
    // The target's client rectangle; empty without a target.
    virtual QRect GetTargetClientRect() const;
    virtual void SetMouseCapture(bool on);
    virtual void Invalidate();
    // A new shape of the type (1 to 5) with the next id, the two appearances, the canvas size and the
    // settings; not yet filed. None for another type.
    virtual std::shared_ptr<IDrawObject> CreateObject(int type);
    // Files the shape under its id, replacing one filed there.
    virtual void AddObject(const std::shared_ptr<IDrawObject>& object);
    virtual void RemoveObject(int id);
    virtual void DeselectAll();
    virtual ObjectMap GetObjects() const { return m_objects; }
    virtual int GetObjectCount() const { return static_cast<int>(m_objects.size()); }
    virtual ObjectMap GetSelectedObjects() const;
    virtual std::vector<std::shared_ptr<IDrawObject>> GetObjectsInOrder() const;
    virtual std::shared_ptr<IDrawObject> GetFirstSelectedObject() const;
    virtual std::shared_ptr<IDrawObject> GetObject(int id) const;

    // Watches the target (none: detaches). A target holds one control: a control attached later takes
    // it over from the first.
    void Attach(QWidget* target);
    QWidget* GetTarget() const { return m_target; }
    void SetShowText(bool show);
    void SetFill(bool fill);
    void RemoveAllObjects();
    void SelectObject(int id, bool selected);
    bool IsObjectSelected(int id) const;
    // Numbers the shapes 1, 2, 3 ... in their order (nothing while the order is locked).
    void ReorderObjects(bool publish);
    // The paint pass onto the owner's own surface (with the external-paint flag set).
    void DrawObjects(QPainter& painter);
    bool IsOrderLocked() const { return m_orderLock > 0; }
    void LockOrder() { ++m_orderLock; }
    void UnlockOrder();
    static int NewId();

    // Text editing of a label.
    void BeginEditText(const std::shared_ptr<IDrawObject>& label);
    void EndEditText();
    bool IsEditing() const { return m_edited != nullptr; }
    // Where the caret stands (its top) and how tall it is; empty while not editing.
    QRect GetCaretRect() const;

    // Set-up.
    void SetAppearance(const CDrawAppearance& appearance) { m_appearance = appearance; }
    void SetSelectedAppearance(const CDrawAppearance& appearance) { m_selectedAppearance = appearance; }
    void SetEditable(bool editable) { m_editable = editable; }
    // Set: the owner paints the shapes (DrawObjects) and Invalidate publishes "MSG_INVALIDATE_CONTROL".
    void SetExternalPaint(bool external) { m_externalPaint = external; }
    bool GetExternalPaint() const { return m_externalPaint; }
    // Makes the tool of the code its current tool (0: none) and drops the previous one.
    std::shared_ptr<CToolObject> SelectTool(int toolCode);
    void SetTool(std::shared_ptr<CToolObject> tool);
    const std::shared_ptr<CToolObject>& GetTool() const { return m_tool; }

    // Handles one event of the target; true when the target must not see it.
    bool OnTargetControlProc(QWidget* target, QEvent* event);
    // The control's reaction to its tool's topics.
    void OnToolMessage(const std::string& topic, uintptr_t first, uintptr_t second, uint64_t third);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static uint32_t KeyFlags(const QMouseEvent& event);
    void Detach();
    void OnKeyPress(QKeyEvent* event);
    void OnInputMethod(QInputMethodEvent* event);
    void InsertText(const QString& text);
    // Shows the edit text, with the composition in progress at the caret, in the label.
    void ShowEditText();
    void RepositionCaret();
    bool RemoveEntry(int id);
    static void ToolCallback(const PublishedMessage& message);

    ObjectMap m_objects;
    CDrawAppearance m_appearance;
    CDrawAppearance m_selectedAppearance;
    bool m_editable = true;
    bool m_showText = false;
    bool m_fill = false;
    QPointer<QWidget> m_target;
    bool m_externalPaint = false;
    QString m_editText;
    QString m_textAtStart;
    QString m_preedit;
    int m_caretIndex = 0;
    std::shared_ptr<IDrawObject> m_edited;
    std::shared_ptr<CToolObject> m_tool;
    int m_orderLock = 0;
    QTimer m_caretTimer;
    bool m_caretShown = false;
    bool m_captured = false;
    // The target's own settings, given back at detach.
    bool m_targetTracking = false;
    bool m_targetInputMethod = false;
    Qt::FocusPolicy m_targetFocus = Qt::NoFocus;
};
