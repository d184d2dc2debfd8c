#pragma once
// Saves what a panel looks like into ZEM_UI_SCREENSHOT_DIR (nothing when it is not set), named by the device
// pixel ratio it was drawn at.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

inline void SaveImageShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QString("/%1_dpr%2.png").arg(name).arg(image.devicePixelRatio()));
    }
}

inline void SavePanelShot(QWidget& widget, const QString& name)
{
    QCoreApplication::processEvents();
    SaveImageShot(widget.grab().toImage(), name);
}
