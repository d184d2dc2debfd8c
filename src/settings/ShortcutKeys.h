#pragma once
// Key combinations as text, the form the shortcut list stores and the shortcut manager's table is keyed
// by: CTRL+ALT+SHIFT+ then the key's name, always upper case, so a combination read from the file and the
// same combination pressed meet as equal strings. Key codes are Windows virtual-key codes.

#include <cstdint>
#include <string>

// The key's name (code taken modulo 256), "" for a code without one.
std::string KeyCodeToName(int32_t code);
// "CTRL+" "ALT+" "SHIFT+" for the flags set, then the key's name.
std::string ShortcutKeyToText(uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t code);
// Blanks removed, upper case; a modifier counts when its name occurs anywhere. False (outputs untouched)
// for an empty text or a missing output.
bool ShortcutTextToKey(const std::string& text, uint8_t* ctrl, uint8_t* alt, uint8_t* shift, uint8_t* code);
// The code of the key part (the last piece between "+" signs, or "+" itself): the first name of a fixed
// order that the piece contains; 0 when none.
uint8_t KeyNameToCode(const std::string& text);
