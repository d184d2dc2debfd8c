#include "core/StrList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> StrListItems(const CStrList& list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

struct StrListSplitCase {
    std::string text;
    std::string separator;
    std::vector<std::string> pieces;
};

}  // namespace

TEST(StrList, SplitDropsEmptyPieces)
{
    const StrListSplitCase cases[] = {
        {"", ",", {}},
        {"a", ",", {"a"}},
        {"a,b,c", ",", {"a", "b", "c"}},
        {",a", ",", {"a"}},
        {"a,", ",", {"a"}},
        {"a,,b", ",", {"a", "b"}},
        {",,,", ",", {}},
        {" a , b ", ",", {" a ", " b "}},
        {"id=1&&name=x&", "&", {"id=1", "name=x"}},
        {"a<>b<><>c", "<>", {"a", "b", "c"}},
        {"a<b", "<>", {"a<b"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        CStrList list;
        list.Add("left over");
        EXPECT_EQ(list.Split(c.text, c.separator), static_cast<int>(c.pieces.size())) << c.text;
        EXPECT_EQ(StrListItems(list), c.pieces) << c.text;
    }
}

TEST(StrList, JoinPutsCommaOnlyAfterNonEmptyText)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b", "c"}, "a,b,c"},
        {{"", "a"}, "a"},
        {{"a", "", "b"}, "a,,b"},
        {{"1 2", "3"}, "1 2,3"},
    };
    for (const auto& [items, joined] : cases) {
        CStrList list;
        for (const auto& item : items) {
            list.Add(item);
        }
        EXPECT_EQ(list.Join(), joined);
        EXPECT_EQ(list.GetCount(), static_cast<int>(items.size()));
    }
}

TEST(StrList, IndexOutsideReadsEmptyAndCopyTakesTheOthersTexts)
{
    CStrList list;
    list.Split("x;y", ";");
    EXPECT_EQ(list[0], "x");
    EXPECT_EQ(list[1], "y");
    EXPECT_EQ(list[2], "");
    EXPECT_EQ(list[-1], "");

    CStrList other;
    other.Split("1,2,3", ",");
    list = other;
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Join(), "1,2,3");
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(other.GetCount(), 3);
}

TEST(StrListEx, SplitKeepsEmptyPieces)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
    };
    for (const auto& [text, pieces] : cases) {
        CStrListEx list;
        EXPECT_EQ(list.Split(text, ','), static_cast<int>(pieces.size())) << text;
        EXPECT_EQ(StrListItems(list), pieces) << text;
    }
}
