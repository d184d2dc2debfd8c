#include "ui/controls/DrawControl.h"

#include "core/Log.h"

#include <QApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>

namespace {

// Which control watches which target: a control attached later takes the target over.
std::map<QWidget*, CDrawControl*>& Attachments()
{
    static std::map<QWidget*, CDrawControl*> attachments;
    return attachments;
}

std::atomic<int32_t> g_nextId{CDrawControl::kFirstObjectId};

constexpr const char* kToolSubscription = "CDrawControl";

}  // namespace

CDrawControl::CDrawControl(QObject* parent) : QObject(parent)
{
    m_caretTimer.setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
    connect(&m_caretTimer, &QTimer::timeout, this, [this] {
        m_caretShown = !m_caretShown;
        Invalidate();
    });
}

CDrawControl::~CDrawControl()
{
    Detach();
    if (m_tool) {
        m_tool->Unsubscribe(kToolSubscription);
    }
}

int CDrawControl::NewId()
{
    return g_nextId.fetch_add(1);
}

QRect CDrawControl::GetTargetClientRect() const
{
    return m_target ? m_target->rect() : QRect(0, 0, 0, 0);
}

void CDrawControl::SetMouseCapture(bool on)
{
    if (!m_target) {
        return;
    }
    // Between the clicks of a polygon the button is up, so Qt's own grab of a pressed button does not
    // hold the mouse: grab it while a tool asks for it.
    if (on && !m_captured && m_target->isVisible()) {
        m_target->grabMouse();
        m_captured = true;
    } else if (!on && m_captured) {
        m_target->releaseMouse();
        m_captured = false;
    }
}

void CDrawControl::Invalidate()
{
    if (m_externalPaint) {
        Publish("MSG_INVALIDATE_CONTROL", 0, 0, 0);
    } else if (m_target) {
        m_target->update();
    }
}

std::shared_ptr<IDrawObject> CDrawControl::CreateObject(int type)
{
    const QRect client = GetTargetClientRect();
    std::shared_ptr<CDrawObject> object;
    switch (type) {
    case kDrawPolyline:
        object = std::make_shared<CDrawPolyline>();
        break;
    case kDrawPolygon:
        object = std::make_shared<CDrawPolygon>();
        break;
    case kDrawRectangle:
        object = std::make_shared<CDrawRectangle>();
        break;
    case kDrawLabel:
        object = std::make_shared<CDrawLabel>();
        break;
    case kDrawEllipse:
        object = std::make_shared<CDrawEllipse>();
        break;
    default:
        return nullptr;
    }
    object->SetId(NewId());
    object->SetAppearance(GetAppearance());
    object->SetSelectedAppearance(GetSelectedAppearance());
    object->SetCanvasSize(client.size());
    object->SetOwner(this);
    object->SetFill(GetFill());
    object->SetShowText(GetShowText());
    return object;
}

void CDrawControl::AddObject(const std::shared_ptr<IDrawObject>& object)
{
    if (object) {
        m_objects[object->GetId()] = object;
    }
}

bool CDrawControl::RemoveEntry(int id)
{
    if (m_objects.find(id) == m_objects.end()) {
        return false;
    }
    int allow = 1;
    Publish("MSG_OBJECT_REMOVED", static_cast<uintptr_t>(static_cast<intptr_t>(id)),
            reinterpret_cast<uintptr_t>(&allow), 0);
    if (allow != 0) {
        m_objects.erase(id);
    }
    return true;
}

void CDrawControl::RemoveObject(int id)
{
    RemoveEntry(id);
    ReorderObjects(true);
}

void CDrawControl::RemoveAllObjects()
{
    if (m_objects.empty()) {
        return;
    }
    int allow = 1;
    Publish("MSG_OBJECT_ALL_REMOVED", reinterpret_cast<uintptr_t>(&allow), 0, 0);
    if (allow != 0) {
        if (m_edited) {
            EndEditText();
        }
        m_objects.clear();
    }
}

void CDrawControl::DeselectAll()
{
    for (const auto& [id, object] : m_objects) {
        object->SetSelected(false);
    }
}

CDrawControl::ObjectMap CDrawControl::GetSelectedObjects() const
{
    ObjectMap selected;
    for (const auto& [id, object] : m_objects) {
        if (object->IsSelected()) {
            selected.emplace(id, object);
        }
    }
    return selected;
}

std::vector<std::shared_ptr<IDrawObject>> CDrawControl::GetObjectsInOrder() const
{
    std::vector<std::shared_ptr<IDrawObject>> ordered;
    ordered.reserve(m_objects.size());
    for (const auto& [id, object] : m_objects) {
        ordered.push_back(object);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->GetOrder() < b->GetOrder(); });
    return ordered;
}

std::shared_ptr<IDrawObject> CDrawControl::GetFirstSelectedObject() const
{
    for (const auto& [id, object] : m_objects) {
        if (object->IsSelected()) {
            return object;
        }
    }
    return nullptr;
}

std::shared_ptr<IDrawObject> CDrawControl::GetObject(int id) const
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second;
}

void CDrawControl::SetShowText(bool show)
{
    for (const auto& [id, object] : m_objects) {
        object->SetShowText(show);
    }
    m_showText = show;
    Invalidate();
}

void CDrawControl::SetFill(bool fill)
{
    for (const auto& [id, object] : m_objects) {
        object->SetFill(fill);
    }
    m_fill = fill;
    Invalidate();
}

void CDrawControl::SelectObject(int id, bool selected)
{
    if (const auto object = GetObject(id)) {
        object->SetSelected(selected);
    }
}

bool CDrawControl::IsObjectSelected(int id) const
{
    const auto object = GetObject(id);
    return object && object->IsSelected();
}

void CDrawControl::ReorderObjects(bool publish)
{
    if (IsOrderLocked()) {
        return;
    }
    int order = 1;
    for (const auto& object : GetObjectsInOrder()) {
        object->SetOrder(order++);
    }
    if (publish) {
        Publish("MSG_OBJECT_ORDER_UPDATED", 0, 0, 0);
    }
}

void CDrawControl::UnlockOrder()
{
    if (m_orderLock > 0) {
        --m_orderLock;
    }
}

void CDrawControl::DrawObjects(QPainter& painter)
{
    // A copy: a subscriber of the announcement may add or remove shapes.
    const ObjectMap objects = m_objects;
    for (const auto& [id, object] : objects) {
        if (!object->IsVisible()) {
            continue;
        }
        Publish("MSG_OBJECT_BEFORE_DRAW", static_cast<uintptr_t>(static_cast<intptr_t>(id)), 0, 0);
        object->Draw(painter, m_editable);
    }
    if (m_edited && m_caretShown) {
        painter.fillRect(GetCaretRect(), QColor(255, 255, 255));
    }
}

// ---------------------------------------------------------------------------------------------------------------

void CDrawControl::Attach(QWidget* target)
{
    Detach();
    if (target == nullptr) {
        return;
    }
    auto& attachments = Attachments();
    auto it = attachments.find(target);
    if (it != attachments.end() && it->second != this) {
        it->second->Detach();
    }
    attachments[target] = this;
    m_target = target;
    m_targetTracking = target->hasMouseTracking();
    m_targetInputMethod = target->testAttribute(Qt::WA_InputMethodEnabled);
    m_targetFocus = target->focusPolicy();
    // The polygon's next vertex follows the mouse with no button down; keys and composed text reach the
    // label being edited.
    target->setMouseTracking(true);
    target->setAttribute(Qt::WA_InputMethodEnabled, true);
    if (m_targetFocus == Qt::NoFocus) {
        target->setFocusPolicy(Qt::StrongFocus);
    }
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this, target] {
        Attachments().erase(target);
        m_target = nullptr;
        m_captured = false;
    });
}

void CDrawControl::Detach()
{
    if (m_edited) {
        EndEditText();
    }
    QWidget* target = m_target;
    if (target == nullptr) {
        return;
    }
    SetMouseCapture(false);
    target->removeEventFilter(this);
    disconnect(target, &QObject::destroyed, this, nullptr);
    target->setMouseTracking(m_targetTracking);
    target->setAttribute(Qt::WA_InputMethodEnabled, m_targetInputMethod);
    target->setFocusPolicy(m_targetFocus);
    auto& attachments = Attachments();
    auto it = attachments.find(target);
    if (it != attachments.end() && it->second == this) {
        attachments.erase(it);
    }
    m_target = nullptr;
}

std::shared_ptr<CToolObject> CDrawControl::SelectTool(int toolCode)
{
    std::shared_ptr<CToolObject> tool;
    switch (toolCode) {
    case kToolPointer:
        tool = std::make_shared<CToolPointer>(this);
        break;
    case kToolPolyline:
        tool = std::make_shared<CToolPolyline>(this);
        break;
    case kToolPolygon:
        tool = std::make_shared<CToolPolygon>(this);
        break;
    case kToolRectangle:
        tool = std::make_shared<CToolRectangle>(this);
        break;
    case kToolLabel:
        tool = std::make_shared<CToolLabel>(this);
        break;
    default:
        break;
    }
    SetTool(tool);
    return tool;
}

void CDrawControl::SetTool(std::shared_ptr<CToolObject> tool)
{
    if (m_tool) {
        m_tool->Unsubscribe(kToolSubscription);
    }
    SetMouseCapture(false);
    m_tool = std::move(tool);
    if (m_tool) {
        m_tool->Subscribe(kToolSubscription, &CDrawControl::ToolCallback, this, 0);
    }
}

void CDrawControl::ToolCallback(const PublishedMessage& message)
{
    static_cast<CDrawControl*>(message.context)->OnToolMessage(message.topic, message.first, message.second,
                                                               message.number);
}

void CDrawControl::OnToolMessage(const std::string& topic, uintptr_t first, uintptr_t second, uint64_t)
{
    if (topic == CToolObject::kSelectUpdated) {
        Publish("MSG_SELECTION_UPDATED", 0, 0, 0);
    } else if (topic == CToolObject::kObjectAdded) {
        const int id = static_cast<int>(static_cast<intptr_t>(first));
        int handled = 0;
        Publish("MSG_OBJECT_ADDED", first, second, reinterpret_cast<uint64_t>(&handled));
        if (handled != 0) {
            return;
        }
        const auto object = GetObject(id);
        if (!object) {
            return;
        }
        if (object->GetId() != id) {
            // A subscriber gave the shape another id: it is filed under that one only.
            RemoveEntry(id);
            ReorderObjects(false);
        }
        AddObject(object);
    } else if (topic == CToolObject::kObjectUpdated) {
        Publish("MSG_OBJECT_POINT_UPDATED", first, second, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------

uint32_t CDrawControl::KeyFlags(const QMouseEvent& event)
{
    uint32_t flags = 0;
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::LeftButton) {
        flags |= MK_LBUTTON;
    }
    if (buttons & Qt::RightButton) {
        flags |= MK_RBUTTON;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= MK_MBUTTON;
    }
    if (event.modifiers() & Qt::ShiftModifier) {
        flags |= MK_SHIFT;
    }
    if (event.modifiers() & Qt::ControlModifier) {
        flags |= MK_CONTROL;
    }
    return flags;
}

bool CDrawControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        return OnTargetControlProc(m_target, event);
    }
    return QObject::eventFilter(watched, event);
}

bool CDrawControl::OnTargetControlProc(QWidget* target, QEvent* event)
{
    if (target == nullptr || target != m_target) {
        return false;
    }
    const bool editing = m_edited != nullptr;
    switch (event->type()) {
    case QEvent::Paint: {
        if (m_externalPaint) {
            return false;
        }
        // The target paints itself first; the shapes go on top.
        static_cast<QObject*>(target)->event(event);
        {
            QPainter painter(target);
            DrawObjects(painter);
        }
        WriteLogLevel(ZEM_LOG_SITE("CDrawControl::OnTargetControlProc"), 1, "INFO - Draw DrawControl\r\n");
        return true;
    }
    case QEvent::MouseMove:
        if (!editing && m_tool) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_tool->OnMouseMove(KeyFlags(*mouse), mouse->position().toPoint());
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (editing || !m_tool) {
            return false;
        }
        const std::shared_ptr<CToolObject> tool = m_tool;  // a subscriber may change tools
        if (mouse->button() == Qt::LeftButton) {
            // A quick second click is a press like the first: a polygon's vertices can come fast.
            tool->OnLButtonDown(KeyFlags(*mouse), mouse->position().toPoint());
        } else if (mouse->button() == Qt::RightButton) {
            static_cast<QObject*>(target)->event(event);
            tool->OnRButtonDown(KeyFlags(*mouse), mouse->position().toPoint());
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (editing || !m_tool) {
            return false;
        }
        const std::shared_ptr<CToolObject> tool = m_tool;
        if (mouse->button() == Qt::LeftButton) {
            tool->OnLButtonUp(KeyFlags(*mouse), mouse->position().toPoint());
        } else if (mouse->button() == Qt::RightButton) {
            tool->OnRButtonUp(KeyFlags(*mouse), mouse->position().toPoint());
        }
        return false;
    }
    case QEvent::ShortcutOverride:
        // While editable the target takes every key before the window's shortcuts do.
        if (IsEditable()) {
            event->accept();
        }
        return false;
    case QEvent::KeyPress:
        OnKeyPress(static_cast<QKeyEvent*>(event));
        // Editable: the keys stay with the target (no default button, no focus change on Tab).
        return IsEditable();
    case QEvent::InputMethod:
        if (editing) {
            OnInputMethod(static_cast<QInputMethodEvent*>(event));
            return true;
        }
        return false;
    case QEvent::InputMethodQuery:
        if (editing) {
            auto* query = static_cast<QInputMethodQueryEvent*>(event);
            const Qt::InputMethodQueries queries = query->queries();
            if (queries & Qt::ImEnabled) {
                query->setValue(Qt::ImEnabled, true);
            }
            if (queries & Qt::ImCursorRectangle) {
                query->setValue(Qt::ImCursorRectangle, GetCaretRect());
            }
            if (queries & Qt::ImSurroundingText) {
                query->setValue(Qt::ImSurroundingText, m_editText);
            }
            if (queries & Qt::ImCursorPosition) {
                query->setValue(Qt::ImCursorPosition, m_caretIndex);
            }
            query->accept();
            return true;
        }
        return false;
    case QEvent::Resize:
        if (editing) {
            RepositionCaret();
        }
        return false;
    default:
        return false;
    }
}

void CDrawControl::OnKeyPress(QKeyEvent* event)
{
    if (!IsEditable() && m_edited) {
        EndEditText();
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const auto first = GetFirstSelectedObject();
        if (first && first->GetType() == kDrawLabel) {
            if (m_edited) {
                EndEditText();
            } else {
                BeginEditText(first);
            }
        }
        return;
    }
    if (!m_edited) {
        return;
    }
    if (key == Qt::Key_Backspace) {
        if (m_caretIndex >= 1) {
            m_editText.remove(m_caretIndex - 1, 1);
            --m_caretIndex;
            ShowEditText();
        }
        return;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return;
    }
    QString printable;
    for (const QChar c : event->text()) {
        if (c.unicode() >= 0x20 && c.isPrint()) {
            printable.append(c);
        }
    }
    if (!printable.isEmpty()) {
        InsertText(printable);
    }
}

void CDrawControl::OnInputMethod(QInputMethodEvent* event)
{
    // A composed syllable arrives as a commit; until then the composition shows at the caret.
    m_preedit = event->preeditString();
    if (!event->commitString().isEmpty()) {
        InsertText(event->commitString());
    } else {
        ShowEditText();
    }
    event->accept();
}

void CDrawControl::InsertText(const QString& text)
{
    m_caretIndex = std::clamp<int>(m_caretIndex, 0, static_cast<int>(m_editText.size()));
    m_editText.insert(m_caretIndex, text);
    m_caretIndex += static_cast<int>(text.size());
    ShowEditText();
}

void CDrawControl::ShowEditText()
{
    if (!m_edited) {
        return;
    }
    QString shown = m_editText;
    shown.insert(std::clamp<int>(m_caretIndex, 0, static_cast<int>(shown.size())), m_preedit);
    m_edited->SetText(shown);
    RepositionCaret();
    Invalidate();
}

QRect CDrawControl::GetCaretRect() const
{
    auto* label = dynamic_cast<CDrawLabel*>(m_edited.get());
    if (label == nullptr) {
        return QRect();
    }
    const QPoint at = label->GetCaretPos(m_caretIndex + static_cast<int>(m_preedit.size()));
    return QRect(at.x(), at.y(), 2, label->GetTextHeight());
}

void CDrawControl::RepositionCaret()
{
    // Shown at once after a change, then blinking again.
    m_caretShown = true;
    if (m_edited) {
        m_caretTimer.start();
    }
    if (m_target && m_target->hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);  // the composition window follows
    }
}

void CDrawControl::BeginEditText(const std::shared_ptr<IDrawObject>& label)
{
    auto* drawLabel = dynamic_cast<CDrawLabel*>(label.get());
    if (drawLabel == nullptr) {
        return;
    }
    if (m_edited) {
        EndEditText();
    }
    m_edited = label;
    m_editText = label->GetText();
    m_textAtStart = m_editText;
    m_preedit.clear();
    m_caretIndex = static_cast<int>(m_editText.size());
    drawLabel->SetEditing(true);
    Invalidate();
    RepositionCaret();
    WriteLogLevel(ZEM_LOG_SITE("CDrawControl::BeginEditText"), 1, "Show Caret\r\n");
}

void CDrawControl::EndEditText()
{
    if (!m_edited) {
        return;
    }
    const std::shared_ptr<IDrawObject> label = std::move(m_edited);
    m_edited.reset();
    if (!m_preedit.isEmpty()) {
        label->SetText(m_editText);  // an unfinished composition is dropped
    }
    if (m_editText != m_textAtStart) {
        Publish("MSG_OBJECT_UPDATED", static_cast<uintptr_t>(static_cast<intptr_t>(label->GetId())), 0, 0);
    }
    if (auto* drawLabel = dynamic_cast<CDrawLabel*>(label.get())) {
        drawLabel->SetEditing(false);
    }
    m_editText.clear();
    m_textAtStart.clear();
    m_preedit.clear();
    m_caretIndex = 0;
    m_caretTimer.stop();
    m_caretShown = false;
    Invalidate();
    WriteLogLevel(ZEM_LOG_SITE("CDrawControl::EndEditText"), 1, "Hide Caret\r\n");
}
