#pragma once
// Windows virtual-key codes for Qt key events: the shortcut files and the shortcut message carry these codes,
// so every key the program sees is turned into one. Numeric-pad keys are told apart by the keypad modifier;
// shifted symbols give the code of their key ('!' is the key "1", '_' the key "-").

#include <Qt>

#include <cstdint>

class QKeyEvent;

// 0 for a key without a code.
int32_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
int32_t VirtualKeyFromEvent(const QKeyEvent& event);
