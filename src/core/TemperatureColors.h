#pragma once
// False-colour rendering of a thermal picture.

#include <cstdint>

// Writes columns x rows pixels of 4 bytes (blue, green, red, 255) into `pixels`, one per temperature, the colour
// being entry f of a 256-entry palette from dark blue through green, yellow and red to pale pink, where
// f = (t - minimum) * 255 / (maximum - minimum) (the scale in single precision), truncated and kept to 0..255.
// Returns 0 and writes nothing when maximum - minimum is not above 0 (or the buffers or sizes are missing).
int MapTemperatureColors(const float* temperatures, float maximum, float minimum, int columns, int rows,
                         uint8_t* pixels);
