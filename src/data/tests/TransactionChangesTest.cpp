// Merging of pending cache changes per transaction.

#include "DataTestSupport.h"

#include "data/TransactionChanges.h"
#include "data/tests/TBLDataDevice.h"
#include "data/tests/TBLDataItem.h"

#include <gtest/gtest.h>

#include <memory>

using datatest::MakeDevice;

namespace {

struct ChangeStep {
    int32_t kind;
    const char* name;
};

struct ChangeMergeCase {
    const char* what;
    std::vector<ChangeStep> steps;
    std::vector<int32_t> expectedKinds;
    const char* expectedName;  // the name the single remaining entry carries ("" when none is checked)
};

}  // namespace

TEST(TransactionChanges, MergesFollowTheTable)
{
    const ChangeMergeCase cases[] = {
        {"add + update", {{kChangeAdded, "a"}, {kChangeUpdated, "b"}}, {kChangeAdded}, "b"},
        {"update + update", {{kChangeUpdated, "a"}, {kChangeUpdated, "b"}}, {kChangeUpdated}, "b"},
        {"add + delete", {{kChangeAdded, "a"}, {kChangeDeleted, "a"}}, {}, ""},
        {"update + delete", {{kChangeUpdated, "a"}, {kChangeDeleted, "a"}}, {kChangeDeleted}, "a"},
        {"delete + update", {{kChangeDeleted, "a"}, {kChangeUpdated, "b"}}, {kChangeDeleted}, "a"},
        {"add + update + delete", {{kChangeAdded, "a"}, {kChangeUpdated, "b"}, {kChangeDeleted, "b"}}, {}, ""},
        {"delete + add", {{kChangeDeleted, "a"}, {kChangeAdded, "b"}}, {kChangeDeleted, kChangeAdded}, ""},
    };
    for (const ChangeMergeCase& c : cases) {
        CTransactionChanges changes;
        for (const ChangeStep& step : c.steps) {
            changes.AddChange(-5, step.kind, MakeDevice(7, step.name));
        }
        const std::vector<TransactionChange> got = changes.GetChanges(-5);
        std::vector<int32_t> kinds;
        for (const TransactionChange& change : got) {
            kinds.push_back(change.kind);
        }
        EXPECT_EQ(kinds, c.expectedKinds) << c.what;
        EXPECT_TRUE(changes.HasChanges(-5)) << c.what;
        if (got.size() == 1 && c.expectedName[0] != '\0') {
            EXPECT_EQ(static_cast<CTBLDataDevice&>(*got[0].entity).GetNameColumn(), c.expectedName) << c.what;
        }
    }
}

TEST(TransactionChanges, EqualKeysOfDifferentTablesAreDifferentRows)
{
    datatest::RegisterTables();
    CTransactionChanges changes;
    auto item = std::make_shared<CTBLDataItem>();
    item->SetKey(7);
    changes.AddChange(3, kChangeUpdated, MakeDevice(7, "a"));
    changes.AddChange(3, kChangeUpdated, item);
    EXPECT_EQ(changes.GetChanges(3).size(), 2u);
}

TEST(TransactionChanges, NumbersNeverMerge)
{
    CTransactionChanges changes;
    changes.AddChange(1, kChangeAdded, MakeDevice(7, "a"));
    changes.AddChange(2, kChangeDeleted, MakeDevice(7, "a"));
    ASSERT_EQ(changes.GetChanges(1).size(), 1u);
    ASSERT_EQ(changes.GetChanges(2).size(), 1u);
    EXPECT_EQ(changes.GetChanges(2)[0].kind, kChangeDeleted);
    changes.RemoveChanges(1);
    changes.RemoveChanges(99);
    EXPECT_FALSE(changes.HasChanges(1));
    EXPECT_TRUE(changes.GetChanges(99).empty());
    changes.Clear();
    EXPECT_FALSE(changes.HasChanges(2));
}

TEST(TransactionChanges, PartialUpdatesMergeOnlyTheirColumns)
{
    CTransactionChanges changes;
    const std::vector<std::string> nameOnly{"Name"};
    const std::vector<std::string> portOnly{"PORT"};
    changes.AddChange(4, kChangeUpdated, MakeDevice(7, "a", 100), &nameOnly);
    changes.AddChange(4, kChangeUpdated, MakeDevice(7, "b", 200), &portOnly);
    std::vector<TransactionChange> got = changes.GetChanges(4);
    ASSERT_EQ(got.size(), 1u);
    auto& device = static_cast<CTBLDataDevice&>(*got[0].entity);
    EXPECT_EQ(device.GetNameColumn(), "a");  // the second update did not list the name
    EXPECT_EQ(device.GetPort(), 200);
    ASSERT_TRUE(got[0].columns.has_value());
    EXPECT_EQ(*got[0].columns, (std::vector<std::string>{"Name", "PORT"}));

    // A whole-row update makes the entry whole.
    changes.AddChange(4, kChangeUpdated, MakeDevice(7, "c", 300));
    got = changes.GetChanges(4);
    EXPECT_FALSE(got[0].columns.has_value());
    EXPECT_EQ(static_cast<CTBLDataDevice&>(*got[0].entity).GetNameColumn(), "c");
}
