#pragma once
// The base of the monitor windows' tool bars (the event monitor's and the detail monitor's): a bar painted
// from three skin images, the middle piece stretched over the whole width at its own height, the left end at
// the left and the right end at the right, with a caption font for the derived bar's texts. The derived bar
// places its controls in OnLayoutBar (called on every resize, before the default handling) and paints its
// contents over the background in OnDrawBar.
//
// It lives with the application shell, the lowest folder both monitors reach.

#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"

#include <QWidget>

class CToolBarBase : public QWidget {
    Q_OBJECT
public:
    CToolBarBase();
    ~CToolBarBase() override;

    // Makes the bar a visible child of the parent under the control id (the owner moves it into place), with
    // the caption font (the settings' face, height 11, normal, 0x999999) and the three background images.
    bool Create(QWidget* parent, int controlId, int leftBitmap, int rightBitmap, int middleBitmap);
    // The middle image's height; 0 when it does not load. The owning monitor sizes the bar to it.
    int GetHeight() const;
    CFontSpec& CaptionFont() { return m_captionFont; }

protected:
    virtual void OnLayoutBar(int width, int height) = 0;
    virtual void OnDrawBar(QPainter& painter) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    CFontSpec m_captionFont;
    int m_leftBitmap = 0;
    int m_rightBitmap = 0;
    int m_middleBitmap = 0;

private:
    ui_util::CBitmapDC m_left;
    ui_util::CBitmapDC m_right;
    ui_util::CBitmapDC m_middle;
};
