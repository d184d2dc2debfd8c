// The cached store without a database: a store without a source, and a local-only staging store whose
// writes stay in its own cache (its source is another store).

#include "DataTestSupport.h"

#include "data/DataStore.h"
#include "data/tests/TBLDataGroup.h"
#include "data/tests/TBLDataItem.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::shared_ptr<CTBLDataGroup> LocalGroup(int32_t key, int32_t parent, const std::string& name = "g")
{
    auto group = std::make_shared<CTBLDataGroup>();
    group->SetGroupID(key);
    group->SetParentID(parent);
    group->SetNameColumn(name);
    return group;
}

std::shared_ptr<CTBLDataItem> LocalItem(int32_t key, int32_t group, int32_t other)
{
    auto item = std::make_shared<CTBLDataItem>();
    item->SetItemID(key);
    item->SetGroupID(group);
    item->SetOtherGroupID(other);
    return item;
}

// A staging store: local-only over a store without a source, change log on.
struct LocalStaging {
    CDataStore main;
    CDataStore staging;
    LocalStaging()
    {
        datatest::RegisterTables();
        staging.SetDataService(&main);
        staging.SetLocalOnly(true);
        staging.StartChangeLog();
    }
};

}  // namespace

TEST(DataStoreLocal, StoreWithoutSourceAnswersEmpty)
{
    datatest::RegisterTables();
    CDataStore store;
    EXPECT_EQ(store.GetTypeName(), "DataStore");
    EXPECT_EQ(store.GetDisplayName(), "DataStore" + std::to_string(store.GetStoreID()));
    EXPECT_GT(store.GetStoreID(), 0);
    EXPECT_EQ(store.GetDataService(), nullptr);
    EXPECT_EQ(store.GetConnectionID(), 0);
    EXPECT_EQ(store.BeginTransaction(), 0);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.GetEntity("TBL_DataGroup", 1), nullptr);
    EXPECT_EQ(store.GetEntity("", 1), nullptr);
    EXPECT_TRUE(store.GetEntityList("TBL_DataGroup").empty());
    EXPECT_EQ(store.GetEntityCount("TBL_DataGroup"), 0);
    EXPECT_EQ(store.GetEntityCount("TBL_DataGroup", std::nullopt), 0);
    EXPECT_EQ(store.GetTableVersion("TBL_DataGroup"), 0);  // no source: versions do not move
    EXPECT_EQ(store.FindEntityByKey("TBL_DataGroup", "GroupID", 1), nullptr);
    EXPECT_FALSE(store.DeleteEntityByKey("TBL_DataGroup", "GroupID", 1));

    CDataStore other;
    EXPECT_NE(other.GetStoreID(), store.GetStoreID());
    EXPECT_LT(store.CreateTransactionID(), -1);
}

TEST(DataStoreLocal, StagingWritesStayInTheCacheAndTheLog)
{
    LocalStaging s;
    auto group = LocalGroup(5, 0, "first");
    ASSERT_TRUE(s.staging.AddEntity(*group));
    EntityPtr cached = s.staging.GetEntity("TBL_DataGroup", 5);
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(cached.get(), group.get());  // the store keeps its own copy
    EXPECT_EQ(cached->GetOwner(), &s.staging);
    EXPECT_EQ(cached->GetOwnerAs<IDataStore>(), &s.staging);
    const int32_t version = s.staging.GetTableVersion("TBL_DataGroup");
    EXPECT_GE(version, 1);
    EXPECT_TRUE(s.main.GetEntityList("TBL_DataGroup").empty());

    // A partial update changes only the listed column of the cached object, which keeps its identity.
    auto changed = LocalGroup(5, 9, "second");
    const ColumnList nameOnly{"name"};
    ASSERT_TRUE(s.staging.UpdateEntity(*changed, &nameOnly));
    auto& row = static_cast<CTBLDataGroup&>(*s.staging.GetEntity("TBL_DataGroup", 5));
    EXPECT_EQ(&row, cached.get());
    EXPECT_EQ(row.GetNameColumn(), "second");
    EXPECT_EQ(row.GetParentID(), 0);
    EXPECT_EQ(s.staging.GetTableVersion("TBL_DataGroup"), version + 1);

    std::vector<TransactionChange> log = s.staging.GetChangeLog();
    ASSERT_EQ(log.size(), 1u);  // the add carries the update
    EXPECT_EQ(log[0].kind, kChangeAdded);
    EXPECT_EQ(static_cast<CTBLDataGroup&>(*log[0].entity).GetNameColumn(), "second");

    ASSERT_TRUE(s.staging.DeleteEntity(row));
    EXPECT_EQ(s.staging.GetEntity("TBL_DataGroup", 5), nullptr);
    EXPECT_TRUE(s.staging.GetChangeLog().empty());  // added and deleted: nothing to replay
}

TEST(DataStoreLocal, BatchReachesTheCacheOnlyAtCommit)
{
    LocalStaging s;
    const int32_t batch = s.staging.CreateTransactionID();
    ASSERT_LT(batch, -1);
    ASSERT_TRUE(s.staging.AddEntity(*LocalGroup(1, 0), batch));
    EXPECT_EQ(s.staging.GetEntity("TBL_DataGroup", 1), nullptr);
    EXPECT_TRUE(s.staging.RollbackTransaction(batch));
    EXPECT_TRUE(s.staging.CommitTransaction(batch));  // nothing left to apply
    EXPECT_EQ(s.staging.GetEntity("TBL_DataGroup", 1), nullptr);

    const int32_t second = s.staging.CreateTransactionID();
    ASSERT_TRUE(s.staging.AddEntity(*LocalGroup(2, 0, "a"), second));
    ASSERT_TRUE(s.staging.UpdateEntity(*LocalGroup(2, 0, "b"), second));
    ASSERT_TRUE(s.staging.CommitTransaction(second));
    auto group = std::static_pointer_cast<CTBLDataGroup>(s.staging.GetEntity("TBL_DataGroup", 2));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNameColumn(), "b");
}

// Under a transaction a row to update or delete is looked for in the table's list before its change is kept: an
// update of a row the store lacks is refused with its line at once; a delete of one is told and does nothing at
// the commit.
TEST(DataStoreLocal, ATransactionLooksForTheRowItChangesFirst)
{
    LocalStaging s;
    ASSERT_TRUE(s.staging.AddEntity(*LocalGroup(1, 0, "kept")));
    const auto lines = [](const std::string& text) { return datatest::LogLinesWith(text).size(); };
    const std::string missingUpdate = "ERROR - Can't find 'TBL_DataGroup:71' entity in store.";
    const std::string missingDelete = "INFO - Can't find 'TBL_DataGroup:72' entity in store.";
    const size_t updatesBefore = lines(missingUpdate);
    const size_t deletesBefore = lines(missingDelete);
    const int32_t batch = s.staging.CreateTransactionID();
    EXPECT_FALSE(s.staging.UpdateEntity(*LocalGroup(71, 0, "nowhere"), batch));
    EXPECT_EQ(lines(missingUpdate), updatesBefore + 1);
    EXPECT_TRUE(s.staging.DeleteEntity(*LocalGroup(72, 0), batch));
    EXPECT_EQ(lines(missingDelete), deletesBefore + 1);
    EXPECT_TRUE(s.staging.UpdateEntity(*LocalGroup(1, 0, "changed"), batch));
    ASSERT_TRUE(s.staging.CommitTransaction(batch));
    EXPECT_EQ(s.staging.GetEntityCount("TBL_DataGroup"), 1);
    EXPECT_EQ(static_cast<CTBLDataGroup&>(*s.staging.GetEntity("TBL_DataGroup", 1)).GetNameColumn(), "changed");
}

TEST(DataStoreLocal, CascadeDeletesSetsZeroAndStopsOnCycles)
{
    LocalStaging s;
    // 1 is its own parent; 2 and 3 are each other's parent; 4 is a child of 1.
    for (const auto& group : {LocalGroup(1, 1), LocalGroup(2, 3), LocalGroup(3, 2), LocalGroup(4, 1)}) {
        ASSERT_TRUE(s.staging.AddEntity(*group));
    }
    ASSERT_TRUE(s.staging.AddEntity(*LocalItem(10, 4, 0)));  // deleted with group 4
    ASSERT_TRUE(s.staging.AddEntity(*LocalItem(11, 2, 1)));  // its second link to group 1 becomes 0
    ASSERT_TRUE(s.staging.AddEntity(*LocalItem(12, 2, 4)));  // its second link to group 4 becomes 0

    ASSERT_TRUE(s.staging.DeleteEntity(*s.staging.GetEntity("TBL_DataGroup", 1)));
    EXPECT_EQ(s.staging.GetEntity("TBL_DataGroup", 1), nullptr);
    EXPECT_EQ(s.staging.GetEntity("TBL_DataGroup", 4), nullptr);
    EXPECT_EQ(s.staging.GetEntity("TBL_DataItem", 10), nullptr);
    auto item11 = std::static_pointer_cast<CTBLDataItem>(s.staging.GetEntity("TBL_DataItem", 11));
    auto item12 = std::static_pointer_cast<CTBLDataItem>(s.staging.GetEntity("TBL_DataItem", 12));
    ASSERT_NE(item11, nullptr);
    ASSERT_NE(item12, nullptr);
    EXPECT_EQ(item11->GetOtherGroupID(), 0);
    EXPECT_EQ(item11->GetGroupID(), 2);
    EXPECT_EQ(item12->GetOtherGroupID(), 0);

    ASSERT_TRUE(s.staging.DeleteEntity(*s.staging.GetEntity("TBL_DataGroup", 2)));
    EXPECT_EQ(s.staging.GetEntity("TBL_DataGroup", 2), nullptr);
    EXPECT_EQ(s.staging.GetEntity("TBL_DataGroup", 3), nullptr);
    EXPECT_EQ(s.staging.GetEntity("TBL_DataItem", 11), nullptr);
    EXPECT_EQ(s.staging.GetEntityCount("TBL_DataGroup"), 0);
}

TEST(DataStoreLocal, RelatedRowsFollowTheChildTableVersion)
{
    LocalStaging s;
    ASSERT_TRUE(s.staging.AddEntity(*LocalItem(1, 7, 0)));
    EXPECT_EQ(s.staging.GetRelatedEntities("TBL_DataGroup", 7, "TBL_DataItem", "groupid").size(), 1u);
    ASSERT_TRUE(s.staging.AddEntity(*LocalItem(2, 7, 0)));
    const EntityMap related = s.staging.GetRelatedEntities("TBL_DataGroup", 7, "TBL_DataItem", "GroupID");
    ASSERT_EQ(related.size(), 2u);
    EXPECT_EQ(related.at(2), s.staging.GetEntity("TBL_DataItem", 2));
    EXPECT_TRUE(s.staging.GetRelatedEntities("TBL_DataGroup", 8, "TBL_DataItem", "GroupID").empty());

    // Without a source versions do not move, so a grouping built before stays as it was.
    CDataStore plain;
    ASSERT_TRUE(plain.AddEntity(*LocalItem(1, 7, 0)));
    EXPECT_EQ(plain.GetRelatedEntities("TBL_DataGroup", 7, "TBL_DataItem", "GroupID").size(), 1u);
    ASSERT_TRUE(plain.AddEntity(*LocalItem(2, 7, 0)));
    EXPECT_EQ(plain.GetRelatedEntities("TBL_DataGroup", 7, "TBL_DataItem", "GroupID").size(), 1u);
    plain.UnloadEntityList("TBL_DataItem");
    EXPECT_TRUE(plain.GetEntityList("TBL_DataItem").empty());
}

TEST(DataStoreLocal, ClonesOfTheCacheHaveNoOwner)
{
    LocalStaging s;
    ASSERT_TRUE(s.staging.AddEntity(*LocalGroup(3, 0, "x")));
    EntityMap clones;
    ASSERT_TRUE(s.staging.GetEntityList("TBL_DataGroup", std::string("WHERE ignored"), clones));
    ASSERT_EQ(clones.size(), 1u);
    EXPECT_NE(clones.at(3), s.staging.GetEntity("TBL_DataGroup", 3));
    EXPECT_EQ(clones.at(3)->GetOwner(), nullptr);
    s.staging.Clear();
    EXPECT_EQ(s.staging.GetEntity("TBL_DataGroup", 3), nullptr);
}
