#include "entity/KeyPath.h"
#include "entity/KeyValueData.h"
#include "entity/RelationInfo.h"

#include <gtest/gtest.h>

TEST(KeyValueData, FindMakesTheKeyCurrent)
{
    CKeyValueData record;
    EXPECT_EQ(record.Add("name", "Gate"), 0);
    EXPECT_EQ(record.Add("port", ""), 1);
    EXPECT_TRUE(record.Find("name"));
    EXPECT_EQ(record.GetCurrentIndex(), 0);
    EXPECT_EQ(record.GetValue(), "Gate");
    EXPECT_TRUE(record.Find("port"));
    EXPECT_EQ(record.GetValue(), "");
    // Exact, case-sensitive keys.
    EXPECT_FALSE(record.Find("Name"));
    EXPECT_EQ(record.GetCurrentIndex(), -1);
    EXPECT_EQ(record.GetValue(), "");
    EXPECT_EQ(record.FindValue("Name"), nullptr);
    ASSERT_NE(record.FindValue("name"), nullptr);
    EXPECT_EQ(*record.FindValue("name"), "Gate");
    // A repeated key names the later value.
    record.Add("name", "Door");
    EXPECT_EQ(*record.FindValue("name"), "Door");
    EXPECT_EQ(record.GetCount(), 2);
}

TEST(KeyValueData, ReadsACallersRowInPlace)
{
    CKeyValueData::KeyIndex columns{{"no", 0}, {"name", 1}, {"extra", 5}};
    std::vector<std::string> row{"7", "Gate"};
    CKeyValueData record(columns, row);
    EXPECT_EQ(*record.FindValue("no"), "7");
    row[1] = "Door";
    EXPECT_EQ(*record.FindValue("name"), "Door");
    // A position past the row reads as an empty value, not as absent.
    ASSERT_NE(record.FindValue("extra"), nullptr);
    EXPECT_EQ(*record.FindValue("extra"), "");
    // Adding copies the row first; the caller's row stays as it was.
    record.Add("more", "x");
    EXPECT_EQ(*record.FindValue("name"), "Door");
    EXPECT_EQ(*record.FindValue("more"), "x");
    EXPECT_EQ(row.size(), 2u);
}

TEST(KeyPath, Forms)
{
    EXPECT_EQ(MakeKeyPath("Result"), "$Result$");
    EXPECT_EQ(MakeIndexedKeyPath("Item", 3), "$Item%3$");
    EXPECT_EQ(MakeIndexedKeyPath("Item", 0), "$Item$");
    EXPECT_EQ(MakeIndexedKeyPath("Item", -1), "$Item$");
    EXPECT_EQ(AppendKeyPath("$Result$", "Code"), "$Result$$Code$");
    EXPECT_EQ(AppendKeyPath("$Result$", "$Code$"), "$Result$$Code$");
    EXPECT_EQ(AppendKeyPath("$List$", MakeIndexedKeyPath("Item", 2)), "$List$$Item%2$");
}

TEST(RelationInfo, Fields)
{
    CRelationInfo relation("TBL_Child", "ParentID", 0, kRelationSetZero);
    CRelationInfo copy = relation;
    EXPECT_EQ(copy.GetChildTable(), "TBL_Child");
    EXPECT_EQ(copy.GetChildColumn(), "ParentID");
    EXPECT_EQ(copy.GetReserved(), 0);
    EXPECT_EQ(copy.GetAction(), 2);
}
