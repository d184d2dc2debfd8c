#pragma once
// The level gauge overlay: a water-level gauge a user placed on a camera picture.

#include "core/Geometry.h"

class QPainter;

// Record: [0] enabled (the owner checks it), [1-4] gauge rectangle in reference pixels, [5, 6] skew
// angles along x and y in degrees, [7] level in percent, [8-11] thresholds in percent, [12, 13] values
// at the top and bottom of the scale in tenths of a metre, [14, 15] reference width and height.
// `reduced` draws the plain form: threshold bands as outlines, the level line and its markers only.
void PaintLevelGauge(QPainter& painter, const int* gauge, const RECT& target, bool highlight, bool reduced);
