#pragma once
// Image buttons drawn from a strip of state pictures (1 normal, 2 hover, 4 pressed, 8 disabled, then 16
// and 32) with an optional caption in one colour per state. A click reaches the owner as the command
// signal (control id, code), queued as a posted command would be: code 1 on press when asked for, 2 on
// release of a pressed button; toggles send their checked state instead; area buttons send the action
// in the low byte and the area in the high byte of the code.

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"

#include <QCursor>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

class CIButton : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    static constexpr int kStateNormal = 1;
    static constexpr int kStateHover = 2;
    static constexpr int kStatePressed = 4;
    static constexpr int kStateDisabled = 8;
    static constexpr int kCodePressed = 1;
    static constexpr int kCodeReleased = 2;

    explicit CIButton(QWidget* parent = nullptr);
    ~CIButton() override;

    // Places the button in the parent under the control id (only its low 16 bits travel with commands).
    bool Create(QWidget* parent, int controlId);
    int GetControlId() const { return m_controlId; }
    void SetControlId(int controlId) { m_controlId = controlId; }

    // Cuts a strip into one picture per state bit of the mask (bits 1 to 32 in increasing order, equal
    // widths, leftover columns unused). A mask without any of those bits leaves the table empty.
    bool SetBitmap(int resourceId, int stateMask);
    bool LoadStateImages(const QString& path, int stateMask);
    bool SetStateImages(const ui_util::CBitmapDC& strip, int stateMask);
    int GetImageCount() const { return m_imageCount; }
    const std::map<int, ui_util::CBitmapDC>& StateImages() const { return m_images; }

    void SetCaption(const std::string& text, const QRect& rect, uint32_t format, ColorRef normal, ColorRef hover,
                    ColorRef pressed, ColorRef disabled);
    void SetCaptionWithFont(const CFontSpec& font, const std::string& text, ColorRef normal, ColorRef hover,
                            ColorRef pressed, ColorRef disabled);
    void SetCaptionWithFont(const CFontSpec& font, const std::string& text, const QRect& rect, uint32_t format,
                            ColorRef normal, ColorRef hover, ColorRef pressed, ColorRef disabled);
    void SetText(const std::string& text);
    void SetTextRect(const QRect& rect) { m_captionRect = rect; }
    const std::string& GetCaption() const { return m_caption; }

    // Size of the first picture of the table (0 by 0 when empty).
    QSize GetImageSize() const;
    void SizeToImage();
    void MoveTo(int x, int y);
    void SetToolTip(const std::string& text);
    void SetHandCursor();
    void SetNotifyOnPress(bool notify) { m_notifyOnPress = notify; }
    void Reset();

    virtual void EnableButton(bool enable);
    bool IsButtonEnabled() const { return m_enabled; }
    int GetState() const { return m_state; }
    bool GetDrawFocus() const { return m_drawFocus; }
    void SetDrawFocus(bool draw) { m_drawFocus = draw; }
    int GetFocusInsetX() const { return m_focusInsetX; }
    void SetFocusInsetX(int inset) { m_focusInsetX = inset; }
    int GetFocusInsetY() const { return m_focusInsetY; }
    void SetFocusInsetY(int inset) { m_focusInsetY = inset; }

    // The picture of the current state, else the first of the table; none when the table is empty.
    virtual const ui_util::CBitmapDC* GetStateImage() const;
    virtual ColorRef GetTextColor() const;
    virtual void ClearImages();

signals:
    void command(int id, int code);

protected:
    virtual void DrawBackground(QPainter& painter);
    virtual void DrawContent(QPainter& painter);
    virtual void DrawOverlay(QPainter& painter);
    // Draws a multi-line text block centred vertically in the rectangle.
    void DrawTextCentered(QPainter& painter, const QString& text, QRect rect, uint32_t format);
    // The space key: the release command.
    virtual void OnKeyClick();
    // Queues the command signal; dropped when the button is gone before it is delivered.
    void PostCommand(int code);
    void SetState(int state);
    void TrackMouse();

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    int m_imageCount = 0;
    std::map<int, ui_util::CBitmapDC> m_images;
    int m_state = kStateNormal;
    bool m_enabled = true;
    bool m_tracking = false;
    int m_controlId = 0;
    std::optional<QCursor> m_cursor;
    bool m_notifyOnPress = false;
    QString m_toolTip;
    bool m_toolTipActive = false;
    CFontSpec m_captionFont;
    std::string m_caption;
    QRect m_captionRect;
    uint32_t m_captionFormat = 0;
    ColorRef m_colours[4] = {0, 0, 0, 0};
    bool m_multiLine = false;
    bool m_drawFocus = true;
    int m_focusInsetX = 3;
    int m_focusInsetY = 3;
};

// A toggle that stays pressed while checked; its command carries the checked state.
class CTButton : public CIButton {
    Q_OBJECT
public:
    using CIButton::CIButton;
    void SetCheck(bool checked);
    bool GetCheck() const { return m_checked; }
    void ResetCheck() { m_checked = false; }
    void EnableButton(bool enable) override;

protected:
    void OnKeyClick() override;
    void Toggle(bool takeFocus);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool m_checked = false;
};

// A toggle of a group of which one is checked, like radio buttons. Buttons of one group need distinct
// control ids.
class CGButton : public CTButton {
    Q_OBJECT
public:
    using CTButton::CTButton;
    ~CGButton() override;

    // A group id no other group of the process uses.
    static int NewGroupId();
    bool SetGroup(int groupId);
    bool CreateInGroup(QWidget* parent, int controlId, int groupId);
    int GetGroup() const { return m_groupId; }
    // Checks this button and unchecks the others; nothing when it is checked already or disabled.
    void Select();
    // Gives every other enabled button of the group the opposite of this button's checked state.
    void UncheckOthers();
    // The buttons of a group (tests and owners walking a group).
    static int GroupSize(int groupId);

protected:
    void OnKeyClick() override;
    void mousePressEvent(QMouseEvent* event) override;
    void Check(bool takeFocus);
    void LeaveGroup();

    int m_groupId = 0;
    bool m_inGroup = false;
};

// One picture with several click areas, told apart by a mask picture per area whose area pixels have
// the key colour.
class CMButton : public CIButton {
    Q_OBJECT
public:
    using CIButton::CIButton;

    void SetMaskColor(ColorRef key) { m_keyColour = key; }
    void SetArea(int index, const ui_util::CBitmapDC& hover, const ui_util::CBitmapDC& pressed,
                 const ui_util::CBitmapDC& mask);
    // The first area (lowest index) whose mask has the key colour at the point; -1 for none.
    int HitTest(const QPoint& point) const;
    int GetCurrentArea() const { return m_area; }

    const ui_util::CBitmapDC* GetStateImage() const override;
    void ClearImages() override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void PostAreaCommand(int action);

    int m_area = -1;
    ColorRef m_keyColour = 0;
    std::map<int, ui_util::CBitmapDC> m_hover;
    std::map<int, ui_util::CBitmapDC> m_pressed;
    std::map<int, ui_util::CBitmapDC> m_masks;
};
