#pragma once
// The strip across the top of the event monitor: the three layout buttons, selecting events in the cells to close
// them together, the object and region overlay switches, the monitoring-group and event filters with their
// pop-ups, the thumbnail-strip button and the event-pause menu, the about and settings buttons with the maker's
// logo, today's counts of events and handled events (counted on the pool "TODAY_EVENTS_CHECKER"), and the CPU,
// memory and network gauges. What the buttons change elsewhere goes out through the window-message hub; the
// window subscribes to the layout and strip topics.

#include "app/ToolBarBase.h"
#include "core/MessagePublisher.h"
#include "core/RetryLog.h"
#include "core/SimpleThreadPool.h"
#include "core/SystemUsage.h"
#include "eventmonitor/toolbar/PopupPages.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"
#include "ui/windows/UiThreadRunner.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDlgSelectionPickerBase;
class IDataAdapter;

class CEventMonitorToolBar : public CToolBarBase, public IMessagePublisher {
public:
    static constexpr int kToolBarId = 21001;
    static constexpr const char* kLayoutTopic = "LAYOUT_BUTTON_CLICKED";
    static constexpr const char* kThumbnailTopic = "THUMBNAIL_BUTTON_CLICKED";
    static constexpr int kCountTimerMs = 1000;

    enum ButtonId {
        kLayout2x2 = 31001,
        kLayout3x3 = 31002,
        kLayout4x4 = 31003,
        kSelectNormal = 32001,
        kSelectChosen = 32002,
        kShowObjects = 32101,
        kShowROI = 32102,
        kGroupFilter = 32201,
        kGroupFilterOn = 32202,
        kEventFilter = 32203,
        kEventFilterPart = 32204,
        kStrip = 32205,
        kPause = 32206,
        kAbout = 30202,
        kSettings = 30201,
    };
    enum MenuId { kMenuSelectNone = 10024, kMenuSelectGroups = 10025, kMenuSelectEvents = 10026, kMenuPausedList = 10001 };

    explicit CEventMonitorToolBar(QWidget* parent = nullptr);
    ~CEventMonitorToolBar() override;

    bool Create(QWidget* parent);

    // What the tool bar starts that other parts of the program provide: the settings dialog and the list of
    // paused devices (none: the button does nothing), the store the monitoring groups come from, and the
    // database the day's counts are read from (none: the analytics database of the program).
    void SetSettingsDialog(std::function<void(QWidget*)> run) { m_runSettings = std::move(run); }
    void SetPausedListDialog(std::function<void(QWidget*)> run) { m_runPausedList = std::move(run); }
    void SetDataStore(IDataStore* store);
    void SetCountAdapterSource(std::function<std::shared_ptr<IDataAdapter>()> source);
    // Where the intelligent-event names come from (none: the configuration); the event filter is rebuilt.
    void SetEventNameSource(std::function<std::map<int32_t, std::string>()> names);

    // A click on a button as the operator makes it.
    void Click(int id);
    CIButton* Button(int id);
    int GetSelectedLayout() const { return m_selectedLayout; }
    const std::vector<int32_t>& GetEventFilter() const { return m_eventFilter; }
    const std::vector<int32_t>& GetGroupFilter() const { return m_groupFilter; }
    bool GetGroupFilterFlag() const { return m_groupFilterOn; }
    CDlgPopupEventFilter& EventPage() { return m_eventPage; }
    CDlgPopupMonitoringGroupFilter& GroupPage() { return m_groupPage; }
    CPopupContainer& Popup() { return *m_popup; }
    // "%s : %s %s / %s %s" with texts 523, 524, 525 and the two numbers ("--" before the first count).
    std::string GetCountsText() const;
    // One run of the count job's decision (tests step it): counts now when asked, or every minute.
    bool UpdateTodayEvents();
    void RunTodayEventsJob();
    void RequestRecount() { m_recount = true; }
    // The gauges' last sample.
    void SetUsage(const UsageSample& sample);
    QRect GetGaugeRect() const { return m_gaugeRect; }
    void RebuildEventFilter();

protected:
    bool event(QEvent* event) override;
    // The logo, the about and settings buttons and the gauges from the right edge (run twice).
    void OnLayoutBar(int width, int height) override;
    // Over the background: the separators, the logo, today's counts and the gauges.
    void OnDrawBar(QPainter& painter) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CIButton* AddButton(std::unique_ptr<CIButton> button, int id, int bitmap, int tip, int x, int mask);
    void OnCommand(int id, int code);
    void OnSelect(int id, bool pressed);
    // Runs a picker of the candidates under the button; the ticked ids after OK, none after cancel.
    std::vector<int32_t> RunPicker(CDlgSelectionPickerBase& picker, const std::vector<int32_t>& candidates,
                                   const QWidget& opener);
    void ShowPopup(CPopupCheckListPage* page, CIButton* opener);
    void OnPopupClosed(int code);
    int ChooseFromMenu(const std::vector<std::pair<int, std::string>>& items);
    void EnableDuring(bool selecting, int other);
    void DrawGauges(QPainter& painter);
    // The font of today's counts.
    static QFont CountsFont();
    // The narrowest the three gauges are drawn (three parts of 40 with their two gaps).
    static constexpr int kLeastGaugesWidth = 3 * 40 + 32;
    // Today's counts as the last layout measured them.
    std::string m_laidOutCounts;
    void LayoutRight();
    static void CountJob(void* context, void* argument);
    static void OnUsage(const UsageSample& sample, void* user);

    std::vector<std::unique_ptr<CIButton>> m_buttons;
    ui_util::CBitmapDC m_separator;
    QPixmap m_logo;
    QRect m_logoRect;
    QRect m_gaugeRect;
    CDlgPopupEventFilter m_eventPage;
    CDlgPopupMonitoringGroupFilter m_groupPage;
    std::unique_ptr<CPopupContainer> m_popup;
    CPopupCheckListPage* m_shownPage = nullptr;
    CIButton* m_popupOpener = nullptr;
    std::vector<int32_t> m_groupFilter;
    bool m_groupFilterOn = false;
    std::mutex m_filterLock;
    std::vector<int32_t> m_eventFilter;
    int m_selectedLayout = 0;
    int m_groupId = 0;
    IDataStore* m_store = nullptr;

    std::mutex m_usageLock;
    UsageSample m_usage;
    CSystemUsage m_sampler;

    std::atomic<int> m_total{0};
    std::atomic<int> m_handled{0};
    std::atomic<bool> m_counted{false};
    std::atomic<bool> m_recount{false};
    std::atomic<int64_t> m_lastCount{-1};  // UTC seconds of the last count, -1 none
    CRetryLog m_countLog;                   // the count's failures, told once a run (it is tried every second)
    // The way back from the usage sampler's thread: its calls run here while the bar is there.
    COffUiWork m_back;
    const COffUiWork::CWayBack m_wayBack = m_back.WayBack();
    std::mutex m_sourceLock;
    std::function<std::shared_ptr<IDataAdapter>()> m_adapterSource;
    CSimpleThreadPool m_pool;
    int m_countTimer = 0;

    std::function<std::map<int32_t, std::string>()> m_names;
    std::function<void(QWidget*)> m_runSettings;
    std::function<void(QWidget*)> m_runPausedList;
};
