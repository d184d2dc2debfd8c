// The colour catalogue against the sample ColorDef.xml (tests/data/Setting).

#include "VARTestSupport.h"
#include "analytics/catalogues/QelColorManager.h"
#include "TestServices.h"

#include <gtest/gtest.h>

namespace {

TEST(QelColorManagerTest, NamesColoursAndIDs)
{
    CQelColorManager colors;
    ASSERT_TRUE(colors.LoadSettings(vartest::DataPath("Setting")));
    EXPECT_EQ(colors.GetColors({2, 7, 1}), (std::vector<uint32_t>{16711680, 0, 255}));
    EXPECT_EQ(colors.GetColorNames({2, 7, 1}), "Blue,Red");
    EXPECT_EQ(colors.GetColorNames({4}), "빨강");
    EXPECT_EQ(colors.GetColorNames({}), "");
    EXPECT_TRUE(colors.GetColors({}).empty());

    const std::pair<const char*, int32_t> ids[] = {
        {"blue", 2}, {"BLUE", 2}, {"Red", 1}, {"빨강", 4}, {"purple", 0}, {"", 0},
        {"Grey", 0}, {"gray", 5},  // the later element of ID 5 replaced the earlier
    };
    for (const auto& [name, id] : ids) {
        EXPECT_EQ(colors.GetColorID(name), id) << name;
    }
    EXPECT_EQ(colors.GetColors({5}), (std::vector<uint32_t>{0x7F7F7F}));
}

TEST(QelColorManagerTest, MissingFileLeavesTheCatalogueEmpty)
{
    zemtest::TempDir empty;
    CQelColorManager colors;
    EXPECT_FALSE(colors.LoadSettings(empty.Path()));
    EXPECT_EQ(colors.GetColorNames({1, 2}), "");
    EXPECT_EQ(colors.GetColors({1, 2}), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(colors.GetColorID("Red"), 0);
}

}  // namespace
