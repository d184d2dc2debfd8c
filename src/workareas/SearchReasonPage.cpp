#include "workareas/SearchReasonPage.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/windows/WMManager.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int kReasonTitleText = 243;
constexpr int kReasonDescriptionText = 242;
constexpr int kReasonNextText = 123;
constexpr int kReasonNotStoredText = 311;
constexpr int kReasonAddNewText = 196;
constexpr int kReasonAddStatuteText = 313;
constexpr int kReasonInstitutionText = 307;
constexpr int kReasonDepartmentText = 308;
constexpr int kReasonSearcherText = 309;
constexpr int kReasonStatuteText = 310;
constexpr int kReasonEventTypeText = 244;
constexpr int kReasonDocNumberText = 247;
constexpr uint32_t kReasonResetMessage = 1251;

struct ReasonLists {
    std::vector<std::string> institutions;
    std::vector<std::string> departments;
    std::vector<std::string> statutes;
};

CGlobalIntelligentSearchInfo& SearchInfo()
{
    return CGlobalDBInfo::GetInstance().GetIntelligentSearchInfo();
}

bool AddInstitutionName(const std::string& name)
{
    return SearchInfo().AddAffiliatedInstitution(name);
}

bool AddDepartmentName(const std::string& name)
{
    return SearchInfo().AddDepartment(name);
}

bool AddStatuteName(const std::string& name)
{
    return SearchInfo().AddStatute(name);
}

}  // namespace

CSearchReasonPage::CSearchReasonPage() : m_asker(&intelsearch::AskNameWithDialog) {}

CSearchReasonPage::~CSearchReasonPage()
{
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->Unregister(this);
    }
}

std::string CSearchReasonPage::GetPageName() const
{
    return intelsearch::Text(kReasonTitleText);
}

void CSearchReasonPage::InitializePage()
{
    intelsearch::StyleSearchPage(*this, kReasonTitleText, kReasonDescriptionText, true);
    const QRect none;
    CreateStaticText(m_docLabel, kDocNumberLabelId, intelsearch::Text(kReasonDocNumberText), 3, none);
    CreateStaticText(m_dash, kDashId, "-", 2, none);
    CreateStaticText(m_suffix, kSuffixId, "\xED\x98\xB8", 1, none);
    CreateStaticText(m_institutionLabel, kInstitutionLabelId, intelsearch::Text(kReasonInstitutionText), 3, none);
    CreateStaticText(m_departmentLabel, kDepartmentLabelId, intelsearch::Text(kReasonDepartmentText), 3, none);
    CreateStaticText(m_searcherLabel, kSearcherLabelId, intelsearch::Text(kReasonSearcherText), 3, none);
    CreateStaticText(m_eventTypeLabel, kEventTypeLabelId, intelsearch::Text(kReasonEventTypeText), 3, none);
    CreateStaticText(m_statuteLabel, kStatuteLabelId, intelsearch::Text(kReasonStatuteText), 3, none);
    CreateEditControl(m_docFirst, kDocFirstId, none, 1, false);
    CreateEditControl(m_docSecond, kDocSecondId, none, 1, true);
    CreateComboBox(m_institutions, kInstitutionListId, none, {intelsearch::Text(kReasonAddNewText)}, 0);
    CreateComboBox(m_departments, kDepartmentListId, none, {intelsearch::Text(kReasonAddNewText)}, 0);
    CreateEditControl(m_searcher, kSearcherId, none, 1, false);
    CreateEditControl(m_eventType, kEventTypeId, none, 1, false);
    CreateComboBox(m_statutes, kStatuteListId, none, {intelsearch::Text(kReasonAddStatuteText)}, 0);
    for (QComboBox* combo : {&m_institutions, &m_departments, &m_statutes}) {
        combo->setMaxVisibleItems(20);
        // Items 20 pixels high, those added later (the code tables' names, a name the operator adds) too; the item
        // delegate of the list takes the height the items carry.
        combo->setItemDelegate(new QStyledItemDelegate(combo));
        const auto height = [combo](int first, int last) {
            for (int row = first; row <= last; ++row) {
                combo->setItemData(row, QSize(0, kListItemHeight), Qt::SizeHintRole);
            }
        };
        height(0, combo->count() - 1);
        connect(combo->model(), &QAbstractItemModel::rowsInserted, combo,
                [height](const QModelIndex&, int first, int last) { height(first, last); });
    }
    connect(&m_institutions, qOverload<int>(&QComboBox::activated), this,
            [this](int) { OnListChanged(m_institutions, kReasonInstitutionText, &AddInstitutionName); });
    connect(&m_departments, qOverload<int>(&QComboBox::activated), this,
            [this](int) { OnListChanged(m_departments, kReasonDepartmentText, &AddDepartmentName); });
    connect(&m_statutes, qOverload<int>(&QComboBox::activated), this,
            [this](int) { OnListChanged(m_statutes, kReasonStatuteText, &AddStatuteName); });
    m_buttons.clear();
    m_buttons.push_back(intelsearch::NavButton(kReasonNextText));
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->Register(this, kReasonResetMessage);
    }
    LoadLists();
}

void CSearchReasonPage::LoadLists()
{
    m_tasks.Run<ReasonLists>(
        []() {
            CGlobalIntelligentSearchInfo& search = SearchInfo();
            return ReasonLists{search.GetAffiliatedInstitutionNames(), search.GetDepartmentNames(),
                               search.GetStatuteNames()};
        },
        [this](ReasonLists lists) {
            FillList(m_institutions, lists.institutions, kReasonAddNewText);
            FillList(m_departments, lists.departments, kReasonAddNewText);
            FillList(m_statutes, lists.statutes, kReasonAddStatuteText);
            emit listsLoaded();
        });
}

void CSearchReasonPage::FillList(QComboBox& combo, const std::vector<std::string>& names, int addNewText)
{
    combo.clear();
    for (const std::string& name : names) {
        combo.addItem(QString::fromStdString(name));
    }
    combo.addItem(QString::fromStdString(intelsearch::Text(addNewText)));
    combo.setCurrentIndex(0);
}

void CSearchReasonPage::CustomButtonClicked(int index)
{
    if (index == 0) {
        GoNextPage();
    } else {
        WriteLog(ZEM_LOG_SITE("CSearchReasonPage::CustomButtonClicked"), "Unknown button no : %d\n", index);
    }
}

bool CSearchReasonPage::ValidateInput()
{
    for (const QLineEdit* edit : {&m_docFirst, &m_docSecond, &m_eventType, &m_searcher}) {
        if (edit->text().isEmpty()) {
            return false;
        }
    }
    return true;
}

bool CSearchReasonPage::OnLeavePage(uintptr_t*)
{
    if (m_saved) {
        // The row of this press was written, or the operator told that it was not: the wizard may move on.
        m_saved = false;
        return true;
    }
    if (m_saving) {
        return false;
    }
    if (!ValidateInput()) {
        intelsearch::ShowNotice(kReasonDescriptionText, this);
        return false;
    }
    SaveSearchReason();
    return false;
}

void CSearchReasonPage::SaveSearchReason()
{
    struct Form {
        std::string docNumber, department, statute, institution, searcher, eventType;
    };
    Form form{m_docFirst.text().toStdString() + "-" + m_docSecond.text().toStdString(),
              m_departments.currentText().toStdString(),
              m_statutes.currentText().toStdString(),
              m_institutions.currentText().toStdString(),
              m_searcher.text().toStdString(),
              m_eventType.text().toStdString()};
    const int32_t user = CGlobalLocalInfo::GetInstance().Values()->LoginUserNo;
    m_saving = true;
    m_tasks.RunToTheEnd<int>(
        [form, user]() {
            CGlobalIntelligentSearchInfo& search = SearchInfo();
            CTBLIntelligentSearchReason reason;
            reason.SetUserID(user);
            reason.SetOfficialDocNum(form.docNumber);
            reason.SetDepartmentID(search.GetDepartmentID(form.department));
            reason.SetStatuteID(search.GetStatuteID(form.statute));
            reason.SetAffiliatedInstitutionID(search.GetAffiliatedInstitutionID(form.institution));
            reason.SetSearcherName(form.searcher);
            reason.SetEventType(form.eventType);
            reason.SetDateTimeAdded(FormatSystemTimeText(GetLocalSystemTime(), false));
            // Stored or not, the row becomes the current one: the later pages complete this search's reason,
            // never an earlier search's stored row.
            return static_cast<int>(search.AddSearchReason(reason));
        },
        [this](int key) {
            m_saving = false;
            if (key < 0) {
                intelsearch::ShowNotice(kReasonNotStoredText, this);  // told, and the search goes on
            }
            m_saved = true;
            emit reasonSaved(key);
            GoNextPage();
            m_saved = false;  // a wizard that did not ask (the page was left meanwhile) starts afresh
        });
}

bool CSearchReasonPage::OnComboSelChange(QComboBox& combo, int titleText)
{
    return intelsearch::AddNewNameItem(combo, intelsearch::Text(titleText), m_asker);
}

void CSearchReasonPage::OnListChanged(QComboBox& combo, int titleText, bool (*add)(const std::string& name))
{
    if (!OnComboSelChange(combo, titleText)) {
        return;
    }
    const std::string name = combo.currentText().toStdString();
    m_tasks.RunToTheEnd([add, name]() {
        if (!add(name)) {
            WriteLog(ZEM_LOG_SITE("CSearchReasonPage::OnComboSelChange"), "Failed to add the name to its table\n");
        }
    });
}

void CSearchReasonPage::ResetForm()
{
    m_docFirst.clear();
    m_docSecond.clear();
    m_institutions.setCurrentIndex(0);
    m_departments.setCurrentIndex(0);
    m_eventType.clear();
    m_searcher.clear();
    m_statutes.setCurrentIndex(0);
}

bool CSearchReasonPage::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        if (hub->Message() == kReasonResetMessage) {
            ResetForm();
        }
        return true;
    }
    return CWizardPageBase::event(event);
}

void CSearchReasonPage::RepositionControls()
{
    const int x = rect().left();
    const int y = GetContentTop();
    const struct {
        QWidget* control;
        int left, top, width, height;
    } places[] = {
        {&m_docLabel, 40, 30, 150, 20},        {&m_docFirst, 224, 34, 192, 12},
        {&m_dash, 420, 30, 50, 20},            {&m_docSecond, 474, 34, 192, 12},
        {&m_suffix, 675, 30, 50, 20},          {&m_institutionLabel, 40, 70, 150, 20},
        {&m_institutions, 220, 65, 450, 22},   {&m_departmentLabel, 40, 110, 150, 20},
        {&m_departments, 220, 105, 450, 22},   {&m_searcherLabel, 40, 150, 150, 20},
        {&m_searcher, 224, 154, 442, 12},      {&m_eventTypeLabel, 40, 190, 150, 20},
        {&m_eventType, 224, 194, 442, 12},     {&m_statuteLabel, 40, 230, 150, 20},
        {&m_statutes, 220, 225, 650, 22},
    };
    for (const auto& p : places) {
        p.control->setGeometry(x + p.left, y + p.top, p.width, p.height);
    }
}

void CSearchReasonPage::DrawPage(QPainter& painter)
{
    CWizardPageBase::DrawPage(painter);
    for (const QWidget* edit : {&m_docFirst, &m_docSecond, &m_searcher, &m_eventType}) {
        DrawControlFrame(painter, edit, 4, 4);
    }
}
