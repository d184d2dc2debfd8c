#pragma once
// The keyboard's Caps Lock state, which Qt does not report: on X11 the "Caps Lock" indicator of the X
// keyboard extension (else its locked modifiers). Nothing where it cannot be read (another platform, no
// X server, no keyboard extension).

#include <optional>

std::optional<bool> ReadCapsLockState();
