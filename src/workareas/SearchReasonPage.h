#pragma once
// The first wizard page in installations that must record why every search of stored video is made: the
// official document number, institution, department, searcher, event type and statute. Every forward press
// stores a new reason row, which becomes the current one that the later pages complete; the wizard moves on
// only once the row is stored (a search without its recorded reason is not allowed to start). The store runs
// on a worker: the page stays while it runs and moves on by itself when it succeeds. The three code tables
// can be extended from their lists' last item.

#include "ui/views/WizardPageBase.h"
#include "ui/windows/UiThreadRunner.h"
#include "workareas/SearchCommon.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

class CTBLIntelligentSearchReason;

class CSearchReasonPage : public CWizardPageBase {
    Q_OBJECT
public:
    static constexpr int kPageId = 72002;
    static constexpr int kListItemHeight = 20;
    static constexpr int kDocNumberLabelId = 77001;
    static constexpr int kDashId = 77002;
    static constexpr int kSuffixId = 77003;
    static constexpr int kInstitutionLabelId = 77004;
    static constexpr int kDepartmentLabelId = 77005;
    static constexpr int kSearcherLabelId = 77006;
    static constexpr int kEventTypeLabelId = 77007;
    static constexpr int kStatuteLabelId = 77008;
    static constexpr int kDocFirstId = 77009;
    static constexpr int kDocSecondId = 77010;
    static constexpr int kInstitutionListId = 77011;
    static constexpr int kDepartmentListId = 77012;
    static constexpr int kSearcherId = 77013;
    static constexpr int kEventTypeId = 77014;
    static constexpr int kStatuteListId = 77015;

    using NameAsker = intelsearch::NameAsker;

    CSearchReasonPage();
    ~CSearchReasonPage() override;

    std::string GetPageName() const override;
    void CustomButtonClicked(int index) override;
    void InitializePage() override;
    bool OnEnterPage(uintptr_t) override { return true; }
    bool OnLeavePage(uintptr_t* value) override;
    void BeforeValidate() override {}
    bool ValidateInput() override;
    void RepositionControls() override;
    void DrawPage(QPainter& painter) override;

    void SetNameAsker(NameAsker asker) { m_asker = std::move(asker); }
    // Fills the three lists from the code tables (read on a worker).
    void LoadLists();
    // Empties the form (reset of the intelligent search).
    void ResetForm();
    // The add-new item of a list was chosen: asks for the name; true when a new item was put before it.
    bool OnComboSelChange(QComboBox& combo, int titleText);

    bool IsSaving() const { return m_saving; }
    QLineEdit& DocFirst() { return m_docFirst; }
    QLineEdit& DocSecond() { return m_docSecond; }
    QLineEdit& Searcher() { return m_searcher; }
    QLineEdit& EventType() { return m_eventType; }
    QComboBox& Institutions() { return m_institutions; }
    QComboBox& Departments() { return m_departments; }
    QComboBox& Statutes() { return m_statutes; }

signals:
    // The lists were filled; a reason row was stored (its key) or refused (-1).
    void listsLoaded();
    void reasonSaved(int key);

protected:
    bool event(QEvent* event) override;

private:
    void FillList(QComboBox& combo, const std::vector<std::string>& names, int addNewText);
    void OnListChanged(QComboBox& combo, int titleText, bool (*add)(const std::string& name));
    void SaveSearchReason();

    QLabel m_docLabel;
    QLabel m_dash;
    QLabel m_suffix;
    QLabel m_institutionLabel;
    QLabel m_departmentLabel;
    QLabel m_searcherLabel;
    QLabel m_eventTypeLabel;
    QLabel m_statuteLabel;
    QLineEdit m_docFirst;
    QLineEdit m_docSecond;
    QComboBox m_institutions;
    QComboBox m_departments;
    QLineEdit m_eventType;
    QLineEdit m_searcher;
    QComboBox m_statutes;
    NameAsker m_asker;
    bool m_saving = false;
    bool m_saved = false;
    COffUiWork m_tasks;  // database writes beside the user-interface thread
};
