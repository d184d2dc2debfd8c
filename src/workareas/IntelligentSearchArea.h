#pragma once
// The third work area of the Detail Monitor: the intelligent-search wizard. It creates the pages in order
// (search reason when the buyer asks for it, search settings, results, playback), gives them to the wizard
// frame, and passes the Detail Monitor's show, hide and size events on to the current page.

#include "app/DetailMonitor.h"
#include "ui/views/WizardEx.h"

#include <functional>
#include <memory>

class CSearchReasonPage;
class CSearchSettingsPage;
class CSearchResultPage;
class CPlaybackPage;
class ISearchSettingSource;

class CIntelligentSearchArea : public CDetailMonitorClientAreaBase {
    Q_OBJECT
public:
    static constexpr int kAreaId = 30004;
    static constexpr int kInfoLabelId = 10101;

    // Makes the pages; tests hand their own (the settings panel, the storage, the player).
    struct PageFactory {
        std::function<std::unique_ptr<CSearchReasonPage>()> reason;
        std::function<std::unique_ptr<CSearchSettingsPage>()> settings;
        std::function<std::unique_ptr<CSearchResultPage>()> results;
        std::function<std::unique_ptr<CPlaybackPage>()> playback;
    };

    explicit CIntelligentSearchArea(PageFactory factory = PageFactory());
    ~CIntelligentSearchArea() override;

    bool CreateContents() override;
    void LayoutChildren() override;
    void Activate() override;
    void Deactivate() override;

    CWizardEx& Wizard() { return m_wizard; }
    CSearchReasonPage* ReasonPage() const { return m_reason; }
    CSearchSettingsPage* SettingsPage() const { return m_settings; }
    CSearchResultPage* ResultPage() const { return m_results; }
    CPlaybackPage* PlaybackPageOf() const { return m_playback; }

private:
    CWizardPageBase* CurrentPage() const;

    PageFactory m_factory;
    CWizardEx m_wizard;
    CSearchReasonPage* m_reason = nullptr;   // owned by the wizard
    CSearchSettingsPage* m_settings = nullptr;
    CSearchResultPage* m_results = nullptr;
    CPlaybackPage* m_playback = nullptr;
};

// The program's factory of the Detail Monitor's intelligent-search area (index 2 of its work areas).
std::unique_ptr<CDetailMonitorClientAreaBase> MakeIntelligentSearchArea();
