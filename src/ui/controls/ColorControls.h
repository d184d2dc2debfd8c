#pragma once
// Small coloured controls: a static text and a check box or push button whose text and background colours can be set, a
// bordered edit, and two functions that size a control to its text.

#include "ui/controls/FontSpec.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>

// The system's button-face colour.
ColorRef ButtonFaceColor();
// Gives the control its text and background colours (in a style sheet of its own, so that a style sheet
// of a window around it cannot take them away).
void ApplyControlColors(QWidget& control, ColorRef text, ColorRef background);

// A control with its own text and background colours: black on the button-face colour until told
// otherwise.
template <typename Base>
class CColoredControl : public Base {
public:
    explicit CColoredControl(QWidget* parent = nullptr) : Base(parent), m_background(ButtonFaceColor())
    {
        ApplyColors();
    }
    void SetTextColor(ColorRef colour)
    {
        m_text = colour;
        ApplyColors();
    }
    ColorRef GetTextColor() const { return m_text; }

protected:
    void SetBackground(ColorRef colour)
    {
        m_background = colour;
        ApplyColors();
    }
    ColorRef Background() const { return m_background; }

private:
    void ApplyColors() { ApplyControlColors(*this, m_text, m_background); }

    ColorRef m_text = 0;
    ColorRef m_background;
};

// A static text.
class CColorStatic : public CColoredControl<QLabel> {
public:
    using CColoredControl::CColoredControl;

    void SetBkColor(ColorRef colour) { SetBackground(colour); }
    ColorRef GetBkColor() const { return Background(); }
    // The tip shown while the mouse rests on the text; inactive until activated.
    void SetToolTipText(const std::string& text);
    void ActivateToolTip(bool active);
    bool IsToolTipActive() const { return m_toolTipActive; }

private:
    QString m_toolTip;
    bool m_toolTipActive = false;
};

// A button with its own colours, of either kind a button control has: a check box (CColorButton) or a push
// button (CColorButtonT<QPushButton>).
template <typename Kind>
class CColorButtonT : public CColoredControl<Kind> {
public:
    using CColoredControl<Kind>::CColoredControl;

    void SetColor(ColorRef colour) { this->SetBackground(colour); }
    ColorRef GetColor() const { return this->Background(); }
};

using CColorButton = CColorButtonT<QCheckBox>;

// An edit inside a one-pixel frame of the border colour, white while enabled and 0xF0F0F0 while not.
class CBorderEdit : public QWidget {
    Q_OBJECT
public:
    explicit CBorderEdit(QWidget* parent = nullptr);

    void SetBorderColor(ColorRef colour);
    ColorRef GetBorderColor() const { return m_border; }
    QLineEdit* Edit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLineEdit* m_edit;
    ColorRef m_border = 0x7A7A7A;
};

// The text a control shows (a button's, a label's, an edit's, else its window title).
QString WindowTextOf(const QWidget* window);
// Widens the control to its text in its own font plus 22 pixels (room for a check box's box), keeping
// its left, top and height.
void FitButtonWidthToText(QWidget* window);
// Gives the control the font; with fit, sizes it to its text in that font: a right-aligned label keeps
// its right edge at exactly the text's width, anything else keeps its left edge at the width + 22.
void SetWindowFontAndText(QWidget* window, const QFont& font, bool fit);
