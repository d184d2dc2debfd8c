#pragma once
// Conversion of the part of a YV12 frame that a region needs.

#include "kovra/Kovra.h"

#include <opencv2/core.hpp>

namespace kovra {

// Buffers kept between frames so that a steady stream of equal-sized frames allocates nothing.
struct Yv12Workspace {
    cv::Mat yuv;  // the even-aligned block of the three planes, packed as a YV12 picture
    cv::Mat bgr;  // its conversion, when the block is larger than the crop
};

// True for a record OpenCV can read as YV12: pixels set, even positive width and height, and a
// buffer of width x height x 3/2 bytes that fits OpenCV's int sizes.
bool IsValidYv12Frame(const KovraFrame& frame);

// Writes into `out` the BGR picture of the frame's part inside `rect`, which must lie inside the
// frame. Only the even-aligned block around `rect` is converted: a 2x2 block of luma shares one
// chroma sample, so a block starting on even coordinates converts to exactly the pixels a
// conversion of the whole frame gives there. `out` keeps its buffer when it has the right size.
void ConvertYv12Frame(const KovraFrame& frame, const cv::Rect& rect, cv::Mat& out, Yv12Workspace& work);

}  // namespace kovra
