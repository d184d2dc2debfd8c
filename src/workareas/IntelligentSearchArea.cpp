#include "workareas/IntelligentSearchArea.h"

#include "ui/windows/LabelEx.h"
#include "workareas/PlaybackPage.h"
#include "workareas/SearchCommon.h"
#include "workareas/SearchReasonPage.h"
#include "workareas/SearchResultPage.h"
#include "workareas/SearchSettingSource.h"
#include "workareas/SearchSettingsPage.h"

CIntelligentSearchArea::CIntelligentSearchArea(PageFactory factory) : m_factory(std::move(factory))
{
    if (!m_factory.reason) {
        m_factory.reason = [] { return std::make_unique<CSearchReasonPage>(); };
    }
    if (!m_factory.settings) {
        m_factory.settings = [] { return std::make_unique<CSearchSettingsPage>(); };
    }
    if (!m_factory.results) {
        m_factory.results = [] { return std::make_unique<CSearchResultPage>(); };
    }
    if (!m_factory.playback) {
        m_factory.playback = [] { return std::make_unique<CPlaybackPage>(); };
    }
}

CIntelligentSearchArea::~CIntelligentSearchArea() = default;

bool CIntelligentSearchArea::CreateContents()
{
    std::vector<std::unique_ptr<CWizardPageBase>> pages;
    if (intelsearch::UsesSearchReason()) {
        auto reason = m_factory.reason();
        if (reason && reason->CreatePage(this, CSearchReasonPage::kPageId)) {
            m_reason = reason.get();
            pages.push_back(std::move(reason));
        }
    }
    auto settings = m_factory.settings();
    auto results = m_factory.results();
    auto playback = m_factory.playback();
    const struct {
        CWizardPageBase* page;
        int id;
    } made[] = {{settings.get(), CSearchSettingsPage::kPageId},
                {results.get(), CSearchResultPage::kPageId},
                {playback.get(), CPlaybackPage::kPageId}};
    for (const auto& m : made) {
        if (m.page != nullptr) {
            m.page->CreatePage(this, m.id);
        }
    }
    m_settings = settings.get();
    m_results = results.get();
    m_playback = playback.get();
    pages.push_back(std::move(settings));
    pages.push_back(std::move(results));
    pages.push_back(std::move(playback));
    for (auto& page : pages) {
        if (page) {
            const std::string name = page->GetPageName();
            m_wizard.AddPage(name, std::move(page));
        }
    }
    m_wizard.SetBackgroundColor(0xFF585858);
    m_wizard.SetBorderColor(0xFF424242);
    m_wizard.SetBarSeparatorColor(0xFF424242);
    m_wizard.SetDrawBarSeparator(true);
    m_wizard.SetMargin(5);
    if (!m_wizard.Create(this)) {
        return false;
    }
    m_wizard.setObjectName(QString::number(CWizardEx::kControlId));
    if (CLabelEx* label = m_wizard.Label()) {
        label->setObjectName(QString::number(kInfoLabelId));
    }
    // The settings page asks the wizard whether it is the first page only once the wizard knows its pages.
    if (m_settings != nullptr) {
        m_settings->InitializeButtons();
        if (m_wizard.GetPage(m_wizard.GetCurrentPage()) == m_settings) {
            m_wizard.SetActivePage(m_wizard.GetCurrentPage(), true);
        }
    }
    return m_wizard.Label() != nullptr;
}

void CIntelligentSearchArea::LayoutChildren()
{
    m_wizard.setGeometry(rect().adjusted(1, 1, -1, -1));
}

CWizardPageBase* CIntelligentSearchArea::CurrentPage() const
{
    const int n = m_wizard.GetCurrentPage();
    if (n < 1 || n > m_wizard.GetPageCount()) {
        return nullptr;
    }
    return m_wizard.GetPage(n);
}

void CIntelligentSearchArea::Activate()
{
    if (CWizardPageBase* page = CurrentPage()) {
        page->OnAreaShown();
        m_wizard.RecalcLayout();
        m_wizard.update();
    }
}

void CIntelligentSearchArea::Deactivate()
{
    if (CWizardPageBase* page = CurrentPage()) {
        page->OnAreaHidden();
    }
}

std::unique_ptr<CDetailMonitorClientAreaBase> MakeIntelligentSearchArea()
{
    CIntelligentSearchArea::PageFactory factory;
    factory.settings = [] { return std::make_unique<CSearchSettingsPage>(MakeProgramSearchSettingSource()); };
    return std::make_unique<CIntelligentSearchArea>(std::move(factory));
}
