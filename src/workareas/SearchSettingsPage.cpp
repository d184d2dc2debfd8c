#include "workareas/SearchSettingsPage.h"

#include "analytics/search/QelMetaSearcher.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "management/GlobalDBInfo.h"

namespace {

constexpr int kSettingsTitleText = 236;
constexpr int kSettingsDescriptionText = 249;
constexpr int kSettingsNextText = 123;
constexpr int kSettingsBackText = 122;
constexpr int kSettingsNotAvailableText = 443;

}  // namespace

CSearchSettingsPage::CSearchSettingsPage(std::unique_ptr<ISearchSettingSource> panel,
                                         std::function<bool()> storageReady)
    : m_panel(std::move(panel)), m_storageReady(std::move(storageReady))
{
    if (!m_storageReady) {
        m_storageReady = [] {
            IQelMetaStorage* storage = intelsearch::ProgramMetaStorage();
            return storage != nullptr && storage->IsDateInfoLoaded();
        };
    }
}

CSearchSettingsPage::~CSearchSettingsPage() = default;

std::string CSearchSettingsPage::GetPageName() const
{
    return intelsearch::Text(kSettingsTitleText);
}

void CSearchSettingsPage::InitializePage()
{
    intelsearch::StyleSearchPage(*this, kSettingsTitleText, kSettingsDescriptionText, true);
    if (m_panel && m_panel->Widget() != nullptr) {
        m_panel->Widget()->setParent(this);
        m_panel->Widget()->setObjectName(QString::number(kPanelId));
        m_panel->Widget()->show();
    }
    InitializeButtons();
}

void CSearchSettingsPage::InitializeButtons()
{
    m_buttons.clear();
    m_buttons.push_back(intelsearch::NavButton(kSettingsNextText));
    if (!IsFirstPage()) {
        m_buttons.push_back(intelsearch::NavButton(kSettingsBackText));
    }
}

void CSearchSettingsPage::CustomButtonClicked(int index)
{
    if (index == 0) {
        GoNextPage();
    } else if (index == 1) {
        m_forward = false;
        GoPreviousPage();
    } else {
        WriteLog(ZEM_LOG_SITE("CSearchSettingsPage::CustomButtonClicked"), "Unknown button no : %d\n", index);
    }
}

bool CSearchSettingsPage::OnEnterPage(uintptr_t)
{
    InitializeButtons();
    m_forward = true;
    return true;
}

bool CSearchSettingsPage::OnLeavePage(uintptr_t* value)
{
    if (!m_storageReady()) {
        intelsearch::ShowNotice(kSettingsNotAvailableText, this);
        return false;
    }
    if (!m_forward) {
        return true;
    }
    const META_SEARCH_PARM* request = m_panel ? m_panel->GetSearchParm() : nullptr;
    if (request == nullptr) {
        return false;
    }
    if (value != nullptr) {
        *value = reinterpret_cast<uintptr_t>(request);
    }
    SaveSearchScope(*request);
    return true;
}

void CSearchSettingsPage::RepositionControls()
{
    if (m_panel && m_panel->Widget() != nullptr) {
        const QRect client = rect();
        m_panel->Widget()->setGeometry(client.left(), GetContentTop(), client.width(),
                                       std::max(0, client.bottom() + 1 - GetContentTop()));
    }
}

std::string CSearchSettingsPage::MakeCameraList(const META_SEARCH_PARM& request)
{
    std::string text;
    for (const SEARCH_DEVICE& device : request.m_vecDevices) {
        text += std::to_string(device.m_nKey) + ",";
    }
    return text;
}

void CSearchSettingsPage::SaveSearchScope(const META_SEARCH_PARM& request)
{
    CGlobalIntelligentSearchInfo& search = CGlobalDBInfo::GetInstance().GetIntelligentSearchInfo();
    CTBLIntelligentSearchReason reason = search.GetCurrentReason();
    reason.SetSearchStartTime(FormatSystemTimeText(request.m_stStart, false));
    reason.SetSearchEndTime(FormatSystemTimeText(request.m_stEnd, false));
    reason.SetCameraList(MakeCameraList(request));
    search.SetCurrentReason(reason);
    if (reason.GetKey() <= 0) {
        return;  // no reason row was stored (no reason page): nothing to update
    }
    m_tasks.RunToTheEnd([reason]() mutable {
        if (!CGlobalDBInfo::GetInstance().GetIntelligentSearchInfo().SaveEntity(&reason)) {
            WriteLog(ZEM_LOG_SITE("CSearchSettingsPage::SaveSearchScope"), "Failed to save the search scope of %d\n",
                     reason.GetKey());
        }
    });
}
