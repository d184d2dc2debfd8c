#pragma once
// The client's look, shared by its windows and dialogs: the numbers of its own skin images (beside those of
// the controls in ui/controls/SkinIds.h), the 3-pixel frame of the monitor and loading windows, the fonts of
// the local settings as the controls take them, and the language texts that carry a value.

#include "ui/controls/FontSpec.h"
#include "ui/controls/TitleBar.h"

#include <QRect>

#include <string>
#include <vector>

class QMenu;
class QPainter;
class QPoint;

namespace clientskin {

// the 3-pixel frame of the monitor windows and the loading window: edges, then corners
constexpr int kFrameLeft = 159;
constexpr int kFrameTop = 160;
constexpr int kFrameRight = 161;
constexpr int kFrameBottom = 162;
constexpr int kFrameTopLeft = 163;
constexpr int kFrameBottomLeft = 164;
constexpr int kFrameTopRight = 165;
constexpr int kFrameBottomRight = 166;
constexpr int kFrameWidth = 3;
// the Caps Lock warning picture of the login dialog
constexpr int kCapsLock = 244;
// button strips (four states): the text input dialog's, and the one of the other client dialogs
constexpr int kInputButton = 245;
constexpr int kDialogButton = 247;
// the loading window: spinner strip of the step list, check mark, spinner and face of the one-step form
constexpr int kLoadSpinner = 275;
constexpr int kLoadCheck = 276;
constexpr int kLoadSpinnerSingle = 278;
constexpr int kLoadSingleFace = 279;
constexpr int kLoadSpinnerFrames = 12;

}  // namespace clientskin

// Makes the client's skin images reachable by number (once; every window of the client calls it first).
void InitClientSkin();

// The client's caption bar: its skin, the program's icon, the caption "title" in the settings' caption font,
// and the buttons asked for.
void FillClientTitleBar(TITLEBAR_INFO& bar, bool minimize, bool maximize, bool restore, bool close);

// Draws the 3-pixel frame along the edges of the rectangle: the edge images stretched, the corners at their
// own size. The inside is left as it was.
void DrawMonitorFrame(QPainter& painter, const QRect& rect);

// The user-interface fonts of the local settings, in their order there.
enum class ClientFont {
    Title,    // caption: base height + 1, bold, white
    Bold,     // base height, bold, white (lists)
    Control,  // base height, normal, white
    Button,   // base height, normal, 0xCCCCCC
    Label,    // base height + 2, normal, 0xCCCCCC
    Large,    // base height + 4, bold, 0xCCCCCC
    Heading,  // base height + 1, bold, white
    Text,     // base height, normal, white; also the menus' font
};
// The font as the controls take it. Before the local settings have fonts of a language, those of the
// language of the texts.
CFontSpec GetClientFont(ClientFont font);
// The face and base height of the local settings' language (the same fallback).
std::string GetClientFontFace();
int GetClientFontBaseSize();

// A language text with values put in (FillTextPlaceholders of core: never a printf format).
std::string FormatLanguageText(const std::string& pattern, const std::vector<std::string>& values);
// The product name of the buyer settings: the caption of the client's message boxes.
std::string GetProductName();

// Shows a context menu of the client at the point (screen coordinates) in the client's dark owner-drawn skin
// and the settings' menu font, and returns the chosen item's command (its action's data); 0 when the menu was
// dismissed. Every context menu of the client goes through it.
int TrackClientMenu(QMenu& menu, const QPoint& at);
