#include "entity/ColumnIndex.h"
#include "entity/JsonSerializer.h"
#include "entity/KeyPath.h"
#include "entity/KeyValueData.h"
#include "entity/KeyValueMatch.h"
#include "entity/RelationInfo.h"
#include "entity/tests/RegisterSampleTables.h"
#include "entity/tests/TBLSampleDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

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

TEST(KeyValueData, MatchedColumnsAreThoseTheRecordHolds)
{
    CKeyValueData::KeyIndex keys{{"b", 0}, {"d", 1}, {"e", 7}, {"z", 2}};
    const std::vector<std::string> row{"B", "D", "Z"};
    const CKeyValueData record(keys, row);
    // Names in byte order, one repeated, some absent from the record, and a key past the row.
    const std::string_view names[] = {"a", "b", "b", "c", "d", "e", "y"};
    std::vector<std::pair<size_t, std::string>> taken;
    MatchKeyValueColumns(record, names, std::size(names),
                         [&](size_t i, const std::string& value) { taken.emplace_back(i, value); });
    const std::vector<std::pair<size_t, std::string>> expected{{1, "B"}, {2, "B"}, {4, "D"}, {5, ""}};
    EXPECT_EQ(taken, expected);
    // Whatever the names, exactly the columns FindValue finds.
    for (size_t i = 0; i < std::size(names); ++i) {
        const bool found = std::any_of(taken.begin(), taken.end(), [&](const auto& t) { return t.first == i; });
        EXPECT_EQ(found, record.FindValue(names[i]) != nullptr) << names[i];
    }
}

// A row read over the class's own column index is taken place by place; it must give the entity that the same
// names and values give in any other record.
TEST(KeyValueData, RowsOverTheClassIndexReadAsAnyRecord)
{
    RegisterSampleTables();
    const CKeyValueData::KeyIndex* index = FindColumnIndex("TBL_SampleDevice");
    ASSERT_NE(index, nullptr);
    std::vector<std::string> row(index->size());
    for (const auto& [name, place] : *index) {
        row[static_cast<size_t>(place)] = name == "name" || name == "memo" ? "text of " + name : "3";
    }
    row[static_cast<size_t>(index->at("datetimeadded"))] = "2024-05-06 07:08:09";
    row[static_cast<size_t>(index->at("memo"))].clear();
    for (const size_t length : {row.size(), row.size() - 1}) {
        std::vector<std::string> values(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(length));
        CKeyValueData owned;
        for (const auto& [name, place] : *index) {
            // A place past a short row reads as empty.
            const size_t at = static_cast<size_t>(place);
            owned.Add(name, at < values.size() ? values[at] : std::string());
        }
        CTBLSampleDevice byPlace;
        CTBLSampleDevice byName;
        byPlace.SetColumnValues(CKeyValueData(*index, values));
        byName.SetColumnValues(owned);
        EXPECT_EQ(CJsonSerializer::ToJson(byPlace), CJsonSerializer::ToJson(byName)) << length;
        EXPECT_EQ(byPlace.GetNameColumn(), "text of name");
        // The same texts as views: taken alike from a whole row; a short row is refused and changes nothing.
        const std::vector<std::string_view> texts(values.begin(), values.end());
        CTBLSampleDevice byTexts;
        const std::string untouched = CJsonSerializer::ToJson(byTexts);
        const bool whole = length == row.size();
        EXPECT_EQ(byTexts.SetColumnTexts(texts.data(), texts.size()), whole);
        EXPECT_EQ(CJsonSerializer::ToJson(byTexts), whole ? CJsonSerializer::ToJson(byPlace) : untouched);
    }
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
