#pragma once
// Pictures as GIF files. Qt reads GIF but cannot write it: the picture is brought down to a palette of at most
// 256 colours chosen for it, then giflib writes the file.

#include <QImage>

#include <string>

// Writes the picture as a GIF file of at most 256 colours. False, with the reason in error, when the file cannot
// be made or written in full (a missing folder, no right to write, a full disk).
bool WriteGifFile(const QImage& picture, const std::string& path, std::string& error);
