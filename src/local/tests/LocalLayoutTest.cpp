#include "local/LocalLayout.h"

#include "LocalTestSupport.h"
#include "core/XmlCfg.h"
#include "entity/EntityFactory.h"
#include "local/LocalFile.h"

#include <gtest/gtest.h>

namespace {

LayoutCellPtr MakeCell(int32_t id, int32_t layoutID, const std::string& stream, const std::string& leftTop,
                       const std::string& rightBottom)
{
    auto cell = std::make_shared<CLayoutCell>();
    cell->SetLayoutCellID(id);
    cell->SetLayoutID(layoutID);
    cell->SetStream(stream);
    cell->SetLeftTop(leftTop);
    cell->SetRightBottom(rightBottom);
    return cell;
}

LocalLayoutPtr MakeLayout(int32_t id, int32_t rows, int32_t cols, const std::string& stream)
{
    auto layout = std::make_shared<CLocalLayout>();
    layout->SetLayoutID(id);
    layout->SetLayoutName("#Fixed#_" + std::to_string(rows) + "x" + std::to_string(cols));
    layout->SetRows(rows);
    layout->SetCols(cols);
    layout->SetDefaultStream(stream);
    return layout;
}

std::vector<LocalLayoutPtr> ReadLayouts(const std::string& path)
{
    CXmlCfg document;
    EXPECT_TRUE(document.ToCfgCore(path, {"Layout", "Cell"}));
    std::vector<LocalLayoutPtr> layouts;
    const int count = HasCfgPathKey(document, "$Layouts$", "Layout");
    for (int k = 1; k <= count; ++k) {
        auto layout = std::make_shared<CLocalLayout>();
        layout->LoadFromCfg(document, "", static_cast<uint32_t>(k));
        layouts.push_back(layout);
    }
    return layouts;
}

void ExpectSameLayout(const CLocalLayout& a, const CLocalLayout& b)
{
    EXPECT_EQ(a.GetColumnValues().size(), b.GetColumnValues().size());
    for (size_t i = 0; i < a.GetColumnValues().size(); ++i) {
        EXPECT_EQ(a.GetColumnValues()[i].GetValue(), b.GetColumnValues()[i].GetValue());
    }
    ASSERT_EQ(a.GetCells().size(), b.GetCells().size());
    for (auto ia = a.GetCells().begin(), ib = b.GetCells().begin(); ia != a.GetCells().end(); ++ia, ++ib) {
        const auto va = ia->second->GetColumnValues();
        const auto vb = ib->second->GetColumnValues();
        for (size_t i = 0; i < va.size(); ++i) {
            EXPECT_EQ(va[i].GetValue(), vb[i].GetValue()) << va[i].GetName();
        }
    }
}

}  // namespace

TEST(LocalLayout, FixedLayoutsFileWithMergedCellsRoundTrips)
{
    std::vector<LocalLayoutPtr> layouts = {MakeLayout(1, 2, 2, "High"), MakeLayout(2, 3, 3, "High"),
                                           MakeLayout(3, 4, 4, "Low")};
    layouts[1]->AddCell(MakeCell(12, 2, "High", "1,1", "2,2"));
    layouts[2]->AddCell(MakeCell(31, 3, "High", "1,1", "2,2"));
    layouts[2]->AddCell(MakeCell(30, 3, "Low", "3,3", "4,4"));
    layouts[2]->AddCell(MakeCell(33, 3, "", "1,3", "2,4"));

    CXmlCfg document;
    for (size_t k = 0; k < layouts.size(); ++k) {
        layouts[k]->SaveToCfg(document, "", static_cast<uint32_t>(k + 1));
    }
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/FixedLayouts.xml";
    ASSERT_TRUE(WriteCfgFile(document, path));
    EXPECT_EQ(localtest::XmllintErrors(path), "");

    std::vector<LocalLayoutPtr> back = ReadLayouts(path);
    ASSERT_EQ(back.size(), layouts.size());
    for (size_t k = 0; k < layouts.size(); ++k) {
        SCOPED_TRACE(k);
        ExpectSameLayout(*layouts[k], *back[k]);
    }
    // Cells come back ordered by identifier.
    std::vector<int32_t> ids;
    for (const auto& [id, cell] : back[2]->GetCells()) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{30, 31, 33}));
    EXPECT_EQ(back[2]->GetCells().at(30)->GetLeftTop(), "3,3");
}

TEST(LocalLayout, CellsWithOneIdentifierLeaveTheLaterOne)
{
    CXmlCfg document;
    ASSERT_TRUE(document.ToCfg("<Layouts><Layout><Name>#Fixed#_2x2</Name>"
                               "<Cell><LayoutCellID>5</LayoutCellID><Stream>High</Stream></Cell>"
                               "<Cell><LayoutCellID>5</LayoutCellID><Stream>Low</Stream></Cell>"
                               "<Cell><Stream>NoID</Stream></Cell><Cell><Stream>NoID2</Stream></Cell>"
                               "</Layout></Layouts>",
                               {"Layout", "Cell"}));
    CLocalLayout layout;
    layout.LoadFromCfg(document, "", 1);
    // Cells without an identifier keep the fresh ones they were made with, so they never collide.
    ASSERT_EQ(layout.GetCells().size(), 3u);
    EXPECT_EQ(layout.GetCells().at(5)->GetStream(), "Low");
    EXPECT_EQ(layout.GetLayoutName(), "#Fixed#_2x2");
    EXPECT_EQ(layout.GetLayoutID(), 0);
}

TEST(LocalLayout, SavingOverALayoutWithMoreCellsLeavesTheSurplus)
{
    CLocalLayout big;
    big.AddCell(MakeCell(1, 0, "a", "", ""));
    big.AddCell(MakeCell(2, 0, "b", "", ""));
    CXmlCfg document;
    big.SaveToCfg(document, "", 1);
    CLocalLayout small;
    small.AddCell(MakeCell(7, 0, "c", "", ""));
    small.SaveToCfg(document, "", 1);
    EXPECT_EQ(document.GetValue("$Layouts$$Layout%1$$Cell%1$$Stream$"), "c");
    EXPECT_EQ(document.GetValue("$Layouts$$Layout%1$$Cell%2$$Stream$"), "b");
}

TEST(LocalLayout, ChannelCount)
{
    struct Case {
        const char* name;
        int rows;
        int cols;
        int channels;
    } cases[] = {
        {"#Fixed#_3x3", 3, 3, 9}, {"", 2, 5, 10},          {"custom-2x2+1", 0, 0, 5}, {"custom-3x3", 1, 1, 9},
        {"a-2x2-ignored", 0, 0, 4}, {"trailing-", 4, 4, 0}, {"x-1+2x3", 0, 0, 9},     {"x-10-2", 0, 0, 10},
        {"x-2?3", 0, 0, 2},       {"x-5-", 0, 0, 5},
    };
    for (const Case& c : cases) {
        CLocalLayout layout;
        layout.SetLayoutName(c.name);
        layout.SetRows(c.rows);
        layout.SetCols(c.cols);
        EXPECT_EQ(layout.GetChannelCount(), c.channels) << c.name;
    }
    CLocalLayout layout;
    layout.SetLayoutName("#Fixed#_2x2");
    layout.SetRows(2);
    layout.SetCols(2);
    EXPECT_EQ(layout.GetDisplayText(), "4 (2x2)");
    layout.SetLayoutName("plain");
    EXPECT_EQ(layout.GetDisplayText(), "4 (plain)");
}

TEST(LocalLayout, CopyLeavesTheTargetsCells)
{
    CLocalLayout source;
    source.SetLayoutID(4);
    source.SetLayoutName("src");
    CLocalLayout target;
    target.AddCell(MakeCell(9, 0, "", "", ""));
    ASSERT_TRUE(source.CopyColumnValues(target));
    EXPECT_EQ(target.GetLayoutID(), 4);
    EXPECT_EQ(target.GetLayoutName(), "src");
    EXPECT_EQ(target.GetCells().size(), 1u);
    CLayoutCell cell;
    EXPECT_FALSE(source.CopyColumnValues(cell));
}

TEST(LocalLayout, FactoryMakesFreshObjects)
{
    RegisterLocalEntities();
    auto first = std::dynamic_pointer_cast<CLayoutCell>(CreateEntity("LayoutCells"));
    auto second = std::dynamic_pointer_cast<CLayoutCell>(CreateEntity("LayoutCells"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetLayoutCellID(), second->GetLayoutCellID());
    auto layout = std::dynamic_pointer_cast<CLocalLayout>(CreateEntity("Layouts"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->GetLayoutID(), 0);
    EXPECT_TRUE(layout->GetCells().empty());
}
