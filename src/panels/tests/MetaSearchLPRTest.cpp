// The licence-plate search request: every refusal with its text, and the plate clean-up per match kind.

#include "panels/MetaSearchLPR.h"

#include <gtest/gtest.h>

namespace lprtest {

LprSearchInput Input(const std::string& plate, int kind, const std::string& letters = "3")
{
    LprSearchInput input;
    input.devices = {SEARCH_DEVICE{1, 11, "TBL_Camera"}, SEARCH_DEVICE{1, 11, "TBL_Camera"}};
    input.plate = plate;
    input.matchKind = kind;
    input.letterCount = letters;
    input.interval = "5";
    return input;
}

TEST(LprSearchTest, RefusalsAndTheirTexts)
{
    struct Case {
        std::string plate;
        int kind;
        std::string letters;
        bool ok;
        int text;
    };
    const Case cases[] = {
        {"12AB", -1, "3", false, 392},  // no match kind
        {"", 0, "3", true, 0},          // contains, nothing typed: no plate condition
        {"", 1, "3", false, 431},       // exact needs a text
        {"12AB", 1, "3", true, 0},
        {"12AB", 2, "0", false, 431},   // letter count below 1
        {"12AB", 2, "5", false, 431},   // more letters than the plate has
        {"12AB", 2, "", false, 431},    // empty box
        {"12AB", 2, "x4", false, 431},  // not a number
        {"12AB", 2, "4", true, 0},
        {"", 2, "1", false, 431},
        {"12%%", 2, "4", true, 0},      // counted before the clean-up
        {"12AB", 7, "3", false, 0},     // unknown kind: refused without a message
    };
    for (const Case& c : cases) {
        const LprSearchResult result = MakeLprSearchParm(Input(c.plate, c.kind, c.letters));
        EXPECT_EQ(result.ok, c.ok) << c.plate << " kind " << c.kind << " letters '" << c.letters << "'";
        EXPECT_EQ(result.refusalText, c.text) << c.plate << " kind " << c.kind;
    }
    LprSearchInput none = Input("12AB", 1);
    none.devices.clear();
    EXPECT_EQ(MakeLprSearchParm(none).refusalText, 109);
}

TEST(LprSearchTest, CleanUpPerMatchKind)
{
    struct Case {
        std::string plate;
        int kind;
        std::string expected;
    };
    const Case cases[] = {
        {"12?A*B", 0, "12AB"},  {"12?A*B", 1, "12?A*B"}, {"12?A*B", 2, "12AB"},
        {"1_2%A;B", 0, "12AB"}, {"1_2%A;B", 1, "12AB"},  {"1_2%A;B", 2, "12AB"},
        {"?*_%;", 1, "?*"},     {"' OR ''='", 0, "' OR ''='"},  // quotes stay text: the search binds it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanPlateText(c.plate, c.kind), c.expected) << c.plate << " kind " << c.kind;
    }
}

TEST(LprSearchTest, TheRequestCarriesTheKindClassIntervalAndEveryChosenCamera)
{
    LprSearchInput input = Input("34*XY", 2, "2 letters");
    input.interval = "12s";
    input.plateFlag = true;
    const LprSearchResult result = MakeLprSearchParm(input);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.request.m_nSearchKind, 4);
    EXPECT_EQ(result.request.m_strText, "34XY");
    EXPECT_EQ(result.request.m_nPlateMatch, 2);
    EXPECT_EQ(result.request.m_nMinMatchedLetters, 2);
    EXPECT_EQ(result.request.m_nRepeatSeconds, 12);
    EXPECT_EQ(result.request.m_bPlateFlagged, 1);
    EXPECT_EQ(result.request.m_listClassIDs, std::vector<int32_t>{21});
    EXPECT_EQ(result.request.m_vecDevices.size(), 2u);  // a camera chosen under two groups is listed twice
    EXPECT_EQ(LeadingDecimal("007x"), 7);
    EXPECT_EQ(LeadingDecimal(""), 0);
}

}  // namespace lprtest
