// The event key of a found action: which storage names its configuration store, and the rest of the key taken
// from the action as a live event of that moment carried it.
#include "app/FoundActionKey.h"

#include "analytics/search/QelMetaSearcherEventActionHistory.h"
#include "core/DateTime.h"
#include "data/DataStore.h"
#include "management/GlobalDBInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// An analytics storage that knows the configuration stores it is given, by store key.
class KnownStores : public IQelMetaStorageHost, public IQelMetaStorage {
public:
    explicit KnownStores(const std::map<int32_t, int32_t>& storeIDs)
    {
        for (const auto& [storeKey, storeID] : storeIDs) {
            auto store = std::make_unique<CDataStore>();
            store->SetStoreID(storeID);
            m_stores[storeKey] = std::move(store);
        }
    }
    bool Open(const std::map<int32_t, IDataStore*>&, bool) override { return true; }
    std::shared_ptr<CTBLQelDatabase> GetLatestDatabase() override { return nullptr; }
    bool IsDateInfoLoaded() const override { return true; }
    std::map<int32_t, int32_t> GetDateInfo(int) const override { return {}; }
    std::map<QelStorageKey, DataAdapterPtr> CreateSearchAdapters() override { return {}; }
    IDataStore* GetStore(int32_t storeKey) override
    {
        const auto found = m_stores.find(storeKey);
        return found != m_stores.end() ? found->second.get() : nullptr;
    }

private:
    std::map<int32_t, std::unique_ptr<CDataStore>> m_stores;
};

TEST(FoundActionKeyTest, TheStoreIsNamedByTheGivenStorageElseByTheProgramsElseByItsKey)
{
    using StoreIDs = std::map<int32_t, int32_t>;  // store key -> the store's identifier
    KnownStores given(StoreIDs{{2, 1002}});
    KnownStores program(StoreIDs{{2, 2002}, {3, 2003}});
    const struct {
        const char* name;
        KnownStores* storage;         // handed to the builder
        KnownStores* programStorage;  // the program's analytics storage
        int32_t storeKey;             // of the action's analytics database
        int32_t dbIndex;
    } cases[] = {
        {"the given storage knows the store", &given, &program, 2, 1002},
        {"the given storage does not know it: its key", &given, &program, 3, 3},
        {"none given: the program's storage", nullptr, &program, 3, 2003},
        {"none given, the program's does not know it", nullptr, &program, 4, 4},
        {"no storage at all", nullptr, nullptr, 2, 2},
    };
    const SystemTime detected = ParseLocalDateTime("20240517130459250", 1);
    ASSERT_EQ(FormatSystemTimeText(detected, true).substr(0, 19), "2024-05-17 13:04:59");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGlobalDBInfo::GetInstance().SetQelMetaStorage(c.programStorage);
        ACTION_HISTORY_RESULT action;
        action.m_nQelKey = MakeQelStorageKey(c.storeKey, 7);
        action.m_nQelDeviceID = 41;
        action.m_stDetected = detected;
        action.m_nSubMilliseconds = 3;
        const _EVENT_KEY key = FoundActionEventKey(action, c.storage);
        EXPECT_EQ(key.m_nDBIndex, c.dbIndex);
        EXPECT_EQ(key.m_nQelDeviceID, 41);
        EXPECT_EQ(key.m_nNumber, 3);
        EXPECT_EQ(FormatSystemTimeText(key.m_stDetected, true), FormatSystemTimeText(detected, true));
        EXPECT_EQ(FormatSystemTimeText(key.m_stCreated, true), FormatSystemTimeText(detected, true));
    }
    CGlobalDBInfo::GetInstance().SetQelMetaStorage(nullptr);
}

}  // namespace
