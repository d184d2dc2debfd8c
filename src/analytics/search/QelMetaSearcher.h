#pragma once
// Searches of the metadata the analytics servers store in their own MariaDB databases: the search request,
// and the searcher base (its worker thread, the queue of waiting requests, one adapter per analytics database
// opened for searching, the index of recorded days, and the time and table-name helpers the searchers share).

#include "analytics/records/VAR.h"
#include "core/Lock.h"
#include "core/SystemTime.h"
#include "core/Thread.h"
#include "data/DataAdapter.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IDataStore;

// One requested camera.
struct SEARCH_DEVICE {
    int32_t m_nStoreID = 0;  // the data store's number; its last two decimal digits name the analytics server
    uint32_t m_nKey = 0;     // the camera's key in "TBL_Camera"
    std::string m_strTable;
};

// The search request: a plain record, copied whole.
struct META_SEARCH_PARM {
    int32_t m_nClassMatchMode = 0;
    SystemTime m_stStart{};
    SystemTime m_stEnd{};
    int32_t m_bAllDevices = 0;
    std::vector<SEARCH_DEVICE> m_vecDevices;
    std::vector<int32_t> m_listClassIDs;
    int32_t m_bWithThumbnail = 0;
    std::string m_strText;
    int32_t m_nFaceLevel = 0;
    int32_t m_nRepeatSeconds = 0;
    int32_t m_nMinConfidence = 0;
    int32_t m_nColorID1 = 0;
    int32_t m_nColorID2 = 0;
    int32_t m_nPlateMatch = 0;
    int32_t m_nMinMatchedLetters = 0;
    int32_t m_bPlateFlagged = 0;
    int32_t m_nResultKinds = 0;
    int32_t m_nRightEvent = -2;
    int32_t m_bSelectionBuilt = 0;
    std::array<uint8_t, 100> m_abClassSelected{};
    std::vector<int32_t> m_listExtraClassIDs;
    std::array<uint8_t, 100> m_abExtraClassSelected{};
    std::vector<int32_t> m_vecEventIDs;
    int32_t m_nHistoryMode = -1;
    int32_t m_nUserID = -1;
    int32_t m_nProcessed = -1;
    int32_t m_nAlarm = -1;
    int32_t m_bIDColumnsOnly = 0;
    int32_t m_nSearchKind = 0;

    void BuildSelection();
    bool HasClass(int32_t id);
    bool HasSecondClass(int32_t id);
    // Whether any item of the ","-separated text is selected.
    bool IsAnyClassSelected(const std::string& text);
    // The requested IDs "%d" joined by ",".
    std::string BuildClassIdList() const;
    // The action-result condition of a handled-event search (empty when none applies).
    std::string BuildAlarmResultCondition() const;
    // The QelDeviceID keys ("%d" joined by ",") of the requested cameras' analytics devices in the store: the
    // entries whose store number matches the store's ID modulo 100; search kind 3 keeps devices of servers
    // with face recognition, kind 4 devices with UseLPR.
    std::string BuildQelDeviceIdList(IDataStore& store) const;
    // The window becomes the one second that holds the time (end milliseconds 999): backward, from the
    // second's start to the time; forward, from the time to the second's end.
    void SetSecondWindow(const SystemTime& time, bool backward);
};

// A storage key (store key, QelDatabaseID) as one number that keeps their order: the key of the searchers'
// adapter maps and of the records they find. Each part keeps its whole 32-bit range (QelDatabaseID from 0 up).
using QelStorageKey = int64_t;
constexpr QelStorageKey MakeQelStorageKey(int32_t storeKey, int32_t databaseID)
{
    return static_cast<QelStorageKey>(storeKey) * 0x100000000LL + static_cast<uint32_t>(databaseID);
}
constexpr int32_t QelStorageStoreKey(QelStorageKey storageKey)
{
    return static_cast<int32_t>((storageKey - static_cast<uint32_t>(storageKey)) / 0x100000000LL);
}
constexpr int32_t QelStorageDatabaseID(QelStorageKey storageKey)
{
    return static_cast<int32_t>(static_cast<uint32_t>(storageKey));
}

// What the searchers need of the metadata storage: its recorded-day index and a database per analytics server.
class IQelMetaStorage {
public:
    virtual ~IQelMetaStorage() = default;
    virtual bool IsDateInfoLoaded() const = 0;
    // Family 0 event tables (day number -> 1 when stored per hour), 1 action tables (-> 1 with IsProcessed).
    virtual std::map<int32_t, int32_t> GetDateInfo(int family) const = 0;
    // Newly opened adapters by storage key (MakeQelStorageKey); the databases that cannot be opened are left
    // out (logged).
    virtual std::map<QelStorageKey, DataAdapterPtr> CreateSearchAdapters() = 0;
    // The configuration store of a store key (QelStorageStoreKey of an adapter's key), or none.
    virtual IDataStore* GetStore(int32_t /*storeKey*/) { return nullptr; }
    // Grows whenever the databases behind the adapters change: adapters made before are on the old ones.
    virtual uint64_t GetGeneration() const { return 0; }
};

// The identifier (IDataStore::GetStoreID) of the configuration store that lists a storage key's analytics
// database and holds its analytics devices: what event keys and search requests name a store by. The store key
// itself when there is no storage or it does not know the store.
int32_t QelStorageStoreID(IQelMetaStorage* storage, QelStorageKey storageKey);

class CQelMetaSearcherBase : public CThread {
public:
    CQelMetaSearcherBase();
    ~CQelMetaSearcherBase() override;

    // A copy of the request is queued; false, nothing queued, until the storage's day index is loaded.
    virtual bool AddSearch(const META_SEARCH_PARM& request);
    virtual void ClearSearches();
    int32_t GetSearchCount() const;

    // Starts the thread over the storage (not owned) unless it runs.
    bool Open(IQelMetaStorage* storage);
    // Stops the thread; the adapters are released once it has ended.
    bool Close();

    // Shared helpers.
    // "YYYYMMDD_HH" on a day stored per hour (a day missing from the index counts as one) unless forceDay;
    // else "YYYYMMDD".
    std::string MakeTableSuffix(const SystemTime& time, bool forceDay) const;
    // One object per class of the list text, by the request's match mode.
    std::vector<VARObject> MakeObjectsFromClassList(META_SEARCH_PARM& request, const std::string& text) const;
    void RefreshDateInfo(int family);
    bool HasRecordedDay(const SystemTime& time) const;
    int32_t GetDayTableLayout(const SystemTime& time) const;

    QelStorageKey GetCurrentQelKey() const { return m_nCurrentQelKey; }
    void SetCurrentQelKey(QelStorageKey key) { m_nCurrentQelKey = key; }

protected:
    virtual std::string ThreadName() const { return "QelMetaSearcher"; }
    bool DoJob() override;
    bool OnThreadEnd() override;
    // The oldest waiting request, once the storage is ready and at least one database is open.
    bool PopSearch(META_SEARCH_PARM& out);
    // The adapters made when there are none, or made again when the storage's databases changed since.
    void UseCurrentAdapters();
    void ReleaseAdapters();

    META_SEARCH_PARM m_stSearch;
    QelStorageKey m_nCurrentQelKey = 0;
    std::map<QelStorageKey, DataAdapterPtr> m_mapDataAdapters;
    uint64_t m_nAdapterGeneration = 0;  // the storage's generation the adapters were made in
    IQelMetaStorage* m_pStorageManager = nullptr;

private:
    mutable CLock m_lockSearches;
    std::vector<META_SEARCH_PARM> m_vecSearches;
    mutable CLock m_lockDateInfo;
    std::map<int32_t, int32_t> m_mapDateInfo;
};

// Seconds of a minus seconds of b, each as local time; a year below 1900 counts as 0.
int32_t DiffSeconds(const SystemTime& a, const SystemTime& b);
// "YYYY-MM-DD hh:mm:ss" with the sub-second part in 100 ns units.
SystemTime ParseDetectedTime(const std::string& text, int32_t syncPoint);
// The digits of the text, the milliseconds and the rest: "20201008123456789_123".
std::string MakeTimeKey(const std::string& text, int32_t syncPoint);
