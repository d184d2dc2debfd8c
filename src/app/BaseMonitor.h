#pragma once
// The common base of the client's two operator windows, the event monitor (kind 0) and the detail monitor
// (kind 1): a borderless, resizable top-level window with the 3-pixel skin frame and the client's caption
// bar (minimize, maximize, restore, close), at least 1280 x 768 (or the saved size when that is smaller).
//
// Where it stands is kept in the local settings' monitor rectangles (MonitorRectInfo.xml), in the screens' own
// (device) pixels, so that a place saved at one device pixel ratio is the same place at another: the normal
// rectangle and whether it is maximised, taken on every move or resize (minimising takes nothing) and written
// beside the user-interface thread, once for the moves made while a write waits. A saved rectangle that lies off
// every current screen opens centred on the nearest screen.
//
// While one of the client's dialogs is open (hub UM_DIALOG_OPENED 1026 ... UM_DIALOG_CLOSED 1027) the window
// takes no input: the input meant for its own widgets is dropped. (It is not disabled: a disabled window
// disables the dialogs opened over it too, as they are its children.) Enter and Escape do nothing; Alt+F4 and the caption's close button ask the operator
// (language text 446) and on Yes send UM_EXIT_REQUEST (1036) to the hub; a close asked by the window system
// sends 1036 without asking. The window never closes itself: the monitor controller ends the program.
//
// A monitor implements LayoutChildren (caption bar, tool bar, client area) and is shown with Create.

#include "ui/controls/ResizeWindow.h"
#include "ui/controls/TitleBar.h"

#include <QRect>

class CBaseMonitor : public CResizeDlg {
    Q_OBJECT
public:
    static constexpr int kEventMonitor = 0;
    static constexpr int kDetailMonitor = 1;
    static constexpr int kTitleBarId = 10001;
    static constexpr int kMinimumWidth = 1280;
    static constexpr int kMinimumHeight = 768;
    static constexpr int kExitQuestionText = 446;

    explicit CBaseMonitor(int kind);
    ~CBaseMonitor() override;

    // Places the window at its kind's saved rectangle (moved onto a screen when it lies off all of them),
    // shows it, and maximises it when it was saved maximised. False when the caption bar cannot be made.
    bool Create();
    // Runs once, when the window is first shown: the minimum size, the caption bar, the hub registrations.
    bool OnInitDialog() override;

    int GetKind() const { return m_kind; }
    // The rectangle of the window the last time it was neither minimised nor maximised.
    QRect GetNormalPosition() const { return m_normalPosition; }
    bool IsInModalState() const { return m_modalState != 0; }
    CTitleBar& TitleBar() { return m_titleBar; }
    // Whether the monitor is the program's active window.
    static bool IsActiveMonitor(const CBaseMonitor* monitor);

    // Returns once the placements taken so far are in the file (the program's end, before it saves its settings).
    static void FlushPlacementSaves();
    // Writes of the file made so far.
    static uint64_t GetPlacementSaveCount();

    // Where a saved rectangle opens: as it is when it meets one of the screens, else centred on the screen
    // nearest to it (no larger than that screen).
    static QRect FitOntoScreens(const QRect& saved, const std::vector<QRect>& screens);

protected:
    // Places the caption bar, the tool bar and the client area in the current client rectangle.
    virtual void LayoutChildren() = 0;
    // Places the caption bar along the top inside the frame and the tool bar below it; the rest of the inside,
    // where the client area goes.
    QRect PlaceBars(QWidget& toolBar, int toolBarHeight);
    // Alt+F4 and the caption's close button: asks, and on Yes asks the controller to end the program.
    virtual void OnExitAsked();
    // Records the normal rectangle and the maximised state in the settings and writes them.
    void OnWindowPosChanged();

    bool event(QEvent* event) override;
    // While a dialog is open: drops the input meant for the monitor's own widgets.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    CTitleBar m_titleBar;

private:
    int m_kind;
    QRect m_normalPosition;
    int m_modalState = 0;
    bool m_initialised = false;
    bool m_titleBarMade = false;
};
