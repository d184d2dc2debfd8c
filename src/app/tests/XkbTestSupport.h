#pragma once
// Sets the Caps Lock state of the X server the tests run on (the keyboard extension's locked modifier), as
// pressing the key would.

namespace apptest {

// False when there is no X server or no keyboard extension.
bool SetCapsLock(bool on);

}  // namespace apptest
