#pragma once
// The wizard page on which the operator defines a search. It frames the metadata search settings panel, which
// it reaches through ISearchSettingSource so that the panel can be joined without this page knowing its
// classes. Leaving forward checks that the analytics databases can be searched, hands the panel's request to
// the result page and records the searched range and cameras in the current search-reason row (on a worker:
// the operator never waits for that write, whose result does not matter to the search).

#include "ui/views/WizardPageBase.h"
#include "ui/windows/UiThreadRunner.h"
#include "workareas/SearchCommon.h"

#include <functional>
#include <memory>

struct META_SEARCH_PARM;

// What the page needs of the settings panel.
class ISearchSettingSource {
public:
    virtual ~ISearchSettingSource() = default;
    // The panel's window, made a child of the page (control id 50101) and sized by it.
    virtual QWidget* Widget() = 0;
    // The request of the panel's page on show, which that page owns and keeps valid until the next call; none
    // when the page refused its input (it has told the operator why).
    virtual const META_SEARCH_PARM* GetSearchParm() = 0;
};

class CSearchSettingsPage : public CWizardPageBase {
    Q_OBJECT
public:
    static constexpr int kPageId = 72003;
    static constexpr int kPanelId = 50101;

    // The panel (none: an empty page that refuses to go on); whether the analytics databases can be searched
    // (none: the program's storage has its day index).
    explicit CSearchSettingsPage(std::unique_ptr<ISearchSettingSource> panel = nullptr,
                                 std::function<bool()> storageReady = nullptr);
    ~CSearchSettingsPage() override;

    std::string GetPageName() const override;
    void CustomButtonClicked(int index) override;
    void InitializePage() override;
    void InitializeButtons() override;
    bool OnEnterPage(uintptr_t value) override;
    bool OnLeavePage(uintptr_t* value) override;
    void BeforeValidate() override {}
    bool ValidateInput() override { return true; }
    void RepositionControls() override;

    // The camera list text of a request: "%d," for every device, in order.
    static std::string MakeCameraList(const META_SEARCH_PARM& request);
    // Writes the request's range and cameras into the current search-reason row and saves it (worker).
    void SaveSearchScope(const META_SEARCH_PARM& request);
    bool IsForward() const { return m_forward; }
    ISearchSettingSource* Panel() const { return m_panel.get(); }

private:
    std::unique_ptr<ISearchSettingSource> m_panel;
    std::function<bool()> m_storageReady;
    bool m_forward = true;
    COffUiWork m_tasks;  // database writes beside the user-interface thread
};
