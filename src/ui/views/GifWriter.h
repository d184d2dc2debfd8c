#pragma once
// Pictures as GIF files. Qt reads GIF but cannot write it: the picture is brought down to a palette of at most
// 256 colours chosen for it, then giflib writes the file.

#include <QImage>

#include <string>

class QIODevice;

// Writes the picture as a GIF file of at most 256 colours to the device. False, with the reason in error, when the
// device does not take the whole file (its own error string says why) or the picture cannot be a GIF file.
bool WriteGifFile(const QImage& picture, QIODevice& device, std::string& error);
