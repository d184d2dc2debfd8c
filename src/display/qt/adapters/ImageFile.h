#pragma once
// Reading picture files (PNG, JPEG, BMP, GIF ...) for the display adapters and image views.

#include <QImage>

#include <string>

// Frame `frameIndex` of the file (the last frame when the file has fewer) as 32-bit premultiplied
// ARGB. False, with the reason in `error`, when the file cannot be read as a picture.
bool LoadImageFile(const std::string& path, int frameIndex, QImage* image, std::string* error);
