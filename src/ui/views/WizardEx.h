#pragma once
// The wizard frame: a child window that owns an ordered set of pages (CWizardPageBase, numbered from 1),
// shows one at a time, gives them a common bottom bar of up to five action buttons that the current page
// chooses and a label for additional information, and an optional step bar with one step button per
// page. Pages never call the wizard: they publish topics, to which the wizard subscribes. Colours of the
// frame are ARGB (0xAARRGGBB).

#include "ui/views/WizardPageBase.h"

#include <QRect>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CGButton;
class CIButton;
class CLabelEx;

class CWizardEx : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 72001;
    static constexpr int kFirstActionId = 10001;
    static constexpr int kActionButtons = 5;
    static constexpr int kLastCommandId = 10011;
    static constexpr int kFirstStepId = 10102;   // + page number

    CWizardEx();
    ~CWizardEx() override;

    // Takes the page (the wizard owns it from now on) and files it as page count + 1. Pages are added
    // before Create.
    void AddPage(const std::string& name, std::unique_ptr<CWizardPageBase> page);
    // Creates the window in the parent (the owner sizes it) with its buttons and label, adopts the pages
    // and shows page 1 without a leave check. False when a step button cannot be made (all pages are
    // destroyed then).
    bool Create(QWidget* parent);

    // Shows page n after the current page agreed to leave (unless skip); nothing for a number outside
    // 1..page count.
    void SetActivePage(int n, bool skipLeaveCheck);
    void ShowPreviousPage() { SetActivePage(GetCurrentPage() - 1, false); }
    void ShowNextPage() { SetActivePage(GetCurrentPage() + 1, false); }
    void ShowFirstPage() { SetActivePage(1, false); }
    int GetCurrentPage() const;
    int GetPageCount() const;
    CWizardPageBase* GetPage(int n) const;
    void SetAdditionalInfo(const std::string& text);
    bool IsFirstPageName(const std::string& name) const;
    void OnPageHostShown();
    void OnPageHostHidden();

    void SetBackgroundColor(uint32_t argb) { Store(m_backgroundColour, argb); }
    void SetBorderColor(uint32_t argb) { Store(m_borderColour, argb); }
    void SetBarSeparatorColor(uint32_t argb) { Store(m_barSeparatorColour, argb); }
    void SetDrawBarSeparator(bool draw) { Store(m_drawBarSeparator, draw); }
    void SetMargin(int margin) { Store(m_margin, margin); }
    void SetShowStepBar(bool show) { Store(m_showStepBar, show); }
    void SetButtonFont(const std::string& face, int size, bool bold);
    void Refresh();

    virtual void RecalcLayout();
    QRect GetButtonBarRect() const;
    QRect GetStepBarRect() const;
    QRect GetPageAreaRect() const;
    QRect GetStepButtonRect(int n) const;

    // The step button's descriptor of page n (owners fill it before Create); none for an unknown page.
    WizardButtonDescriptor* GetStepDescriptor(int n);
    CIButton* ActionButton(int index) const;
    CGButton* StepButton(int n) const;
    CLabelEx* Label() const { return m_label.get(); }
    CFontSpec MakeButtonFont() const;

    // The subscriber of every page: turns page topics into page changes and label texts.
    static void OnPageMessage(const PublishedMessage& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ActionRecord {
        WizardButtonDescriptor descriptor;
        std::unique_ptr<CIButton> button;
    };
    struct PageEntry {
        std::string name;
        WizardButtonDescriptor stepDescriptor;
        std::unique_ptr<CGButton> stepButton;
        std::unique_ptr<CWizardPageBase> page;
    };

    template <typename T>
    void Store(T& field, const T& value)
    {
        field = value;
        Refresh();
    }
    void ApplyPageButtons(CWizardPageBase& page);
    void OnCommand(int id);
    void DestroyPages();
    int ButtonBarHeight() const;
    int StepBarWidth() const;

    uint32_t m_backgroundColour = 0x00FFFFFF;
    uint32_t m_borderColour = 0xFFFFFFFF;
    uint32_t m_stepSeparatorColour = 0xFF000000;
    uint32_t m_barSeparatorColour = 0xFF000000;
    float m_borderWidth = 1.0f;
    bool m_showStepBar = false;
    bool m_drawStepSeparator = true;
    float m_stepSeparatorWidth = 1.0f;
    bool m_drawBarSeparator = false;
    float m_barSeparatorWidth = 1.0f;
    std::string m_buttonFontFace = "Tahoma";
    int m_buttonFontSize = 14;
    bool m_buttonFontBold = false;
    std::vector<ActionRecord> m_actionButtons;
    int m_currentPage = 1;
    int m_margin = 10;
    std::unique_ptr<CLabelEx> m_label;
    mutable std::recursive_mutex m_lock;   // pages re-enter from inside their enter and leave calls
    std::map<int, PageEntry> m_pages;
    bool m_created = false;
};
