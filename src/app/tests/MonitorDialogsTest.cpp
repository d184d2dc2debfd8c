// The detail monitor frame, the column chooser and the pickers, offscreen; their screenshots at the ratio the
// run has (the same tests run again at ratio 2).

#include "AppTestSupport.h"
#include "GoldenImage.h"
#include "QtTestEnvironment.h"

#include "app/ClientMessages.h"
#include "app/DetailMonitor.h"
#include "app/DlgColumnSelect.h"
#include "app/DlgSelectionPicker.h"
#include "data/DataStore.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/devices/TBLCameraGroup.h"
#include "ui/controls/MessageBox.h"
#include "ui/windows/WMManager.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace apptest;

namespace dialogtest {

// A work area that records what the monitor asked of it.
class RecordingArea : public CDetailMonitorClientAreaBase {
public:
    explicit RecordingArea(std::vector<std::string>& log, int index) : m_log(log), m_index(index) {}
    bool CreateContents() override { return true; }
    void LayoutChildren() override {}
    void Activate() override { m_log.push_back("activate " + std::to_string(m_index)); }
    void Deactivate() override { m_log.push_back("deactivate " + std::to_string(m_index)); }

private:
    std::vector<std::string>& m_log;
    int m_index;
};

// The chooser with the operator's answers scripted.
class ScriptedChooser : public CDlgColumnSelect {
public:
    int answer = CDlgMessageBox::kIdYes;
    std::vector<int> asked;

protected:
    int Ask(int textNumber, int) override
    {
        asked.push_back(textNumber);
        return answer;
    }
};

ColumnInfoList Columns(const std::vector<int>& ids)
{
    ColumnInfoList list;
    for (int id : ids) {
        list.emplace_back(id, "Column " + std::to_string(id), 50 + id, CColumnInfo::kFormatLeft);
    }
    return list;
}

std::vector<int> Ids(const ColumnInfoList& list)
{
    std::vector<int> ids;
    for (const CColumnInfo& column : list) {
        ids.push_back(column.ColumnID);
    }
    return ids;
}

void SelectRows(CListCtrlEx& list, const std::vector<int>& rows)
{
    list.clearSelection();
    for (int row : rows) {
        list.selectionModel()->select(list.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

}  // namespace dialogtest

using namespace dialogtest;

TEST(DetailMonitorTest, AreasSwitchByTheToolBarAndAChosenEventBringsTheInputAreaUp)
{
    std::vector<std::string> log;
    CDetailMonitorBase::SetAreaFactory([&log](int index) { return std::make_unique<RecordingArea>(log, index); });
    UseMonitorRects("", MonitorRect{20, 20, 1300, 790, false}, MonitorRect{40, 40, 1320, 810, false});
    {
        CDetailMonitor monitor;
        ASSERT_TRUE(monitor.Create());
        ASSERT_TRUE(monitor.IsCreated());
        EXPECT_EQ(log, (std::vector<std::string>{"activate 0", "deactivate 1", "deactivate 2"}));
        EXPECT_EQ(monitor.ToolBar().GetSelectedButton(), CDetailMonitorToolBar::kInputButton);
        log.clear();

        // The chosen button's area, hidden first, then shown; the chosen one again changes nothing.
        QTest::mouseClick(monitor.ToolBar().Button(CDetailMonitorToolBar::kIntelligentSearchButton), Qt::LeftButton);
        QTest::qWait(20);
        EXPECT_EQ(monitor.GetCurrentArea(), 2);
        EXPECT_TRUE(monitor.Area(2)->isVisible());
        EXPECT_FALSE(monitor.Area(0)->isVisible());
        monitor.SelectArea(2);
        monitor.SelectArea(3);
        EXPECT_EQ(log, (std::vector<std::string>{"deactivate 0", "activate 2"}));

        // A double click on an event in the event monitor, while minimised.
        monitor.showMinimized();
        QTest::qWait(20);
        CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_CHOSEN, 0, 0);
        QTest::qWait(20);
        EXPECT_FALSE(monitor.isMinimized());
        EXPECT_EQ(monitor.GetCurrentArea(), 0);
        EXPECT_EQ(monitor.ToolBar().GetSelectedButton(), CDetailMonitorToolBar::kInputButton);

        monitor.showNormal();
        QTest::qWait(20);
        SaveShot(monitor, "detail_monitor");
    }
    CDetailMonitorBase::SetAreaFactory(nullptr);
}

TEST(DetailMonitorTest, AnAreaThatCannotBeMadeEndsTheProgramWithTheReason)
{
    class Failing : public CDetailMonitor {
    public:
        std::string shown;

    protected:
        void ShowCreateFailure(const std::string& text) override { shown = text; }
        void EndProgram() override { ended = true; }

    public:
        bool ended = false;
    };
    CDetailMonitorBase::SetAreaFactory([](int index) -> std::unique_ptr<CDetailMonitorClientAreaBase> {
        if (index == 1) {
            return nullptr;
        }
        return std::make_unique<CEmptyWorkArea>();
    });
    Failing monitor;
    monitor.Create();
    EXPECT_FALSE(monitor.IsCreated());
    EXPECT_NE(monitor.shown.find("alloc CSearchCorrectiveMeasureArea failed"), std::string::npos) << monitor.shown;
    EXPECT_EQ(monitor.Area(0), nullptr);  // deleted
    EXPECT_TRUE(monitor.ended);
    CDetailMonitorBase::SetAreaFactory(nullptr);
}

TEST(ColumnChooserTest, OrderMovesTable)
{
    const struct {
        int count;
        std::vector<int> rows;
        int k;
        std::vector<int> moved;
    } cases[] = {
        {10, {1, 3}, 1, {0, 1}},   // rows 2 and 4 up by one: rows 1 and 2
        {10, {7, 8}, 3, {8, 9}},   // rows 8 and 9 down by five: rows 9 and 10
        {10, {0}, 0, {0}},         // the top row stays
        {10, {6}, 0, {1}},         // up by five
        {10, {2, 5, 9}, 2, {7, 8, 9}},  // down by one from the last row closes up below it
        {3, {}, 1, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> moved;
        const std::vector<int> order = CDlgColumnSelect::MoveRows(c.count, c.rows, c.k, &moved);
        EXPECT_EQ(moved, c.moved) << ::testing::PrintToString(c.rows) << " k " << c.k;
        EXPECT_EQ(order.size(), static_cast<size_t>(c.count));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(order[static_cast<size_t>(moved[i])], c.rows[i]);
        }
    }
}

TEST(ColumnChooserTest, OkTakesAConfirmedChangeOnlyAndRefusesNoShownColumn)
{
    ScriptedChooser chooser;
    chooser.SetColumns(Columns({1, 2, 3}), Columns({4}));
    RunModal(chooser, [&] {
        // Unchanged: OK leaves the dialog open and asks nothing.
        chooser.Press(CDlgColumnSelect::kOk);
        EXPECT_TRUE(chooser.isVisible());
        EXPECT_TRUE(chooser.asked.empty());
        SaveShot(chooser, "column_chooser");
        // Every column to the left: refused, the lists as they were.
        SelectRows(chooser.ShownList(), {0, 1, 2});
        chooser.Press(CDlgColumnSelect::kMoveLeft);
        EXPECT_EQ(chooser.ShownList().GetItemCount(), 0);
        chooser.Press(CDlgColumnSelect::kOk);
        EXPECT_EQ(chooser.asked, (std::vector<int>{CDlgColumnSelect::kNoColumnText}));
        EXPECT_EQ(chooser.ShownList().GetItemCount(), 3);
        EXPECT_EQ(chooser.HiddenList().GetItemCount(), 1);
        // Column 4 shown, column 3 moved to the top, confirmed.
        SelectRows(chooser.HiddenList(), {0});
        chooser.Press(CDlgColumnSelect::kMoveRight);
        SelectRows(chooser.ShownList(), {2});
        chooser.Press(CDlgColumnSelect::kUpBy5);
        chooser.Press(CDlgColumnSelect::kOk);
    });
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(Ids(chooser.GetShownColumns()), (std::vector<int>{3, 1, 2, 4}));
    EXPECT_TRUE(chooser.GetHiddenColumns().empty());
    // A column keeps its layout values across the move.
    EXPECT_EQ(chooser.GetShownColumns().back().Width, 54);
}

TEST(PickerTest, TickedIdsComeBackInScreenOrderAndMissingCandidatesAreLeftOut)
{
    RegisterTableEntities();
    CDataStore store;
    for (const auto& [id, name] : std::vector<std::pair<int, const char*>>{{7, "Intrusion"}, {8, "Loitering"},
                                                                           {9, "Falling"}}) {
        CTBLQelIntelligentEvent event;
        event.SetQelIntelligentEventID(id);
        event.SetNameColumn(name);
        ASSERT_TRUE(store.AddEntity(event));
    }
    CDlgIntelligentEventSelection picker(&store);
    picker.SetIds({9, 42, 7, 8});
    picker.SetToolBarColours();
    RunModal(picker, [&] {
        ASSERT_EQ(picker.List().GetItemCount(), 3);
        EXPECT_EQ(picker.List().GetItemText(0, 2), "Falling");
        picker.SelectAllBox().click();  // every row ticked
        picker.List().SetCheck(1, false);
        SaveShot(picker, "event_picker");
        picker.OnOK();
    });
    EXPECT_EQ(picker.GetIds(), (std::vector<int32_t>{9, 8}));
    EXPECT_EQ(picker.GetContentColour(), 0x2C2C2Cu);

    CTBLCameraGroup group;
    group.SetNo(3);
    group.SetGroupName("Lobby");
    ASSERT_TRUE(store.AddEntity(group));
    CDlgMonitoringGroupSelection groups(&store);
    groups.SetIds({3, 4});
    RunModal(groups, [&] {
        EXPECT_EQ(groups.List().GetItemCount(), 1);
        groups.SelectAllBox().click();
        groups.SelectAllBox().click();  // cleared again: every row cleared
        groups.OnOK();
    });
    EXPECT_TRUE(groups.GetIds().empty());
}
