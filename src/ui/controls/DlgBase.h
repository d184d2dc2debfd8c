#pragma once
// The base of the program's dialogs: a borderless window with a 3-pixel coloured frame around a dark
// background, a skinned title bar made from a TITLEBAR_INFO description, four font descriptions and the
// skin painting operations derived dialogs call from DrawContent. Alt+F4, the window system's close and
// the title bar's close button cancel the dialog. A resizable dialog offers a 10-pixel sizing band.

#include "ui/controls/ContentScroller.h"
#include "ui/controls/FontSpec.h"
#include "ui/controls/ResizeWindow.h"
#include "ui/controls/TitleBar.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class CDlgBase : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSizingBand = 10;

    explicit CDlgBase(QWidget* parent = nullptr);
    ~CDlgBase() override;

    // Before the dialog is first shown.
    void SetResizable(bool resizable) { m_resizable = resizable; }
    bool IsResizable() const { return m_resizable; }
    TITLEBAR_INFO& TitleBarInfo() { return m_titleBarInfo; }
    CTitleBar& TitleBar() { return m_titleBar; }
    void SetMinTrackSize(const QSize& size) { m_minTrackSize = size; }
    QSize MinTrackSize() const { return m_minTrackSize; }
    void SetColours(ColorRef background, ColorRef frame)
    {
        m_backgroundColour = background;
        m_frameColour = frame;
    }
    ColorRef BackgroundColour() const { return m_backgroundColour; }
    ColorRef FrameColour() const { return m_frameColour; }

    CFontSpec& CaptionFont() { return m_captionFont; }
    CFontSpec& ButtonFont() { return m_buttonFont; }
    CFontSpec& LabelFont() { return m_labelFont; }
    CFontSpec& TextFont() { return m_textFont; }

    // Runs once, when the dialog is first shown: creates the title bar. False when it cannot be made
    // (the dialog still works, without a caption bar).
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // Paints the dialog's content over the frame and background; empty in the base.
    virtual void DrawContent(QPainter& painter);
    // The skin operations (texts padded with two blanks on each side). Each leaves the rectangle as it
    // changed it, for the caller.
    virtual void DrawTitledPanel(QPainter& painter, QRect& rect, const std::string& title, ColorRef fill);
    virtual void DrawGroupLabel(QPainter& painter, QRect& rect, const std::string& label);
    virtual void DrawBand(QPainter& painter, QRect& rect, const std::string& text, ColorRef fill);
    virtual void DrawBandText(QPainter& painter, QRect& rect, const std::string& text);
    virtual void DrawBitmap(QPainter& painter, const QRect& rect, int resourceId);
    // The whole rectangle of the screen nearest to the dialog.
    virtual QRect GetMonitorRect() const;
    // What the dialog is centred on: its owner's window; without an owner the window in front; without either the
    // monitor. (One X screen may span both monitor windows: its centre lies between them.)
    QRect GetPlacementRect() const;
    // The rectangle moved as little as needed to lie on the screen that holds its centre (its top left kept on the
    // screen when it is larger).
    QRect KeptOnScreen(const QRect& rect) const;
    // A rectangle of the minimum tracking size centred on the owner's window (GetPlacementRect), on the screen.
    virtual QRect GetInitialRect() const;
    // The top of the area inside the frame, as high as the title bar.
    virtual QRect GetTitleBarRect() const;
    // How far the dialog's content is scrolled up (a dialog larger than its screen, see FitToScreen).
    int ScrollOffset() const;
    CContentScroller* Scroller() { return m_scroller.get(); }

    // The sizing code of a point (screen coordinates): only a resizable dialog that is not maximized
    // answers codes; every other point gives HTNOWHERE.
    int HitTest(const QPoint& screenPoint) const;

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    // Alt+F4, the window system's close and the title bar's close button.
    virtual void OnCloseRequest();
    // Commands of the title bar: the close button (11104, 2) and extra buttons.
    virtual void OnCommand(int id, int code);

    // A dialog taller than the work area of its screen (a screen of few logical pixels, at device pixel ratio 2) is
    // made as high as that area, placed on it, and the children its layout places beyond the bottom are reached by
    // scrolling.
    void FitToScreen();
    // The scroll bar follows the dialog's layout (queued, after the derived layout of the same change).
    void ApplyScroller();

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    bool m_resizable = false;
    CTitleBar m_titleBar;
    ColorRef m_backgroundColour = 0x2F2F2F;
    ColorRef m_frameColour = 0xB58515;
    ColorRef m_accentColour = 0xB58515;
    CFontSpec m_captionFont;
    CFontSpec m_buttonFont;
    CFontSpec m_labelFont;
    CFontSpec m_textFont;
    TITLEBAR_INFO m_titleBarInfo;
    QSize m_minTrackSize{640, 480};
    int m_frameWidth = 3;

private:
    std::unique_ptr<CSystemSizer> m_sizer;
    std::unique_ptr<CContentScroller> m_scroller;
    bool m_initialised = false;
    // The window in front when a dialog without an owner was made: where it is centred.
    QPointer<QWidget> m_frontWindow;
    bool m_titleBarMade = false;
};
