#pragma once
// The last wizard page: the recording around one chosen result in a playback panel, from two seconds before
// the searched range to two seconds after it, positioned two seconds before the detection. A capture saves
// the picture on show through the panel's output area (its flash, then the save dialog); installations that
// evaluate results first ask for the evaluation and record it (on a worker). In automatic capture the playback
// pauses at the result's frame, the picture goes into the capture folder without asking and the wizard goes
// back for the next result.

#include "panels/PBVideoPanel.h"
#include "ui/views/WizardPageBase.h"
#include "ui/windows/UiThreadRunner.h"
#include "workareas/SearchCommon.h"
#include "workareas/SearchResultPage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>


// The answers of an evaluation (see CDlgEvaluateResult).
struct EvaluationAnswer {
    bool used = true;
    bool destroyed = false;
};

class CPlaybackPage : public CWizardPageBase {
    Q_OBJECT
public:
    static constexpr int kPageId = 72005;
    static constexpr int kPanelId = 60001;
    static constexpr uint32_t kMapMessage = 1046;

    // Runs the evaluation dialog: the answers after OK, none when cancelled.
    using Evaluator = std::function<std::optional<EvaluationAnswer>(QWidget* owner)>;

    // The panel's player and store (none: the engine's and the program's).
    explicit CPlaybackPage(std::unique_ptr<IPBPanelPlayer> player = nullptr, IDataStore* store = nullptr);
    ~CPlaybackPage() override;

    std::string GetPageName() const override { return "Playback"; }
    void CustomButtonClicked(int index) override;
    void OnAreaShown() override;
    void OnAreaHidden() override;
    void InitializePage() override;
    bool OnEnterPage(uintptr_t value) override;
    bool OnLeavePage(uintptr_t* value) override;
    void BeforeValidate() override {}
    bool ValidateInput() override { return true; }
    void RepositionControls() override;
    void DrawPage(QPainter&) override {}

    // The playback window of a result: range start - 2 s, range end + 2 s, position detection - 2 s.
    static PB_PLAY_PARM MakePlayRequest(const _EVENT_KEY& key, const META_SEARCH_PARM& search);
    void PlayResult(const _EVENT_KEY& key, const META_SEARCH_PARM& search);
    bool OnVideoCaptured();
    void OnShortcut(uint32_t key, std::optional<bool> monitorActive = std::nullopt);

    void SetEvaluator(Evaluator evaluator) { m_evaluator = std::move(evaluator); }
    CPBVideoPanel& Panel() { return *m_panel; }
    bool IsAutoCapture() const { return m_autoCapture; }

signals:
    // The evaluation row of a capture was written (its key, -1 when refused).
    void evaluationStored(int key);

protected:
    bool event(QEvent* event) override;

private:
    static void OnPanelNotice(const PublishedMessage& message);
    void SendMapMessage(uintptr_t wParam, intptr_t lParam);
    void StoreEvaluation(const EvaluationAnswer& answer);

    std::unique_ptr<CPBVideoPanel> m_panel;
    bool m_autoCapture = false;
    std::string m_deviceName;
    Evaluator m_evaluator;
    COffUiWork m_tasks;  // database writes beside the user-interface thread
};
