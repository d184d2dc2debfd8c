#pragma once
// Watching another window's events, and the pop-up text window.
//
// Any number of watchers may watch one window. One shared event filter sits on each watched window and
// hands every event to the window's newest watcher; a watcher's WindowProc passes it on to the next
// (older) watcher, and the last one's to the window itself. A watcher consumes an event by returning true
// instead of passing it on. When a watched window is destroyed, its watchers are detached first.
//
// CPopupText is a borderless tip that shows one line of text near the mouse: shown 200 ms after it is
// asked for, never taking the focus or the activation, hidden as soon as the mouse is over neither it nor
// its owner, or when it is clicked. The process shares one (CPopupText::Shared).

#include <QBasicTimer>
#include <QFont>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <map>
#include <string>

class CSubclassWnd : public QObject {
    Q_OBJECT
public:
    CSubclassWnd();
    ~CSubclassWnd() override;  // detaches

    // Attaches to the window (in front of its chain), or detaches with nullptr. Always true.
    bool HookWindow(QObject* window);
    QObject* GetWindow() const { return m_window; }
    bool IsHooked() const { return m_window != nullptr; }
    CSubclassWnd* GetNext() const { return m_next; }

    // Sees the event before the older watchers and the window; true consumes it. The default passes it on.
    virtual bool WindowProc(QEvent* event);

private:
    friend class CSubclassWndMap;
    QObject* m_window = nullptr;
    CSubclassWnd* m_next = nullptr;
};

// For each watched window, the first (newest) watcher of its chain. Used on the user-interface thread only.
class CSubclassWndMap : public QObject {
    Q_OBJECT
public:
    static CSubclassWndMap& GetInstance();

    CSubclassWnd* Lookup(QObject* window) const;
    // Puts the watcher in front of the window's chain.
    void Add(QObject* window, CSubclassWnd* watcher);
    // Unlinks the watcher; the last one of a window takes the shared filter off it.
    void Remove(CSubclassWnd* watcher);
    // Detaches every watcher of the window.
    void RemoveAll(QObject* window);
    // Makes the watcher the first of the window's chain (nullptr forgets the window).
    void Set(QObject* window, CSubclassWnd* watcher);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSubclassWndMap() = default;
    void OnWindowDestroyed(QObject* window);

    std::map<QObject*, CSubclassWnd*> m_first;
};

class CPopupText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 200;
    static constexpr int kWatchIntervalMs = 200;
    // Bit 0 of the justification: keep the right edge when the text changes the size.
    static constexpr int kKeepRightEdge = 1;

    CPopupText();
    ~CPopupText() override;
    // The process's pop-up text, made on first use.
    static CPopupText& Shared();

    // Places the (empty) window at the point for the owner; clears the justification.
    bool Create(const QPoint& point, QWidget* owner);
    QWidget* GetOwner() const { return m_owner; }
    // Sets the text and resizes the window to it plus the margins, keeping its top and its left edge (its
    // right edge with kKeepRightEdge).
    void SetText(const std::string& text);
    std::string GetText() const { return m_text.toStdString(); }
    void SetJustify(int justify) { m_justify = justify; }
    // Shows it at once, without activation.
    void Show();
    // Stops both timers and hides it.
    void Hide();
    // Shows it after the delay (unless hidden before), then watches the mouse.
    void ShowDelayed();
    void StopTimers();
    // Set when the watch hid it because the mouse left.
    bool IsCancelled() const { return m_cancelled; }
    QSize Margins() const { return m_margins; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Watch();

    QSize m_margins{4, 4};
    QString m_text;
    int m_justify = 0;
    QBasicTimer m_showTimer;
    QBasicTimer m_watchTimer;
    bool m_cancelled = false;
    QPointer<QWidget> m_owner;
};
