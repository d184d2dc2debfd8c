// The event lists and the corrective-measure conditions: rows by event key, broadcasts counted on their row,
// the hand-over on a double click, the statistics line, the columns the operator chooses, the label file, and
// the conditions the search dialog reads back. Screenshots of each panel.

#include "QtTestEnvironment.h"

#include "app/ClientMessages.h"
#include "core/MultiLang.h"
#include "panels/CorrectiveMeasurePanel.h"
#include "panels/EventListPanels.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <fstream>

namespace eventliststest {

_EVENT_KEY Key(int device, int millisecond, int number = 0)
{
    SystemTime t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 9;
    t.wMinute = 30;
    t.wSecond = 1;
    t.wMilliseconds = static_cast<uint16_t>(millisecond);
    return _EVENT_KEY(0, device, t, number);
}

EventListRecordPtr Record(const _EVENT_KEY& key)
{
    auto record = std::make_shared<CEventListRecord>();
    record->m_key = key;
    return record;
}

// Hub messages as a registered window receives them.
class CHubListener : public QObject {
public:
    explicit CHubListener(uint32_t message) { CWMManagerEx::GetInstance()->Register(this, message); }
    std::vector<std::pair<uintptr_t, intptr_t>> received;

protected:
    bool event(QEvent* e) override
    {
        if (CHubEvent* hub = CHubEvent::From(e)) {
            received.emplace_back(hub->WParam(), hub->LParam());
            return true;
        }
        return QObject::event(e);
    }
};

template <class Panel>
class CQuietPanel : public Panel {
public:
    using Panel::Panel;
    std::vector<int> messages;

protected:
    void ShowMessage(int textNumber) override { messages.push_back(textNumber); }
};

class StorageReady {
public:
    explicit StorageReady(bool ready)
    {
        CEventListPanelBase::SetStorageReadyCheck([ready] { return ready; });
    }
    ~StorageReady() { CEventListPanelBase::SetStorageReadyCheck({}); }
};

void SaveShot(QWidget& widget, const char* name)
{
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    if (const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QString("/%1_dpr%2.png").arg(name).arg(image.devicePixelRatio()));
    }
}

TEST(LiveEventListTest, RowsAreFoundByKeyAndTheFirstOfTwoAnswers)
{
    QWidget host;
    CLiveEventListPanel panel;
    ASSERT_TRUE(panel.Create(&host, 1));
    auto first = Record(Key(7, 250));
    auto second = Record(Key(7, 250));
    panel.AddRow({{0, "09:30:01"}, {1, "Gate"}, {2, "North"}, {3, "Intrusion"}}, first);
    panel.AddRow({{0, "09:30:01"}, {1, "Gate"}}, second);
    panel.AddRow({{0, "09:31:00"}}, Record(Key(8, 0)));
    EXPECT_EQ(panel.List().GetColumnCount(), 5);
    EXPECT_EQ(panel.List().GetItemText(0, 3), "Intrusion");

    _EVENT_KEY other = Key(7, 250);
    other.m_stDetected.wDayOfWeek = 4;  // only the day of the week differs
    other.m_stCreated.wYear = 2020;     // the raise time takes no part
    EXPECT_EQ(panel.FindEvent(other), first);
    EXPECT_EQ(panel.FindEvent(Key(7, 251)), nullptr);
    EXPECT_EQ(panel.RemoveEvent(other), first);
    EXPECT_EQ(panel.FindEvent(other), second);
    EXPECT_EQ(panel.GetRowCount(), 2);
    EXPECT_EQ(panel.RemoveEvent(Key(9, 0)), nullptr);
}

TEST(LiveEventListTest, BroadcastsAreCountedAndTheCountTravelsWithTheDoubleClick)
{
    StorageReady ready(true);
    QWidget host;
    CLiveEventListPanel panel;
    ASSERT_TRUE(panel.Create(&host, 1));
    auto record = Record(Key(7, 250, 1));
    panel.AddRow({{0, "t"}, {1, "c"}, {2, "a"}, {3, "e"}, {4, "7"}}, record);
    _EVENT_KEY key = Key(7, 250, 1);
    EXPECT_EQ(CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_BROADCAST, reinterpret_cast<uintptr_t>(&key), 0), 0);
    EXPECT_EQ(panel.GetRowText(0, CLiveEventListPanel::kBroadcastColumn), "8");
    _EVENT_KEY unknown = Key(1, 1);
    EXPECT_EQ(panel.OnEventBroadcast(&unknown), 0);
    EXPECT_EQ(panel.OnEventBroadcast(nullptr), -1);

    CHubListener listener(UM_LIVE_EVENT_CHOSEN);
    emit panel.List().doubleClicked(panel.List().model()->index(0, 1));
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0].first, reinterpret_cast<uintptr_t>(record.get()));
    EXPECT_EQ(listener.received[0].second, 8);
}

TEST(LiveEventListTest, ADoubleClickBeforeTheStorageIsReadySendsNothing)
{
    StorageReady ready(false);
    QWidget host;
    CQuietPanel<CLiveEventListPanel> panel;
    ASSERT_TRUE(panel.Create(&host, 1));
    panel.AddRow({{0, "t"}}, Record(Key(7, 0)));
    CHubListener listener(UM_LIVE_EVENT_CHOSEN);
    emit panel.List().doubleClicked(panel.List().model()->index(0, 0));
    EXPECT_EQ(panel.messages, (std::vector<int>{443}));
    EXPECT_TRUE(listener.received.empty());
}

TEST(LiveEventListTest, HidingAColumnKeepsTheRowsAndEachTextInItsColumn)
{
    QWidget host;
    CLiveEventListPanel panel;
    ASSERT_TRUE(panel.Create(&host, 1));
    // Texts for columns 0, 1 and 3 only: column 2 stays empty rather than taking column 3's text.
    panel.AddRow({{0, "t"}, {1, "Gate"}, {3, "Intrusion"}, {4, "2"}}, Record(Key(7, 0)));
    EXPECT_EQ(panel.List().GetItemText(0, 2), "");
    EXPECT_EQ(panel.List().GetItemText(0, 3), "Intrusion");

    ColumnInfoList shown = panel.GetShownColumns();
    ColumnInfoList hidden;
    hidden.push_back(shown[1]);
    shown.erase(shown.begin() + 1);
    panel.ApplyColumnChoice(shown, hidden);
    ASSERT_EQ(panel.GetRowCount(), 1);
    EXPECT_EQ(panel.List().GetColumnCount(), 4);
    EXPECT_EQ(panel.List().GetItemText(0, 2), "Intrusion");
    EXPECT_EQ(panel.GetRowText(0, 1), "Gate");  // kept while hidden
    _EVENT_KEY key = Key(7, 0);
    panel.OnEventBroadcast(&key);
    EXPECT_EQ(panel.GetRowText(0, CLiveEventListPanel::kBroadcastColumn), "3");
    EXPECT_EQ(panel.GetHiddenColumns().size(), 1u);
}

TEST(LiveEventListTest, RowsAddedTogetherFollowTheRowsThereAsOneByOne)
{
    QWidget host;
    CLiveEventListPanel panel;
    ASSERT_TRUE(panel.Create(&host, 1));
    panel.AddRow({{0, "09:30:00"}, {1, "Gate"}}, Record(Key(1, 0)));
    // With column 1 hidden, each text still lands in its own column.
    ColumnInfoList shown = panel.GetShownColumns();
    ColumnInfoList hidden{shown[1]};
    shown.erase(shown.begin() + 1);
    panel.ApplyColumnChoice(shown, hidden);
    panel.AddRows({});
    auto second = Record(Key(2, 0));
    std::vector<std::pair<EventRowTexts, EventListRecordPtr>> rows;
    rows.emplace_back(EventRowTexts{{0, "09:31:00"}, {1, "Yard"}, {3, "Intrusion"}}, second);
    rows.emplace_back(EventRowTexts{{0, "09:32:00"}, {2, "10.0.0.9"}}, Record(Key(3, 0)));
    panel.AddRows(std::move(rows));

    ASSERT_EQ(panel.GetRowCount(), 3);
    EXPECT_EQ(panel.List().GetItemText(1, 0), "09:31:00");
    EXPECT_EQ(panel.List().GetItemText(1, 2), "Intrusion");
    EXPECT_EQ(panel.List().GetItemText(2, 1), "10.0.0.9");
    EXPECT_EQ(panel.List().GetItemText(2, 2), "");
    EXPECT_EQ(panel.GetRowText(1, 1), "Yard");  // kept while hidden
    EXPECT_EQ(panel.FindEvent(Key(2, 0)), second);
    EXPECT_EQ(panel.RemoveEvent(Key(1, 0)) != nullptr, true);
    EXPECT_EQ(panel.List().GetItemText(0, 0), "09:31:00");
    EXPECT_EQ(panel.FindEvent(Key(3, 0)) != nullptr, true);
}

// Ten rows, six judged ("O" in column 5), two of them false ("X" in column 6).
void FillJudged(CEventListPanelBase& panel)
{
    for (int row = 0; row < 10; ++row) {
        panel.AddRow({{0, "t"}, {5, row < 6 ? "O" : ""}, {6, row < 2 ? "X" : "O"}}, Record(Key(row, 0)));
    }
}

TEST(EventActionResultListTest, TheStatisticsLineCountsJudgedAndRealEvents)
{
    QWidget host;
    CEventActionSearchResultListPanel panel(true, false);
    ASSERT_TRUE(panel.Create(&host, 1));
    EXPECT_EQ(panel.BuildStatistics(), "");
    FillJudged(panel);
    EXPECT_EQ(panel.BuildStatistics(), "All: 10, Judged: 6, Real event: 4, False alarm: 2, Accuracy: 66.7%");
    for (int row : {7, 8, 9}) {
        panel.List().selectionModel()->select(panel.List().model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    EXPECT_EQ(panel.BuildStatistics(), "Selected: 3, Judged: 0, Real event: 0, False alarm: 0, Accuracy: 0.0%");

    // With the judgement columns hidden the rows still count by their own columns.
    panel.List().clearSelection();
    ColumnInfoList shown;
    ColumnInfoList hidden;
    for (const CColumnInfo& column : panel.GetShownColumns()) {
        (column.ColumnID == 5 || column.ColumnID == 6 ? hidden : shown).push_back(column);
    }
    panel.ApplyColumnChoice(shown, hidden);
    EXPECT_EQ(panel.BuildStatistics(), "All: 10, Judged: 6, Real event: 4, False alarm: 2, Accuracy: 66.7%");
}

TEST(EventActionResultListTest, ColumnsAndOptionsFollowTheSwitches)
{
    struct Case {
        bool eventResult, eventStatus;
        int columns, firstOption;
    };
    for (const Case& c : {Case{true, false, 13, 7}, Case{false, true, 14, 5}}) {
        QWidget host;
        CEventActionSearchResultListPanel panel(c.eventResult, c.eventStatus);
        ASSERT_TRUE(panel.Create(&host, 1));
        EXPECT_EQ(panel.List().GetColumnCount(), c.columns);
        EXPECT_EQ(panel.Conditions().options[0], c.firstOption);
    }
}

TEST(EventActionResultListTest, ATimeColumnShowsAWholeDateTimeWhereverTheChoiceMovesIt)
{
    QWidget host;
    CEventActionSearchResultListPanel panel(true, false);
    ASSERT_TRUE(panel.Create(&host, 1));
    panel.AddRow({{0, "2026-12-14 23:59:58"}, {1, "2026-12-15 00:00:07"}, {2, "Gate"}}, Record(Key(1, 0)));
    EXPECT_EQ(panel.List().GetShownText(0, 0), "2026-12-14 23:59:58");
    EXPECT_EQ(panel.List().GetShownText(0, 1), "2026-12-15 00:00:07");
    // With the detection time hidden, the entry time is the first column and still shows whole; the camera
    // column after it keeps its own width.
    ColumnInfoList shown = panel.GetShownColumns();
    ColumnInfoList hidden{shown[0]};
    shown.erase(shown.begin());
    panel.ApplyColumnChoice(shown, hidden);
    EXPECT_EQ(panel.List().GetShownText(0, 0), "2026-12-15 00:00:07");
    EXPECT_EQ(panel.List().columnWidth(1), 260);
}

TEST(EventActionResultListTest, ADoubleClickChoosesTheRowThatUpdateSelectedRowReplaces)
{
    QWidget host;
    CEventActionSearchResultListPanel panel(true, false);
    ASSERT_TRUE(panel.Create(&host, 1));
    EXPECT_FALSE(panel.UpdateSelectedRow({{0, "x"}}, Record(Key(1, 0))));
    FillJudged(panel);
    CHubListener listener(UM_EVENT_ACTION_CHOSEN);
    emit panel.List().doubleClicked(panel.List().model()->index(4, 0));
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0].first, reinterpret_cast<uintptr_t>(panel.GetRecord(4).get()));
    auto replacement = Record(Key(99, 0));
    ASSERT_TRUE(panel.UpdateSelectedRow({{0, "new"}, {2, "Gate"}}, replacement));
    EXPECT_EQ(panel.GetSelectedRecord(), replacement);
    EXPECT_EQ(panel.List().GetItemText(4, 0), "new");
    EXPECT_EQ(panel.List().GetItemText(4, 2), "Gate");
    panel.SetTitleDetail("12");
    EXPECT_EQ(panel.GetTitle(), LangText(275) + " (12)");
    panel.SetTitleDetail("");
    EXPECT_EQ(panel.GetTitle().find('('), std::string::npos);
}

// A long progress detail shows whole: the buttons move right to make room for it, and stay there when a shorter
// one follows. Only a panel too narrow for it shortens it at its end rather than letting it run under the button.
TEST(EventActionResultListTest, TheTitleShowsWholeBeforeTheConditionsButton)
{
    const std::string base = LangText(18);
    const std::string finished = "Search finished: 5000 found";
    const std::string searching = "Searching... 45% (123456 found)";
    const QFontMetrics metrics(CPanelBase::TextFont().GetFont());
    // Where the title drawn whole ends: 3 pixels in, padded by two blanks each side, inside the 4 of the frame.
    const auto extent = [&](const std::string& title) {
        return 3 + 4 + metrics.horizontalAdvance("    " + QString::fromStdString(title));
    };
    const struct {
        int width;
        bool whole;
    } cases[] = {{1270, true}, {560, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget host;
        CEventActionSearchResultListPanel panel(true, false);
        ASSERT_TRUE(panel.Create(&host, 1));
        panel.SetBaseTitle(base);
        panel.setGeometry(0, 0, c.width, 400);
        host.resize(c.width + 10, 420);
        host.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.ConditionsButton().x(), 220) << "a short title leaves the buttons in their place";
        int place = 220;
        for (const std::string& detail : {std::string(), std::string("12"), finished, searching, finished}) {
            panel.SetTitleDetail(detail);
            QCoreApplication::processEvents();
            const QString shown = QString::fromStdString(panel.ShownTitle());
            EXPECT_LE(extent(shown.toStdString()), panel.ConditionsButton().x()) << detail;
            EXPECT_LE(panel.ConditionsButton().geometry().right(), panel.ExportButton().x()) << detail;
            EXPECT_LE(panel.ExportButton().geometry().right(), panel.width()) << detail;
            EXPECT_GE(panel.ConditionsButton().x(), place) << "the buttons never move back: " << detail;
            place = panel.ConditionsButton().x();
            if (c.whole || detail.size() <= 2) {
                EXPECT_EQ(panel.ShownTitle(), panel.GetTitle()) << "drawn whole: " << detail;
            }
        }
        if (!c.whole) {
            EXPECT_NE(panel.ShownTitle(), panel.GetTitle()) << "too narrow: shortened";
        }
    }
}

TEST(EventActionResultListTest, TheLabelFileMapsClassesToLabelsTheLaterWinning)
{
    QTemporaryDir dir;
    {
        std::ofstream file(dir.path().toStdString() + "/labeldb.xml");
        file << "<ieev><labels><label><labelid>10</labelid><classId>3</classId></label>"
                "<label><labelid>11</labelid><classId>4</classId></label>"
                "<label><labelid>12</labelid><classId>3</classId></label></labels></ieev>";
    }
    CEventActionSearchResultListPanel panel(true, false);
    ASSERT_TRUE(panel.ReadLabelDatabase(dir.path().toStdString()));
    EXPECT_EQ(panel.GetLabelMap(), (std::map<int32_t, int32_t>{{3, 12}, {4, 11}}));
    EXPECT_FALSE(panel.ReadLabelDatabase(dir.path().toStdString() + "/missing"));
    EXPECT_TRUE(panel.GetLabelMap().empty());
}

TEST(EventActionResultListTest, SearchConditionsGoBackToTheOwnerOnlyOnOk)
{
    QWidget host;
    CEventActionSearchResultListPanel panel(true, false);
    ASSERT_TRUE(panel.Create(&host, 1));
    int searches = 0;
    struct Parent : QWidget {
        int* count;
        bool event(QEvent* e) override
        {
            if (CHubEvent* hub = CHubEvent::From(e); hub && hub->Message() == 1247) {
                ++*count;
                return true;
            }
            return QWidget::event(e);
        }
    } parent;
    parent.count = &searches;
    panel.setParent(&parent);
    bool answer = false;
    panel.SetConditionDialog([&answer](QWidget*, EventActionSearchConditions& conditions) {
        conditions.userID = 5;
        return answer;
    });
    {
        StorageReady ready(true);
        panel.OnSearchConditions();
        EXPECT_EQ(searches, 0);
        EXPECT_NE(panel.Conditions().userID, 5);
        answer = true;
        panel.OnSearchConditions();
        EXPECT_EQ(searches, 1);
        EXPECT_EQ(panel.Conditions().userID, 5);
    }
    panel.setParent(&host);
}

CorrectiveMeasureSources Sources(bool second, bool status, bool setup)
{
    CorrectiveMeasureSources s;
    s.secondResultOption = second;
    s.eventStatus = status;
    s.events = {{3, "Loitering"}, {5, "Intrusion"}, {9, "Crowd"}};
    s.users = {{"admin", 1, true}, {"operator", 2, setup}};
    s.loginUserNo = 2;
    return s;
}

TEST(CorrectiveMeasurePanelTest, TheChosenConditionsComeBackAndAreChecked)
{
    QWidget host;
    CQuietPanel<CCorrectiveMeasurePanel> panel(Sources(false, false, true));
    panel.m_resultFlags = 2;  // the second result without its button: the first one stands for it
    panel.m_events = {5};
    ASSERT_TRUE(panel.Create(&host, 1));
    EXPECT_TRUE(panel.ResultButton(0).GetCheck());
    EXPECT_FALSE(panel.ResultButton(1).isVisibleTo(&panel));
    EXPECT_EQ(panel.EventList().GetItemCount(), 4);
    EXPECT_TRUE(panel.EventList().GetCheck(2));
    EXPECT_EQ(panel.EventList().GetItemText(0, 2), "0");

    // The ticked rows give their events' ids, not their places: row 0 is "no rule" (0), rows 2 and 3 are
    // events 5 and 9.
    panel.OnCommand(CCorrectiveMeasurePanel::kUntickAll);
    panel.EventList().SetCheck(2, true);
    panel.EventList().SetCheck(3, true);
    panel.CollectConditions();
    EXPECT_EQ(panel.m_events, (std::vector<int32_t>{5, 9}));
    panel.OnCommand(CCorrectiveMeasurePanel::kUntickAll);
    panel.EventList().SetCheck(0, true);
    panel.CollectConditions();
    EXPECT_EQ(panel.m_resultFlags, 1);
    EXPECT_EQ(panel.m_events, (std::vector<int32_t>{0}));
    EXPECT_TRUE(CCorrectiveMeasurePanel::WereConditionsCollected());
    EXPECT_TRUE(panel.ValidateConditions());

    panel.OnCommand(CCorrectiveMeasurePanel::kUntickAll);
    panel.CollectConditions();
    EXPECT_FALSE(panel.ValidateConditions());
    panel.ResultButton(0).SetCheck(false);
    panel.CollectConditions();
    EXPECT_FALSE(panel.ValidateConditions());
    EXPECT_EQ(panel.messages, (std::vector<int>{349, 450}));
}

TEST(CorrectiveMeasurePanelTest, MadeInAShownWindowWithTheEventStatusItLaysItsRowsOut)
{
    // The search dialog makes the panel while the dialog is being shown: the panel is laid out before its
    // controls exist.
    QWidget host;
    host.resize(500, 760);
    host.show();
    CQuietPanel<CCorrectiveMeasurePanel> panel(Sources(true, true, true));
    ASSERT_TRUE(panel.Create(&host, 1));
    panel.setGeometry(0, 0, 500, 700);
    ASSERT_NE(panel.StatusButton(0), nullptr);
    EXPECT_EQ(panel.StatusButton(0)->y(), 450);
    EXPECT_EQ(panel.SecondButton(0).y(), 510);
}

TEST(CorrectiveMeasurePanelTest, RadioChoicesUserRightsAndRows)
{
    struct Case {
        bool status, setup;
        int secondRowTop;
    };
    for (const Case& c : {Case{false, false, 450}, Case{true, true, 510}}) {
        QWidget host;
        CCorrectiveMeasurePanel panel(Sources(true, c.status, c.setup));
        panel.m_userNo = 1;
        panel.m_secondChoice = 1;
        ASSERT_TRUE(panel.Create(&host, 1));
        panel.setGeometry(0, 0, 500, 700);
        EXPECT_EQ(panel.SecondButton(0).y(), c.secondRowTop);
        EXPECT_TRUE(panel.SecondButton(1).GetCheck());
        EXPECT_EQ(panel.StatusButton(0) != nullptr, c.status);
        EXPECT_EQ(panel.UserCombo().isEnabled(), c.setup);
        panel.SecondButton(0).Select();
        panel.OnCommand(CCorrectiveMeasurePanel::kSecondFirst);
        EXPECT_EQ(panel.m_secondChoice, 0);
        EXPECT_FALSE(panel.SecondButton(1).GetCheck());
    }
}

TEST(ScreenshotPanelsTest, EventListsAndCorrectiveMeasureConditions)
{
    QWidget host;
    host.resize(1900, 720);
    CLiveEventListPanel live;
    ASSERT_TRUE(live.Create(&host, 1));
    live.setGeometry(0, 0, 1000, 200);
    live.AddRow({{0, "2026-03-05 09:30:01"}, {1, "Gate North"}, {2, "10.0.0.21"}, {3, "Intrusion - Level 2"}},
                Record(Key(1, 0)));
    live.AddRow({{0, "2026-03-05 09:31:44"}, {1, "Parking B"}, {2, "10.0.0.35"}, {3, "Loitering"}}, Record(Key(2, 0)));
    CEventActionSearchResultListPanel results(true, true);
    ASSERT_TRUE(results.Create(&host, 2));
    results.setGeometry(0, 210, 1400, 300);
    for (int row = 0; row < 6; ++row) {
        results.AddRow({{0, "2026-03-05 09:3" + std::to_string(row) + ":01"}, {1, "2026-03-05 09:40:12"},
                        {2, row % 2 ? "Gate North" : "Parking B"}, {3, "10.0.0.2" + std::to_string(row)},
                        {4, "Intrusion"}, {5, row < 4 ? "O" : "X"}, {6, row == 1 ? "X" : "O"}, {7, "O"},
                        {8, "operator"}, {13, "Guard sent"}},
                       Record(Key(row, 0)));
    }
    results.SetBaseTitle("Search results");
    results.SetTitleDetail("6");
    CCorrectiveMeasurePanel conditions(Sources(true, true, true));
    conditions.m_events = {0, 5};
    ASSERT_TRUE(conditions.Create(&host, 3));
    conditions.setGeometry(1410, 0, 480, 720);
    host.show();
    SaveShot(live, "live_event_list");
    SaveShot(results, "event_action_result_list");
    // The time columns show a whole date-time in the rows' bold face.
    EXPECT_EQ(live.List().GetShownText(1, 0), "2026-03-05 09:31:44");
    EXPECT_EQ(results.List().GetShownText(0, 0), "2026-03-05 09:30:01");
    EXPECT_EQ(results.List().GetShownText(0, 1), "2026-03-05 09:40:12");
    SaveShot(conditions, "corrective_measure_conditions");
}

}  // namespace eventliststest
