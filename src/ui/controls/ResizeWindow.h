#pragma once
// Borderless top-level windows that the user resizes by their edges.
//
// The sizing band: the outer band of a window answers the sizing codes below (corners are band by band
// squares, edges lie between them; left and top edges belong to a rectangle, right and bottom do not).
// CSystemSizer lets the window system resize a frameless window from its band (or resizes it by hand
// where the platform has no system resize), showing the sizing cursors. CResizeDlg is a dialog with a
// 10-pixel band and a minimum size; CResizeWnd resizes itself with the tracking frame from a 3-pixel band.

#include "ui/controls/MoveWindow.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

// Sizing codes of a point in a window's band.
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;

// The sizing code of a point (screen or window coordinates, like the rectangle) in the rectangle's band,
// tested top-left, top, top-right, right, bottom-right, bottom, bottom-left, left; HTNOWHERE outside
// the window or inside the band's inner rectangle.
int HitTestSizingBand(const QRect& window, const QPoint& point, int band);
Qt::Edges EdgesOfSizingCode(int code);
Qt::CursorShape CursorOfSizingCode(int code);
// The rectangle with the code's edges moved to the point.
QRect ResizedRect(const QRect& rect, int code, const QPoint& point);

// Resizes a frameless top-level window from its band. Watches the window and the children named with
// Watch (a caption bar lying in the band).
class CSystemSizer : public QObject {
public:
    // enabled: whether sizing is offered now (a maximized window offers none).
    CSystemSizer(QWidget* window, int band, std::function<bool()> enabled);
    void Watch(QWidget* child);
    int Band() const { return m_band; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    int m_band;
    std::function<bool()> m_enabled;
    int m_manualCode = HTNOWHERE;  // sizing by hand (no system resize): the code being dragged
};

class CResizeDlg : public QDialog {
public:
    explicit CResizeDlg(QWidget* parent = nullptr);

    int minimumWidth = 1024;
    int minimumHeight = 768;

    // Lowers a minimum above the dialog's own size to that size, then applies it.
    virtual bool OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CSystemSizer m_sizer;
    bool m_initialised = false;
};

// A window resized with the tracking frame from a 3-pixel band (zones 2 to 9), never below its minimum.
class CResizeWnd : public CMoveWindow {
public:
    // Sizing zones.
    static constexpr int kZoneNone = 0;
    static constexpr int kZoneLeft = 2;
    static constexpr int kZoneTopLeft = 3;
    static constexpr int kZoneTop = 4;
    static constexpr int kZoneTopRight = 5;
    static constexpr int kZoneRight = 6;
    static constexpr int kZoneBottomRight = 7;
    static constexpr int kZoneBottom = 8;
    static constexpr int kZoneBottomLeft = 9;

    explicit CResizeWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    int border = 3;
    int minimumWidth = 100;
    int minimumHeight = 40;
    int Zone() const { return m_zone; }
    static int ZoneOfSizingCode(int code);

protected:
    bool CanTrack(const QPoint& client, const QPoint& screen) override;
    bool OnTrackStart(const QPoint& client, const QPoint& screen) override;
    void OnTrackMove(const QPoint& client, const QPoint& screen) override;
    void OnTrackEnd(const QPoint& client, const QPoint& screen) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    int m_zone = kZoneNone;
};
