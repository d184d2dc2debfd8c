#pragma once
// What the tests ask of the X server they run on directly: the Caps Lock state of its keyboard extension (set as
// pressing the key would), and the stacking order of its top-level windows.

#include <cstdint>
#include <vector>

namespace apptest {

// False when there is no X server or no keyboard extension.
bool SetCapsLock(bool on);

// The children of the root window in the server's stacking order, the lowest first (empty without an X server).
std::vector<uint64_t> StackingOrder();

}  // namespace apptest
