#pragma once
// The small painting toolbox of the owner-drawn windows: solid fills, text drawn with the installation's
// text-format words (the DT_ values below) mapped onto Qt alignment, text measuring, control frames, and
// the keyboard tab order of a dialog.

#include "ui/controls/FontSpec.h"

#include <QCursor>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QAbstractSpinBox;
class QPainter;
class QWidget;

// Text-format words as stored with font descriptions and passed by callers.
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;

// A numbered text of the language files, passed where a text is expected.
struct TextId {
    int number = 0;
};

// Qt alignment and text flags of a format word. Vertical placement applies to single-line text only.
int TextFlagsOf(uint32_t format);
// Draws the text into the rectangle with the format and returns the rectangle the text takes. With
// DT_CALCRECT only measures. A single-line format draws line breaks as blanks.
QRect DrawFormattedText(QPainter& painter, const QRect& rect, const QString& text, uint32_t format);

// Fills the rectangle with a solid colour.
void PatFillRect(QPainter& painter, ColorRef colour, const QRect& rect);
// The extent of the text (line breaks count) in the description's font.
QSize GetTextSize(const CFontSpec& font, const std::string& text);
QSize GetTextSize(const CFontSpec& font, TextId text);
// Draws the text in the description's font and colour, then restores the painter's.
void DrawTextWithFont(QPainter& painter, const QRect& rect, CFontSpec& font, const std::string& text,
                      uint32_t format);
void DrawTextWithFont(QPainter& painter, const QRect& rect, CFontSpec& font, TextId text, uint32_t format);
// Draws each line into the rectangle, moving its top down by the line height after each (the rectangle
// stays moved).
void DrawTextLines(QPainter& painter, QRect& rect, CFontSpec& font, const std::vector<std::string>& lines,
                   int lineHeight, uint32_t format);
// The skin's group box frame along the rectangle's edges: the edge images stretched, the corners at their own
// size. The inside is left as it was.
void DrawBoxFrame(QPainter& painter, const QRect& rect);
// The frame with a caption that interrupts its top edge: two blanks on each side, drawn
// opaque on the background in the font, from 10 pixels right of the frame's left edge, 5 pixels above its top.
void DrawGroupBox(QPainter& painter, const QRect& rect, const std::string& caption, CFontSpec& font,
                  ColorRef background);
// Frames the control's rectangle (in its parent), grown by dx, dy: black 1-pixel line, filled white when
// the control is enabled and 0xF0F0F0 when not. Nothing without a control.
void DrawControlFrame(QPainter& painter, const QWidget* control, int dx, int dy);
// The control's rectangle in its parent's / the window's coordinates.
QRect GetRectInParent(const QWidget* control);
QRect GetRectInWindow(const QWidget* window, const QWidget* control);
// Gives a spin box (a date-time field) that stands on a dark window the white-field look throughout: white
// field and black text, and its spin buttons' arrows, the line before them and its frame in the light field's
// tones. The style takes those from the window colours a dark owner hands down, which leaves pale arrows on
// pale buttons behind a black line.
void SetLightSpinBoxLook(QAbstractSpinBox& box);
// Gives an edit that stands on a dark window the white-field look: white field and black text, and a 0xF0F0F0
// field with grey text while it is disabled.
void SetLightEditLook(QWidget& edit);
// Where the style puts a part of the spin box (its edit field, its up or down button), in its coordinates.
QRect SpinBoxPartRect(const QAbstractSpinBox& box, int part);
// Sets the window's text, or the fallback when the text is empty.
void SetWindowTextOr(QWidget* window, const std::string& text, const std::string& fallback);
QCursor LoadHandCursor();

// The order in which Tab visits a dialog's controls.
class CTabOrder {
public:
    struct Entry {
        QWidget* control = nullptr;
        bool selectAll = false;  // select the whole text of an edit when it gets the focus
    };

    void Add(QWidget* control, bool selectAll = false) { m_entries.push_back({control, selectAll}); }
    void Clear() { m_entries.clear(); }
    const std::vector<Entry>& Entries() const { return m_entries; }

    // Moves the focus from the focused control to the next (previous) enabled, visible control of the
    // list, wrapping round. False when the focused control is not in the list or none qualifies.
    bool MoveFocus(bool backwards) const;
    // The same over a plain list, without the visibility test.
    static bool MoveFocus(const std::vector<Entry>& entries, bool backwards);

private:
    static bool Move(const std::vector<Entry>& entries, bool backwards, bool needVisible);
    std::vector<Entry> m_entries;
};
