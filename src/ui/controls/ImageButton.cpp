#include "ui/controls/ImageButton.h"

#include "ui/controls/DrawHelpers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <vector>

namespace {

// The set bits of a state mask among 1 to 32, in increasing order.
std::vector<int> StateBits(int mask)
{
    std::vector<int> bits;
    for (int bit = 1; bit <= 32; bit <<= 1) {
        if (mask & bit) {
            bits.push_back(bit);
        }
    }
    return bits;
}

}  // namespace

CIButton::CIButton(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CIButton::~CIButton() = default;

bool CIButton::Create(QWidget* parent, int controlId)
{
    m_controlId = controlId;
    setParent(parent);
    setGeometry(QRect());
    show();
    return true;
}

bool CIButton::SetBitmap(int resourceId, int stateMask)
{
    return SetStateImages(ui_util::CBitmapDC(resourceId), stateMask);
}

bool CIButton::LoadStateImages(const QString& path, int stateMask)
{
    ui_util::CBitmapDC strip;
    strip.LoadFromFile(path);
    return SetStateImages(strip, stateMask);
}

bool CIButton::SetStateImages(const ui_util::CBitmapDC& strip, int stateMask)
{
    const std::vector<int> bits = StateBits(stateMask);
    ClearImages();
    m_imageCount = static_cast<int>(bits.size());
    if (bits.empty()) {
        update();
        return false;
    }
    for (size_t i = 0; i < bits.size(); ++i) {
        m_images[bits[i]] = strip.StripImage(static_cast<int>(i), m_imageCount);
    }
    update();
    return !strip.IsEmpty();
}

void CIButton::SetCaption(const std::string& text, const QRect& rect, uint32_t format, ColorRef normal,
                          ColorRef hover, ColorRef pressed, ColorRef disabled)
{
    setWindowTitle(QString());
    m_caption = text;
    m_multiLine = text.find('\n') != std::string::npos;
    m_captionRect = rect;
    m_captionFormat = format;
    m_colours[0] = normal;
    m_colours[1] = hover;
    m_colours[2] = pressed;
    m_colours[3] = disabled;
    update();
}

void CIButton::SetCaptionWithFont(const CFontSpec& font, const std::string& text, ColorRef normal, ColorRef hover,
                                  ColorRef pressed, ColorRef disabled)
{
    SetCaptionWithFont(font, text, QRect(), DT_CENTER | DT_VCENTER | DT_SINGLELINE, normal, hover, pressed,
                       disabled);
}

void CIButton::SetCaptionWithFont(const CFontSpec& font, const std::string& text, const QRect& rect,
                                  uint32_t format, ColorRef normal, ColorRef hover, ColorRef pressed,
                                  ColorRef disabled)
{
    m_captionFont.Set(font.style, font.height, font.weight, font.colour, font.face, font.format);
    SetCaption(text, rect, format, normal, hover, pressed, disabled);
}

void CIButton::SetText(const std::string& text)
{
    m_caption = text;
    update();
}

QSize CIButton::GetImageSize() const
{
    return m_images.empty() ? QSize(0, 0) : m_images.begin()->second.Size();
}

void CIButton::SizeToImage()
{
    setGeometry(QRect(pos(), GetImageSize()));
    update();
}

void CIButton::MoveTo(int x, int y)
{
    setGeometry(QRect(QPoint(x, y), GetImageSize()));
    update();
}

void CIButton::SetToolTip(const std::string& text)
{
    m_toolTip = QString::fromStdString(text);
    m_toolTipActive = true;
    setToolTip(m_toolTip);
}

void CIButton::SetHandCursor()
{
    m_cursor = LoadHandCursor();
    setCursor(*m_cursor);
}

void CIButton::Reset()
{
    m_state = kStateNormal;
    m_enabled = true;
    setEnabled(true);
    m_tracking = false;
    m_cursor.reset();
    unsetCursor();
    m_notifyOnPress = false;
    m_captionFormat = 0;
    m_toolTipActive = false;
    setToolTip(QString());
    m_captionRect = QRect();
    m_drawFocus = true;
    m_focusInsetX = 3;
    m_focusInsetY = 3;
    m_multiLine = false;
    update();
}

void CIButton::EnableButton(bool enable)
{
    if (enable == m_enabled) {
        return;
    }
    m_enabled = enable;
    m_state = enable ? kStateNormal : kStateDisabled;
    update();
    setEnabled(enable);
}

const ui_util::CBitmapDC* CIButton::GetStateImage() const
{
    auto it = m_images.find(m_state);
    if (it != m_images.end()) {
        return &it->second;
    }
    return m_images.empty() ? nullptr : &m_images.begin()->second;
}

ColorRef CIButton::GetTextColor() const
{
    switch (m_state) {
    case kStateHover:
        return m_colours[1];
    case kStatePressed:
        return m_colours[2];
    case kStateDisabled:
        return m_colours[3];
    default:
        return m_colours[0];
    }
}

void CIButton::ClearImages()
{
    m_images.clear();
}

void CIButton::DrawBackground(QPainter&)
{
}

void CIButton::DrawOverlay(QPainter&)
{
}

void CIButton::DrawContent(QPainter& painter)
{
    if (const ui_util::CBitmapDC* image = GetStateImage()) {
        image->Draw(painter, 0, 0);
    }
    if (m_caption.empty()) {
        return;
    }
    const QFont previousFont = painter.font();
    if (m_captionFont.fresh) {
        painter.setFont(font());
    } else {
        m_captionFont.Select(painter);
    }
    QRect rect = m_captionRect.isEmpty() ? this->rect() : m_captionRect;
    if (m_state == kStatePressed) {
        rect.translate(1, 1);  // the caption sinks with the button
    }
    painter.setPen(ColorFromRef(GetTextColor()));
    const QString caption = QString::fromStdString(m_caption);
    if (m_multiLine && (m_captionFormat & DT_VCENTER)) {
        DrawTextCentered(painter, caption, rect, m_captionFormat & ~DT_SINGLELINE);
    } else {
        DrawFormattedText(painter, rect, caption, m_captionFormat);
    }
    if (m_captionFont.fresh) {
        painter.setFont(previousFont);
    } else {
        m_captionFont.Unselect(painter);
    }
}

void CIButton::DrawTextCentered(QPainter& painter, const QString& text, QRect rect, uint32_t format)
{
    const QRect measured = DrawFormattedText(painter, QRect(rect.left(), rect.top(), rect.width(), 0), text,
                                             format | DT_CALCRECT);
    const int top = rect.top() + (rect.height() - measured.height()) / 2;
    rect.setTop(top);
    rect.setHeight(measured.height());
    DrawFormattedText(painter, rect, text, format);
}

void CIButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawBackground(painter);
    DrawContent(painter);
    DrawOverlay(painter);
    Publish("MSG_AFTER_PAINT", reinterpret_cast<uintptr_t>(this), reinterpret_cast<uintptr_t>(&painter));
    if (m_drawFocus && hasFocus()) {
        painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(m_focusInsetX, m_focusInsetY, -m_focusInsetX - 1, -m_focusInsetY - 1));
    }
}

void CIButton::PostCommand(int code)
{
    const int id = m_controlId & 0xFFFF;
    QPointer<CIButton> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, id, code] {
            if (self) {
                emit self->command(id, code);
            }
        },
        Qt::QueuedConnection);
}

void CIButton::SetState(int state)
{
    m_state = state;
    update();
}

void CIButton::TrackMouse()
{
    if (!m_tracking) {
        m_tracking = true;
        if (m_toolTipActive && !m_toolTip.isEmpty()) {
            QToolTip::showText(QCursor::pos(), m_toolTip, this);  // shown at once, not after the usual delay
        }
    }
}

void CIButton::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_enabled) {
        return;
    }
    TrackMouse();
    if (m_state == kStateNormal) {
        SetState(kStateHover);
    } else if (m_state == kStatePressed) {
        update();
    }
}

void CIButton::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    SetState(kStatePressed);
    if (focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    if (m_notifyOnPress) {
        PostCommand(kCodePressed);
    }
}

void CIButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_enabled || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_state == kStatePressed) {
        PostCommand(kCodeReleased);  // wherever the mouse is
    }
    SetState(kStateHover);
}

void CIButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click in quick succession is a click like the first.
    mousePressEvent(event);
}

void CIButton::leaveEvent(QEvent* event)
{
    m_tracking = false;
    SetState(m_enabled ? kStateNormal : kStateDisabled);
    QWidget::leaveEvent(event);
}

void CIButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_enabled) {
        OnKeyClick();
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void CIButton::OnKeyClick()
{
    PostCommand(kCodeReleased);
}

void CIButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_drawFocus) {
        update();
    }
}

void CIButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_drawFocus) {
        update();
    }
}

// ---- toggle

void CTButton::SetCheck(bool checked)
{
    if (!m_enabled || checked == m_checked) {
        return;
    }
    m_checked = checked;
    SetState(checked ? kStatePressed : kStateNormal);
}

void CTButton::EnableButton(bool enable)
{
    if (enable == m_enabled) {
        return;
    }
    m_enabled = enable;
    SetState(!enable ? kStateDisabled : (m_checked ? kStatePressed : kStateNormal));
    setEnabled(enable);
}

void CTButton::Toggle(bool takeFocus)
{
    if (takeFocus && focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    m_checked = !m_checked;
    SetState(m_checked ? kStatePressed : kStateNormal);
    PostCommand(m_checked ? 1 : 0);
}

void CTButton::OnKeyClick()
{
    Toggle(false);
}

void CTButton::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    Toggle(true);
}

void CTButton::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void CTButton::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_enabled) {
        return;
    }
    TrackMouse();
    SetState(m_checked ? kStatePressed : kStateHover);
}

void CTButton::leaveEvent(QEvent* event)
{
    m_tracking = false;
    SetState(!m_enabled ? kStateDisabled : (m_checked ? kStatePressed : kStateNormal));
    QWidget::leaveEvent(event);
}

// ---- group toggle

namespace {

// Group id -> (control id -> button). Used from the GUI thread only.
std::map<int, std::map<int, CGButton*>>& GroupTable()
{
    static std::map<int, std::map<int, CGButton*>> table;
    return table;
}

}  // namespace

CGButton::~CGButton()
{
    LeaveGroup();
}

int CGButton::NewGroupId()
{
    // Counted, not drawn at random: two unrelated groups never share an id.
    static int next = 0x10000;
    return ++next;
}

bool CGButton::SetGroup(int groupId)
{
    LeaveGroup();
    GroupTable()[groupId][m_controlId] = this;
    m_groupId = groupId;
    m_inGroup = true;
    return true;
}

bool CGButton::CreateInGroup(QWidget* parent, int controlId, int groupId)
{
    if (!Create(parent, controlId)) {
        return false;
    }
    return SetGroup(groupId);
}

void CGButton::LeaveGroup()
{
    if (!m_inGroup) {
        return;
    }
    auto group = GroupTable().find(m_groupId);
    if (group != GroupTable().end()) {
        auto member = group->second.find(m_controlId);
        if (member != group->second.end() && member->second == this) {
            group->second.erase(member);
        }
        if (group->second.empty()) {
            GroupTable().erase(group);
        }
    }
    m_inGroup = false;
}

int CGButton::GroupSize(int groupId)
{
    auto group = GroupTable().find(groupId);
    return group == GroupTable().end() ? 0 : static_cast<int>(group->second.size());
}

void CGButton::Select()
{
    if (m_checked || !m_enabled) {
        return;
    }
    m_checked = true;
    SetState(kStatePressed);
    UncheckOthers();
}

void CGButton::UncheckOthers()
{
    if (!m_inGroup) {
        return;
    }
    auto group = GroupTable().find(m_groupId);
    if (group == GroupTable().end()) {
        return;
    }
    const bool others = !m_checked;
    for (auto& [id, button] : group->second) {
        if (button == this || id == m_controlId || !button->m_enabled || button->m_checked == others) {
            continue;
        }
        button->m_checked = others;
        button->SetState(m_checked ? kStateNormal : kStatePressed);
    }
}

void CGButton::Check(bool takeFocus)
{
    if (!m_enabled || m_checked) {
        return;
    }
    if (takeFocus && focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    m_checked = true;
    SetState(kStatePressed);
    UncheckOthers();
    PostCommand(1);
}

void CGButton::OnKeyClick()
{
    Check(false);
}

void CGButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    Check(true);
}

// ---- area button

void CMButton::SetArea(int index, const ui_util::CBitmapDC& hover, const ui_util::CBitmapDC& pressed,
                       const ui_util::CBitmapDC& mask)
{
    m_hover[index] = hover;
    m_pressed[index] = pressed;
    m_masks[index] = mask;
    update();
}

int CMButton::HitTest(const QPoint& point) const
{
    for (const auto& [index, mask] : m_masks) {
        const QImage image = mask.Pixmap(1.0).toImage();
        if (image.valid(point) && RefFromColor(QColor(image.pixel(point))) == m_keyColour) {
            return index;
        }
    }
    return -1;
}

const ui_util::CBitmapDC* CMButton::GetStateImage() const
{
    auto find = [](const std::map<int, ui_util::CBitmapDC>& pictures, int key) -> const ui_util::CBitmapDC* {
        auto it = pictures.find(key);
        return it == pictures.end() ? nullptr : &it->second;
    };
    if (m_area < 0) {
        return find(m_images, kStateNormal);
    }
    if (m_state == kStateHover) {
        return find(m_hover, m_area);
    }
    if (m_state == kStatePressed) {
        return find(m_pressed, m_area);
    }
    return find(m_images, m_state);
}

void CMButton::ClearImages()
{
    CIButton::ClearImages();
    m_hover.clear();
    m_pressed.clear();
    m_masks.clear();
}

void CMButton::PostAreaCommand(int action)
{
    PostCommand((action & 0xFF) | ((m_area & 0xFF) << 8));
}

void CMButton::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_enabled) {
        return;
    }
    TrackMouse();
    m_area = HitTest(event->position().toPoint());
    if (m_state == kStateNormal) {
        m_state = kStateHover;
    }
    update();
}

void CMButton::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    m_state = kStatePressed;
    m_area = HitTest(event->position().toPoint());
    update();
    if (m_notifyOnPress) {
        PostAreaCommand(kCodePressed);
    }
}

void CMButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_enabled || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_state == kStatePressed) {
        PostAreaCommand(kCodeReleased);
    }
    SetState(kStateHover);
}

void CMButton::leaveEvent(QEvent* event)
{
    if (m_state == kStatePressed) {
        PostAreaCommand(kCodeReleased);
    }
    m_tracking = false;
    m_area = 0;
    SetState(m_enabled ? kStateNormal : kStateDisabled);
    QWidget::leaveEvent(event);
}
