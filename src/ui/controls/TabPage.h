#pragma once
// Tab pages: a strip of skinned tabs along the top of a child window, each tab standing for a page
// window of the owner; the selected tab's page fills the area below the strip. The selected tab carries
// a close button; tabs can be torn off into floating windows and dropped back onto the strip.
//
// The page reports to its owner through signals delivered later (queued), as posted messages would be:
// tabSelected (a click on another tab, a selection, a tear-off, a give-back), tabRemoved (the close
// button), tabFloated and tabDocked. Tabs travel by key, never as pointers to records that may be gone.

#include "ui/controls/DockFloatWindow.h"
#include "ui/controls/FontSpec.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/MoveWindow.h"

#include <QString>

#include <memory>
#include <set>
#include <string>
#include <vector>

class CBaseTabPage : public CMoveWindow, public CDockingParent {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 1000;
    static constexpr int kCloseCommand = 1000;
    static constexpr int kNoTab = -1;

    explicit CBaseTabPage(QWidget* parent = nullptr);
    ~CBaseTabPage() override;

    // Appends a tab and selects it without notification; -1 when the strip is full.
    int AddTab(int key, const std::string& title, QWidget* page, int iconId = 0);
    bool AddTabAt(int key, const std::string& title, QWidget* page, int iconId, const QPoint& client);
    bool InsertTab(int key, const std::string& title, QWidget* page, int iconId, int index);
    // Moves the tab at `from` to `to` and selects it with notification.
    void MoveTab(int from, int to);
    bool SelectTab(int key, bool notify);
    // Removes the tab; the tab before it (or the first) is selected, none when it was the only one.
    bool RemoveTab(int key, bool notify);
    // Tears the tab off into a floating window.
    CDockFloatWindow* FloatTab(int key);

    CTab* FindTab(int key, int* index = nullptr) const;
    CTab* GetTab(int index) const;
    int IndexOf(const CTab* tab) const;
    CTab* HitTest(const QPoint& client, int* index = nullptr) const;
    int GetCount() const { return static_cast<int>(m_tabs.size()); }
    int GetSelectedIndex() const { return m_selected; }
    int GetSelectedKey() const;
    void ShowPage(CTab* previous, CTab* current);
    int MeasureTab(const CTab& tab) const;
    int GetTabLeft(int index) const;

    bool IsNoFloat(int key) const { return m_noFloat.count(key) != 0; }
    bool IsNoClose(int key) const { return m_noClose.count(key) != 0; }
    void AddNoFloatKey(int key) { m_noFloat.insert(key); }
    void AddNoCloseKey(int key) { m_noClose.insert(key); }

    // Look and behaviour (before tabs are added).
    CFontSpec& SelectedFont() { return m_selectedFont; }
    CFontSpec& NormalFont() { return m_normalFont; }
    void SetTabBitmaps(int bodyId, int separatorId);
    void SetTearOff(bool enabled) { m_tearOff = enabled; }
    void SetFixedTextWidth(int width) { m_fixedTextWidth = width; }
    FloatCaption& FloatingCaption() { return m_floatCaption; }
    // The close button's state strip (3 states); 0 removes the close button.
    void SetCloseButton(int bitmapId);
    CIButton* CloseButton() const { return m_close.get(); }
    int StripHeight() const;
    const std::vector<std::unique_ptr<CDockFloatWindow>>& FloatingWindows() const { return m_floating; }

    // Docking.
    bool DockBack(CDockFloatWindow* window) override;
    bool DockAt(CDockFloatWindow* window, const QPoint& client) override;
    QWidget* GetDockWindow() override { return this; }

    virtual void PlaceCloseButton(const QRect& tab);
    virtual QRect GetTabRect(int index) const = 0;
    virtual QRect GetPageRect() const = 0;

signals:
    void tabSelected(int key, int previousKey);
    void tabRemoved(int key, const QString& title);
    void tabFloated(int key);
    void tabDocked(int key, int previousKey);

protected:
    // Takes the tab back from the floating window at the end, or at the tab under a point.
    bool TakeBack(CDockFloatWindow* window, const QPoint* client);
    // A floating window was dropped on the strip: dock it there and go on dragging the tab.
    virtual void OnRedock(CDockFloatWindow* window, const QPoint& client);
    virtual void BeginTabDrag(int index) { (void)index; }
    void PostSelected(int key, int previousKey);
    // Where the tab's title is drawn (and the close button placed on the selected tab).
    QRect TextRectOf(int index) const;
    // Places the close button on the selected tab and repaints the strip.
    void RefreshStrip();
    int KeyAt(int index) const;
    std::unique_ptr<CTab> DetachTab(int index);
    void OnCloseCommand(int id, int code);
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    std::vector<std::unique_ptr<CTab>> m_tabs;
    CFontSpec m_selectedFont;
    CFontSpec m_normalFont;
    int m_bodyId = 0;
    int m_separatorId = 0;
    int m_selected = kNoTab;
    std::unique_ptr<CIButton> m_close;
    bool m_tearOff = true;
    FloatCaption m_floatCaption;
    std::set<int> m_noFloat;
    std::set<int> m_noClose;
    int m_hover = kNoTab;
    QPointer<CDockFloatWindow> m_dragged;
    std::vector<std::unique_ptr<CDockFloatWindow>> m_floating;
    int m_fixedTextWidth = 0;
};

// Paints the strip from its skin images.
class CTabPageEx : public CBaseTabPage {
    Q_OBJECT
public:
    explicit CTabPageEx(QWidget* parent = nullptr);
    // The strip's ends, special separators and background.
    void SetStripBitmaps(int firstLeftId, int leftOfSelectedId, int rightOfSelectedId, int backgroundId,
                         int lastRightId);

protected:
    void paintEvent(QPaintEvent* event) override;

    int m_firstLeftId = 0;
    int m_leftOfSelectedId = 0;
    int m_rightOfSelectedId = 0;
    int m_backgroundId = 0;
    int m_lastRightId = 0;
};

// The strip along the top: geometry, clicks, the keyboard and tearing tabs off.
class CTopTabPage : public CTabPageEx {
    Q_OBJECT
public:
    explicit CTopTabPage(QWidget* parent = nullptr);

    QRect GetTabRect(int index) const override;
    QRect GetPageRect() const override;
    QRect GetDockRect() const override;
    void SetStripShown(bool shown) { m_stripShown = shown; }
    int DragIndex() const { return m_dragIndex; }

protected:
    void BeginTabDrag(int index) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QPoint m_dragPoint;
    int m_dragIndex = kNoTab;
    bool m_stripShown = true;
};
