#pragma once
// Docking: the records of docked items, the interface of the place they dock to, and the floating
// window that holds a tab torn off a tab page. Moving the floating window with the cursor over its
// page's tab strip docks the tab back at that place; closing it docks the tab back at the end.

#include "ui/controls/ResizeWindow.h"
#include "ui/controls/TitleBar.h"

#include <QEvent>
#include <QPointer>

#include <memory>
#include <string>

class CDockFloatWindow;

// One docked item: its title, its page window, and the floating window's placement when torn off.
class CDockingChild {
public:
    virtual ~CDockingChild() = default;
    std::string title;
    QPointer<QWidget> page;
    QRect rect;  // screen coordinates
};

class CTab : public CDockingChild {
public:
    CTab(int tabKey, const std::string& tabTitle, QWidget* pageWindow, int tabIconId)
        : key(tabKey), iconId(tabIconId)
    {
        title = tabTitle;
        page = pageWindow;
    }
    int key;
    int iconId;     // a strip of 3 images (selected, normal, hovered); 0 for none
    int width = 0;  // pixels, measured when added
};

// The place a floating window docks back to.
class CDockingParent {
public:
    virtual ~CDockingParent() = default;
    // The screen rectangle where a floating tab docks again.
    virtual QRect GetDockRect() const = 0;
    // Takes the floating window's tab back at the end; false when the strip is full.
    virtual bool DockBack(CDockFloatWindow* window) = 0;
    // Takes it back at the tab under the point (the host's coordinates), else at the end.
    virtual bool DockAt(CDockFloatWindow* window, const QPoint& client) = 0;
    virtual QWidget* GetDockWindow() = 0;
};

// Posted to the host's window when a floating window is moved with the cursor over the dock area.
class CRedockEvent : public QEvent {
public:
    static QEvent::Type EventType();
    CRedockEvent(CDockFloatWindow* floating, const QPoint& hostClient);
    QPointer<CDockFloatWindow> window;
    QPoint client;  // the cursor in the host window's coordinates
};

// The caption settings every floating window of a page gets.
struct FloatCaption {
    int buttonFlags = CTitleBar::kFlagClose;
    int leftId = 0;
    int middleId = 0;
    int rightId = 0;
    CFontSpec font;
    int minimizeId = 0;
    int maximizeId = 0;
    int restoreId = 0;
    int closeId = 0;
};

// The caption bar of a floating window: dragging it moves the floating window.
class CDockFloatTitlebar : public CTitleBar {
public:
    explicit CDockFloatTitlebar(CDockFloatWindow* owner);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CDockFloatWindow* m_owner;
};

class CDockFloatWindow : public CResizeWnd {
public:
    CDockFloatWindow();
    ~CDockFloatWindow() override;

    // Takes the tab and its page window; shows itself at the tab's rectangle with its caption.
    bool Create(CDockingParent* host, std::unique_ptr<CTab> tab, const FloatCaption& caption, int iconCount,
                int barId);
    CTab* Tab() const { return m_tab.get(); }
    std::unique_ptr<CTab> TakeTab() { return std::move(m_tab); }
    CDockingParent* Host() const { return m_host; }
    CDockFloatTitlebar& CaptionBar() { return m_captionBar; }
    bool IsRedockRequested() const { return m_redockRequested; }
    // The host refused a re-dock: the window floats on.
    void CancelRedock();

    // Goes on moving with the pressed mouse button (after a tear-off): by the window system where it
    // can, else by following the mouse.
    void ContinueDrag(const QPoint& globalCursor);
    // Called by the caption bar while it drags this window.
    void NoteDrag(bool dragging, const QPoint& globalCursor);

protected:
    void OnCaptionCommand(int id, int code);
    void CheckDock();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CDockFloatTitlebar m_captionBar;
    CDockingParent* m_host = nullptr;
    std::unique_ptr<CTab> m_tab;
    bool m_redockRequested = false;
    bool m_closing = false;
    bool m_manualDrag = false;
    bool m_captionDrag = false;
    QPoint m_dragOffset;
    QPoint m_cursor;
};
