#pragma once
// The event-action-history searcher: the operators' actions on analytics events and the alarm events nobody
// has handled yet, over a time range, day by day, from every analytics database, for the corrective-measure
// search. Days whose action table has an IsProcessed column hold handled and unhandled events alike; on older
// days the unhandled ones are the alarm rows of TBL_QelMeta that are not processed.

#include "analytics/search/QelMetaSearcherJob.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTBLQelEventActionHistory;
class CTBLQelMeta;

// One found action, or one unhandled event.
struct ACTION_HISTORY_RESULT {
    QelStorageKey m_nQelKey = 0;  // the storage key of the database it came from
    int64_t m_nQelMetaID = 0;
    int32_t m_nQelDeviceID = 0;
    uint16_t m_nSubMilliseconds = 0;  // SyncPoint % 10000: below one millisecond, in 100 ns
    std::string m_strClassList;
    std::string m_strThumbnail;
    SystemTime m_stDetected{};
    SystemTime m_stAdded{};
    std::string m_strCameraName;
    std::string m_strCameraAddress;
    int32_t m_nEventID = 0;
    int32_t m_nClassID = 0;
    int32_t m_nResultKind = 0;
    uint8_t m_bRightEvent = 0;
    int32_t m_nProcessed = 0;
    int32_t m_nUserID = 0;
    int32_t m_nAutoBroadcastCount = 0;
    int32_t m_nAutoBroadcastResult = 0;
    int32_t m_nManualBroadcasted = 0;
    int32_t m_nManualBroadcastResult = 0;
    std::string m_strDescription;
    int32_t m_nROINo = 0;
    int32_t m_nROICount = 0;
    int32_t m_nWLRegion = 0;
    int32_t m_nWLStage = 0;
    int32_t m_nWLLevel = 0;
    int32_t m_nWLEvent = 0;

    // After the operator edits the description.
    void SetDescription(std::string text) { m_strDescription = std::move(text); }
    const std::string& GetDescription() const { return m_strDescription; }
};

// The result the operator chose for an action row, as the alarm panel stores it: 2 (false alarm) when
// AlarmResult is 0; else, where the panel offers the second result ("real, no action"), 0 for a right event and 1
// for the second result; without that choice 0 (IsRightEvent then holds the event status).
int32_t GetResultKind(const CTBLQelEventActionHistory& row, bool secondResult);

class CQelMetaSearcherEventActionHistory : public CQelMetaSearcherJob<ACTION_HISTORY_RESULT> {
public:
    static constexpr int32_t kOptionNoClassFilter = 1;
    static constexpr int32_t kOptionNoMetaLookup = 2;
    // The most results one search collects.
    static constexpr int32_t kMaxCount = 10000;

    CQelMetaSearcherEventActionHistory();
    ~CQelMetaSearcherEventActionHistory() override;

    // False until the storage's day index is loaded; else the action tables' day index is refreshed and a copy
    // of the request queued.
    bool AddSearch(const META_SEARCH_PARM& request) override;
    void SetNoClassFilter() { m_nOptions |= kOptionNoClassFilter; }
    void SetOptions(int32_t options) { m_nOptions = options; }
    // Whether the alarm panel offers the second result (set before searching): it decides how the stored rows read.
    void SetSecondResult(bool on) { m_bSecondResult = on; }

    // Query builders (searcher thread, current day slice); false when this server has nothing to search.
    bool MakeActionHistoryQuery(QelStorageKey key, bool newTable, std::string& out);
    bool MakeUnhandledEventQuery(QelStorageKey key, std::string& out);

protected:
    std::string ThreadName() const override { return "CQelMetaSearcherEventActionHistory"; }
    void RunSearch() override;

private:
    bool RunQuery(QelStorageKey key, const char* table, const std::string& query, bool actionRows);
    // The server's store and device list; false when there is nothing to search on it.
    bool BeginQuery(QelStorageKey key, std::string& deviceList);
    std::string EventIDCondition() const;

    bool InsertActionRow(const EntityPtr& entity);
    bool InsertUnhandledRow(const EntityPtr& entity);
    void UpdateProgress(const SystemTime& time);

    std::shared_ptr<ACTION_HISTORY_RESULT> MakeActionResult(const CTBLQelEventActionHistory& row);
    std::shared_ptr<ACTION_HISTORY_RESULT> MakeUnhandledResult(const CTBLQelMeta& row);
    std::shared_ptr<CTBLQelMeta> FindMetaRow(const CTBLQelEventActionHistory& row);
    void ReadROIDetail(const CTBLQelEventActionHistory& row, ACTION_HISTORY_RESULT& result);
    void ReadWaterLevelDetail(const CTBLQelEventActionHistory& row, ACTION_HISTORY_RESULT& result);
    std::string GetThumbnailData(QelStorageKey key, int64_t thumbnailID, const SystemTime& time);

    std::atomic<int32_t> m_nOptions{0};
    std::atomic<bool> m_bSecondResult{true};
    SystemTime m_stSliceStart{};
    SystemTime m_stSliceEnd{};
    SystemTime m_stLastRowTime{};
    int64_t m_nLastRowMetaID = 0;
};
