#pragma once
// The settings dialog: the menu of pages on the left, the page host on the right and the apply/close strip
// at the bottom. Apply stores the shown page and leaves the dialog open; switching away from a changed page
// asks first. The dialog keeps no setting of its own: every page reloads on every enter.

#include "app/DlgBaseForZem.h"
#include "core/MessagePublisher.h"
#include "settings/SettingPages.h"
#include "ui/controls/TreeCtrlEx.h"

#include <QWidget>

#include <memory>
#include <string>

class COkClosePanel;

// The menu: a tree whose items carry page indexes; publishes "ITEM_SELECTED" (page index, item text) when
// the operator selects an item of another page.
class CSettingLeftBase : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    static constexpr int kTreeId = 22201;
    static constexpr uint32_t kBackground = 0x424242;

    CSettingLeftBase();
    ~CSettingLeftBase() override;

    bool Create(QWidget* parent, int controlId);
    // An empty group text inserts a group; otherwise under the first group of that text (top level when none).
    void AddMenuItem(const std::string& group, const std::string& item, int pageIndex);
    // Sets the current page index to that of the group item with the text; -1 (logged) when none.
    int SetSelectedItem(const std::string& text);
    // Selects the item of the page (the first one carrying it) without publishing, so that the highlighted
    // item, the current index and the shown page agree again after a refused switch.
    void SelectPage(int pageIndex);
    int GetCurrentPage() const { return m_currentPage; }
    CTreeCtrlEx& Tree() { return m_tree; }

protected:
    virtual void DrawHook(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged(TreeItem item);

    CTreeCtrlEx m_tree;
    int m_currentPage = -1;
    bool m_quiet = false;
};

class CSettingLeft : public CSettingLeftBase {
    Q_OBJECT
protected:
    void DrawHook(QPainter& /*painter*/) override {}
};

// The page host: the seven pages, one shown at a time.
class CSettingRight : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 7;

    CSettingRight();
    ~CSettingRight() override;

    bool Create(QWidget* parent, int controlId);
    // The page of the index; the page of index 0 for an index outside 1-6.
    CSettingPageBase* GetPage(int index);
    // False when the index is above 6 or the operator keeps the changed page.
    bool SetPage(int index);
    CSettingPageBase* CurrentPage() const { return m_current; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CSystemAccountSettingPage m_account;
    CSystemNetworkSettingPage m_network;
    CFunctionEventSettingPage m_event;
    CFunctionETCSettingPage m_functionEtc;
    CScreenAnalyticsSettingPage m_analytics;
    CScreenOSDSettingPage m_osd;
    CScreenETCSettingPage m_screenEtc;
    CSettingPageBase* m_current = nullptr;
};

class CDlgSettingBase : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kPanelId = 33559;
    static constexpr int kMenuId = 33560;
    static constexpr int kPagesId = 33561;

    explicit CDlgSettingBase(QWidget* parent = nullptr);
    ~CDlgSettingBase() override;

    bool OnInitDialog() override;
    bool InitPanels();
    // Applies the page shown (when it was changed) and leaves the dialog open.
    void OnApply();

    CSettingLeft& Menu() { return m_left; }
    CSettingRight& Pages() { return m_right; }
    COkClosePanel& Panel() { return *m_panel; }

    // Each sends UM_DIALOG_CLOSED once and ends the dialog.
    void OnOK() override;
    void OnCancel() override;
    // The bottom strip's first button applies; every other way of ending the dialog cancels it.
    void done(int result) override;

protected:
    static void MenuChanged(const PublishedMessage& message);
    // Enter applies the shown page; Escape closes the dialog.
    void keyPressEvent(QKeyEvent* event) override;

    CSettingLeft m_left;
    CSettingRight m_right;
    std::unique_ptr<COkClosePanel> m_panel;
    QRect m_menuRect, m_pagesRect, m_panelRect;
    bool m_ending = false;
};

class CDlgSetting : public CDlgSettingBase {
    Q_OBJECT
public:
    explicit CDlgSetting(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DrawContent(QPainter& /*painter*/) override {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    void LayoutChildren();
};
