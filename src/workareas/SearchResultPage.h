#pragma once
// The wizard page that runs an event search and shows what it finds as pages of 7 x 5 picture cells, with
// paging, a text filter, selection by mouse and keys, and (for plate searches, when the map program is
// registered) the route of a plate sent to the map program.
//
// The searcher works on its own thread; the page takes its records in a 300 ms tick on the user-interface
// thread, the only place where results enter the lists. A search that is replaced or abandoned is stopped
// without waiting: its thread is told to stop, and the next search is queued only once the searcher is idle,
// so that no record of the old search reaches the new list. Map requests run on worker threads.

#include "analytics/records/VAREventMessage.h"
#include "analytics/search/QelMetaSearcher.h"
#include "analytics/search/QelMetaSearcherEvent.h"
#include "app/MapProgramCommands.h"
#include "ui/controls/ImageButton.h"
#include "ui/views/ImageListDataContainer.h"
#include "ui/views/WizardPageBase.h"
#include "workareas/SearchCommon.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CImageListItem;
class CTracePoints;
class CVAR;

// What the result page hands the playback page (which takes ownership).
struct PlaybackRequest {
    _EVENT_KEY key;
    META_SEARCH_PARM search;
    bool autoCapture = false;
};

class CSearchResultPage : public CWizardPageBase {
    Q_OBJECT
public:
    static constexpr int kPageId = 72004;
    static constexpr int kLabelId = 22001;
    static constexpr int kFilterEditId = 22002;
    static constexpr int kClearFilterId = 22003;
    static constexpr int kApplyFilterId = 22004;
    static constexpr int kPlateListId = 22005;
    static constexpr int kShowRouteId = 22006;
    static constexpr int kAddRouteId = 22007;
    static constexpr int kPrevPageId = 22008;
    static constexpr int kNextPageId = 22009;
    static constexpr int kPageEditId = 22010;
    static constexpr int kPageCountId = 22011;
    static constexpr int kFirstCellId = 221001;
    static constexpr int kColumns = 7;
    static constexpr int kRows = 5;
    static constexpr int kCells = kColumns * kRows;
    static constexpr int kCapacity = 10000;
    static constexpr int kMaxTracePoints = 100;
    static constexpr int kCollectMs = 300;
    static constexpr int kProgressMs = 200;
    static constexpr int kAutoCaptureMs = 500;
    static constexpr uint16_t kDefaultMapPort = 82;

    // The camera number of an analytics device (-1 when it is not configured).
    using DeviceLookup = std::function<int32_t(int32_t qelDeviceID)>;
    // Sends a route to the running map program (on its worker): the route path id it answers.
    using RouteSender = std::function<int(bool add, const std::string& address, uint16_t port,
                                          const CTracePoints& points, int32_t routePathId)>;

    // The storage searched (none: the program's) and the device lookup (none: the program's analytics devices).
    explicit CSearchResultPage(IQelMetaStorage* storage = nullptr, DeviceLookup lookup = nullptr);
    ~CSearchResultPage() override;

    std::string GetPageName() const override;
    void CustomButtonClicked(int index) override;
    void InitializePage() override;
    bool OnEnterPage(uintptr_t value) override;
    bool OnLeavePage(uintptr_t* value) override;
    void BeforeValidate() override {}
    bool ValidateInput() override { return true; }
    void RepositionControls() override;
    void DrawPage(QPainter& painter) override;

    // Whether the route controls are made (the map program is registered); set before the page is created
    // (none: asked of the program's registry).
    void SetMapProgramAvailable(bool available) { m_mapAvailable = available; }
    void SetRouteSender(RouteSender sender) { m_routeSender = std::move(sender); }
    // The pause before automatic capture opens the next result (500 ms; tests shorten it).
    void SetAutoCaptureInterval(int ms) { m_autoTimer.setInterval(ms); }

    // Results.
    void AddResults(const std::vector<std::shared_ptr<CVAR>>& records);
    void ShowPage();
    void ShowPageCount();
    void ShowPageNumber();
    void PreviousPage();
    void NextPage();
    void GoToPage(int n);
    void ApplyFilter(const std::string& text);
    void SelectResult(int number);
    void OpenResult(int number);
    // A shortcut key (the virtual-key code in the low byte); `monitorActive` overrides the main controller's
    // answer (tests).
    void OnShortcut(uint32_t key, std::optional<bool> monitorActive = std::nullopt);
    // Ends the search and empties the lists (reset of the intelligent search).
    void ResetSearch();
    // The search's progress in the wizard's information label (text 252), or once it is idle its count of records
    // found (text 253); the text shown.
    std::string ShowProgress();

    // The route of the plate chosen in the plate list over all results, in result order.
    bool CollectTrace(CTracePoints& points);
    void ShowRoutePath();
    void AddRoutePath();

    // State, for the owner and tests.
    int GetPageNumber() const { return m_pageNumber; }
    int GetPageCount() const;
    int GetSelectedResult() const { return m_selected; }
    bool IsSearching() const { return m_searching; }
    bool IsAutoCapture() const { return m_autoCapture; }
    void SetAutoCapture(bool on) { m_autoCapture = on; }
    int32_t GetRoutePathId() const { return m_routePathId; }
    const std::string& GetFilter() const { return m_filter; }
    CImageListDataContainer& FullList() { return m_full; }
    CImageListDataContainer& DisplayedList() { return *m_displayed; }
    CImageListItem& Cell(int i) { return *m_cells[static_cast<size_t>(i)]; }
    QLineEdit& FilterEdit() { return m_filterEdit; }
    QLineEdit& PageEdit() { return m_pageEdit; }
    QLabel& PageCountLabel() { return m_pageCount; }
    QComboBox& PlateList() { return m_plateList; }
    CIButton& ShowRouteButton() { return m_showRoute; }
    CIButton& AddRouteButton() { return m_addRoute; }
    CQelMetaSearcherEvent& Searcher() { return m_searcher; }
    bool HasPendingSearch() const { return m_pending.has_value(); }

signals:
    // A route request was answered (its route path id stored).
    void routeAnswered(int routePathId);

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void OnCellMessage(const PublishedMessage& message);
    void OnCellTopic(const std::string& topic, int number);
    void OnCommand(int id, int code);
    void OnCollectTick();
    void OnProgressTick();
    void OnAutoCaptureTick();
    void SetSearching(bool on);
    // Tells the searcher to drop its queue and stop, without waiting.
    void StopSearcher();
    void StartQueuedSearch();
    void UpdatePlateList();
    void SendRoute(bool add);
    int CellOfSelected() const;
    std::string ObjectText(const CVAR& record) const;
    // The database index of a found record's event key.
    int32_t DatabaseIndexOf(const CVAR& record) const;
    bool IsCurrentPage();

    IQelMetaStorage* m_storage;
    DeviceLookup m_lookup;
    RouteSender m_routeSender;
    std::optional<bool> m_mapAvailable;

    QLabel m_label;
    QLineEdit m_filterEdit;
    CIButton m_clearFilter;
    CIButton m_applyFilter;
    CIButton m_prevPage;
    CIButton m_nextPage;
    QComboBox m_plateList;
    CIButton m_showRoute;
    CIButton m_addRoute;
    bool m_routeControls = false;
    QLineEdit m_pageEdit;
    QLabel m_pageCount;
    std::array<std::unique_ptr<CImageListItem>, kCells> m_cells;

    CImageListDataContainer m_full;
    CImageListDataContainer m_filtered;
    CImageListDataContainer* m_displayed = &m_full;
    CQelMetaSearcherEvent m_searcher;
    META_SEARCH_PARM m_running;
    std::optional<META_SEARCH_PARM> m_pending;
    int m_pageNumber = 0;
    int m_selected = -1;
    std::string m_filter;
    bool m_searching = false;
    bool m_autoCapture = false;
    int32_t m_routePathId = 0;
    QTimer m_collectTimer;
    QTimer m_progressTimer;
    QTimer m_autoTimer;
    // The routes go the map program's one way, the main controller's camera selects too.
    CMapProgramCommands m_mapCommands;
};
