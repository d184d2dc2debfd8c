#pragma once
// The event searcher: event, object, colour, face and plate searches over the metadata every analytics
// database stores. One request at a time on the searcher's thread: the range is walked slice by slice (a day,
// or an hour on days stored per hour), every database is queried for each slice with the SQL the request's kind
// calls for, and each row found becomes an analytics record that the caller takes.

#include "analytics/search/InsightFace.h"
#include "analytics/search/QelMetaSearcherJob.h"
#include "analytics/records/VAR.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTBLQelMeta;
class CTBLQelMetaObject;
class CTBLQelMetaObjectEvent;
class CTBLQelMetaColor;
class CTBLQelMetaAdditional;

class CQelMetaSearcherEvent : public CQelMetaSearcherJob<CVAR> {
public:
    static constexpr int32_t kMaxCount = 10000;

    CQelMetaSearcherEvent();
    ~CQelMetaSearcherEvent() override;

    // False until the storage's day index is loaded; else the event tables' day index is refreshed and a copy
    // of the request queued.
    bool AddSearch(const META_SEARCH_PARM& request) override;
    // The most records one search collects (10000 unless changed).
    void SetMaxCount(int32_t count) { m_nMaxCount = count; }

    // Query builders (searcher thread): the SQL for one server and the current slice; false when this server
    // has nothing to search.
    bool MakeQelMetaQuery(QelStorageKey key, std::string& out);
    bool MakeQelMetaObjectEventQuery(QelStorageKey key, std::string& out);
    bool MakeQelMetaColorQuery(QelStorageKey key, std::string& out);
    bool MakeQelMetaAdditionalFaceQuery(QelStorageKey key, std::string& out);
    bool MakeQelMetaAdditionalLPRQuery(QelStorageKey key, std::string& out);
    bool MakeQelMetaObjectQuery(QelStorageKey key, int64_t qelMetaID, std::string& out);

    // Whether a stored face feature text is as near the request's face as its level allows.
    bool IsFaceMatch(const std::string& featureText);

protected:
    std::string ThreadName() const override { return "QelMetaSearcherEvent"; }
    void RunSearch() override;

private:
    enum class RowKind { Meta, ObjectEvent, Color, Additional };

    // The query of the request's kind for one server, with its entity table and row kind.
    bool BuildQuery(QelStorageKey key, std::string& table, std::string& query, RowKind& kind);
    bool RunObjectStep(QelStorageKey key);
    // Starts a builder: the server's store, the device list and the table; false when nothing is to be searched.
    bool BeginQuery(QelStorageKey key, const char* baseTable, std::string& deviceList, std::string& out);
    // The conditions the object-event and colour queries begin with: times, devices and classes.
    std::vector<std::string> ObjectConditions(const std::string& devices) const;
    static void FinishQuery(const std::vector<std::string>& conditions, std::string& out);

    // Row callbacks.
    bool InsertQelMeta(const EntityPtr& entity);
    // The steps the other callbacks share; `accept` is the kind's own filter (false: the row is skipped).
    template <class Row, class Filter>
    bool InsertRow(const EntityPtr& entity, const char* function, const char* rowClass, bool progressFromRow,
                   Filter accept);
    bool InsertQelMetaObjectEvent(const EntityPtr& entity);
    bool InsertQelMetaColor(const EntityPtr& entity);
    bool InsertQelMetaAdditional(const EntityPtr& entity);
    bool AddObjectRow(const EntityPtr& entity);
    // The shared first steps: false with the reason logged when the enumeration is to stop.
    bool CanTakeRow(const char* function);
    // The progress from the row's time, or (additional rows) from the latest time before it.
    void UpdateProgress(int64_t rowSeconds, bool fromRow);

    // Rows to records.
    std::shared_ptr<CVAR> MakeVAR(const CTBLQelMeta& row, const std::vector<std::shared_ptr<CTBLQelMetaObject>>* objects);
    std::shared_ptr<CVAR> MakeVAR(const CTBLQelMetaObjectEvent& row);
    std::shared_ptr<CVAR> MakeVAR(const CTBLQelMetaColor& row);
    std::shared_ptr<CVAR> MakeVAR(const CTBLQelMetaAdditional& row);
    // The part every row kind shares: camera, channel, thumbnail and the record itself.
    struct RecordParts {
        SystemTime time;
        std::string timeText;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<VARObject> objects;
        int32_t qelDeviceID = 0;
        int64_t thumbnailID = 0;
    };
    std::shared_ptr<CVAR> MakeRecord(RecordParts&& parts, bool additional);
    std::string GetThumbnailData(QelStorageKey key, int64_t thumbnailID);
    bool HasConfidentObject(const std::vector<std::shared_ptr<CTBLQelMetaObject>>& objects) const;

    std::atomic<int32_t> m_nMaxCount{kMaxCount};
    SystemTime m_stSliceStart{};
    SystemTime m_stSliceEnd{};
    std::map<int32_t, int64_t> m_mapLastTimes;
    std::map<int32_t, std::map<std::string, int64_t>> m_mapRepeats;
    FaceFeature m_afFaceFeature{};
    bool m_bFetchObjects = false;
    std::vector<std::shared_ptr<CTBLQelMeta>> m_vecRows;
    std::vector<std::shared_ptr<CTBLQelMetaObject>> m_vecObjectRows;
};
