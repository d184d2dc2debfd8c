#include "display/qt/adapters/ImageFile.h"

#include <QImageReader>

bool LoadImageFile(const std::string& path, int frameIndex, QImage* image, std::string* error)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        if (error) {
            *error = reader.errorString().toStdString();
        }
        return false;
    }
    const int count = reader.imageCount();
    int index = std::max(frameIndex, 0);
    if (count <= 1) {
        index = 0;
    } else if (index >= count) {
        index = count - 1;
    }
    if (index > 0 && !reader.jumpToImage(index)) {
        // Formats that cannot seek are read frame by frame.
        for (int i = 0; i < index; ++i) {
            if (reader.read().isNull()) {
                break;
            }
        }
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (error) {
            *error = reader.errorString().toStdString();
        }
        return false;
    }
    *image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}
