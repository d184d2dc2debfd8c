#pragma once
// How plainly a spin box's arrows stand out on their buttons as drawn: for the up and the down button, the
// grey-level difference between the lightest and the darkest pixel around the button's middle (its edges,
// where the frame and the separator line run, left out); the smaller of the two. A date-time field whose
// arrows are drawn in a dark owner's light text colour on its light buttons scores low.

#include "ui/controls/DrawHelpers.h"

#include <QAbstractSpinBox>
#include <QImage>
#include <QStyle>

#include <algorithm>

namespace uitest {

inline int SpinArrowContrast(QAbstractSpinBox& box)
{
    const QImage shot = box.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    int weakest = 255;
    for (const QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect rect = SpinBoxPartRect(box, button);
        const QRect middle = rect.adjusted(rect.width() / 4, 1, -rect.width() / 4, -1);
        const QRect pixels(QPoint(int(middle.left() * ratio), int(middle.top() * ratio)),
                           QPoint(int((middle.right() + 1) * ratio) - 1, int((middle.bottom() + 1) * ratio) - 1));
        int lightest = 0;
        int darkest = 255;
        for (int y = std::max(0, pixels.top()); y <= std::min(shot.height() - 1, pixels.bottom()); ++y) {
            for (int x = std::max(0, pixels.left()); x <= std::min(shot.width() - 1, pixels.right()); ++x) {
                const int grey = qGray(shot.pixel(x, y));
                lightest = std::max(lightest, grey);
                darkest = std::min(darkest, grey);
            }
        }
        weakest = std::min(weakest, lightest - darkest);
    }
    return weakest;
}

}  // namespace uitest
