#pragma once
// Screenshots compared with committed pictures, at the device pixel ratio the process runs with (the
// tests run at 1, and at 2 with QT_SCALE_FACTOR=2). ZEM_UPDATE_GOLDENS=1 writes the pictures instead;
// ZEM_UI_SCREENSHOT_DIR keeps copies of what was drawn.

#include <QImage>
#include <QString>

#include <string>

class QWidget;

namespace uitest {

// Share of pixels that differ by more than a small amount in some channel (images of one size).
double DifferingShare(const QImage& a, const QImage& b);

// Grabs the window and compares it with "<goldenDir>/<name>_dpr<ratio>.png" (or writes that file).
void CompareWithGolden(QWidget& window, const std::string& name, const QString& goldenDir);

}  // namespace uitest
