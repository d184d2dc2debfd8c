// The alarm information panel against a store of a small installation: what it shows of a live event and of a
// saved action, how its inputs depend on each other, broadcast notices through the hub and the action items.

#include "PanelScreenshot.h"
#include "QtTestEnvironment.h"

#include "analytics/records/VAR.h"
#include "analytics/search/QelMetaSearcherEventActionHistory.h"
#include "app/ClientMessages.h"
#include "core/MultiLang.h"
#include "data/DataStore.h"
#include "eventmonitor/core/EventRecords.h"
#include "local/GlobalLocalInfo.h"
#include "panels/AlarmInfoPanel.h"
#include "tables/RegisterTableEntities.h"
#include "tables/accounts/TBLUser.h"
#include "tables/accounts/TBLUserPermission.h"
#include "tables/analytics/TBLQelCrowdDensity.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/devices/TBLCamera.h"
#include "tables/events/TBLListItems.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace alarminfotest {

// Camera 11 "Gate" behind analytics device 41, whose region 2 has a crowd setting of 12.5 square metres; rule 7
// is a crowd rule, rule 8 a level rule, rule 9 a plain one. Action items of category 1 at places 2, 1 and again
// 2 (the later row stays), one item of another list.
void Seed(CDataStore& store)
{
    RegisterTableEntities();
    CTBLCamera camera;
    camera.SetNo(11);
    camera.SetNameColumn("Gate");
    ASSERT_TRUE(store.AddEntity(camera));
    CTBLQelDevice device;
    device.SetQelDeviceID(41);
    device.SetDeviceID(11);
    ASSERT_TRUE(store.AddEntity(device));
    CTBLQelROI roi;
    roi.SetQelROIID(51);
    roi.SetQelDeviceID(41);
    roi.SetROINumber(2);
    ASSERT_TRUE(store.AddEntity(roi));
    CTBLQelCrowdDensity crowd;
    crowd.SetQelCrowdDensityID(61);
    crowd.SetQelROIID(51);
    crowd.SetArea(125);
    ASSERT_TRUE(store.AddEntity(crowd));
    for (auto [id, name, type] : {std::tuple{7, "Crowd", 3}, std::tuple{8, "Water", 4}, std::tuple{9, "Walk", 1}}) {
        CTBLQelIntelligentEvent rule;
        rule.SetQelIntelligentEventID(id);
        rule.SetNameColumn(name);
        rule.SetEventType(type);
        ASSERT_TRUE(store.AddEntity(rule));
    }
    for (auto [id, category, order, value] : {std::tuple{1, 1, 2, "Called police"}, std::tuple{2, 1, 1, "Checked"},
                                               std::tuple{3, 1, 2, "Sent guard"}, std::tuple{4, 2, 0, "Other list"}}) {
        CTBLListItems item;
        item.SetListItemID(id);
        item.SetCategoryID(category);
        item.SetItemOrder(order);
        item.SetItemValue(value);
        ASSERT_TRUE(store.AddEntity(item));
    }
}

_EVENT_KEY KeyOf(int32_t device, int millisecond = 250)
{
    SystemTime t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 2;
    t.wHour = 10;
    t.wMinute = 4;
    t.wSecond = 5;
    t.wMilliseconds = static_cast<uint16_t>(millisecond);
    _EVENT_KEY key(0, device, t, 0);
    key.m_stCreated = t;
    return key;
}

std::shared_ptr<CVAR> CrowdRecord(int32_t region, int32_t count)
{
    auto record = std::make_shared<CVAR>();
    VARCrowdDensity quiet;
    quiet.m_nRegion = 1;
    quiet.m_nCount = 99;
    VARCrowdDensity alarm;
    alarm.m_nRegion = region;
    alarm.m_nCount = count;
    alarm.m_nEvent = 1;
    record->SetCrowds({quiet, alarm});
    return record;
}

// A saved action of the event on analytics device 41 in store 2, of the rule and class given.
ACTION_HISTORY_RESULT StoredAction(int32_t eventID, int32_t classID)
{
    ACTION_HISTORY_RESULT row;
    row.m_nQelDeviceID = 41;
    row.m_stDetected = KeyOf(41).m_stDetected;
    row.m_nQelKey = MakeQelStorageKey(2, 7);
    row.m_nEventID = eventID;
    row.m_nClassID = classID;
    return row;
}

struct PanelFixture {
    CDataStore store;
    QWidget host;
    std::unique_ptr<CAlarmInfoPanel> panel;

    explicit PanelFixture(const CAlarmInfoPanel::Options& options, QSize size = QSize(380, 760))
    {
        Seed(store);
        panel = std::make_unique<CAlarmInfoPanel>(options, &store);
        EXPECT_TRUE(panel->Create(&host, 33100));
        host.resize(size);
        host.show();
        panel->setGeometry(QRect(QPoint(0, 0), size));
        QCoreApplication::processEvents();
    }
};


TEST(AlarmInfoPanelTest, ALiveEventShowsItsCameraTimeAndKind)
{
    PanelFixture f({});
    CAlarmInfoPanel& panel = *f.panel;
    panel.ShowEvent(KeyOf(41), 7, 1, 5, CrowdRecord(2, 7));
    EXPECT_TRUE(panel.IsShown());
    EXPECT_EQ(panel.CameraName().text().toStdString(), "Gate");
    EXPECT_EQ(panel.Time().text().toStdString(), "2026-03-02 10:04:05");
    EXPECT_EQ(panel.EventKind().text().toStdString(),
              "Crowd - " + LangText(452) + " (" + LangText(513) + ": 12.5 \xE3\x8E\xA1, " + LangText(514) + ": 7)");
    EXPECT_EQ(panel.GetClassValue(), 5);
    EXPECT_EQ(panel.GetEventID(), 7);
}

TEST(AlarmInfoPanelTest, EventKindTexts)
{
    PanelFixture f({});
    struct Case {
        int32_t eventID;
        int32_t level;
        bool region;
        std::string expected;
    };
    const Case cases[] = {
        {8, 0, false, "Water - " + LangText(451)},
        {8, 5, false, "Water"},                     // no level text beyond the fifth
        {7, 4, false, "Crowd - " + LangText(455)},  // no alarm region: no crowd count
        {9, 2, true, "Walk"},
        {99, 1, true, LangText(314)},               // unknown rule: a plain event
        {100004, 1, true, LangText(314)},           // built-in kinds get no suffix
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.panel->MakeEventKindText(c.eventID, c.level, 41, c.region, 2, 3), c.expected) << c.eventID;
    }
    // A region the device does not have adds nothing.
    EXPECT_EQ(f.panel->MakeEventKindText(7, 0, 41, true, 5, 3), "Crowd - " + LangText(451));
}

TEST(AlarmInfoPanelTest, AnInvalidKeyOrUnknownDeviceLeavesThePanelAsItWas)
{
    PanelFixture f({});
    CAlarmInfoPanel& panel = *f.panel;
    panel.ShowEvent(_EVENT_KEY(), 9, 0, 0, nullptr);
    panel.ShowEvent(KeyOf(77), 9, 0, 0, nullptr);
    EXPECT_FALSE(panel.IsShown());
    EXPECT_TRUE(panel.CameraName().text().isEmpty());
    int opened = 0;
    panel.m_openDeviceInfo = [&](const _EVENT_KEY&) { ++opened; };
    panel.OnCameraClicked();
    EXPECT_EQ(opened, 0);
    panel.ShowEvent(KeyOf(41), 9, 0, 0, nullptr);
    QTest::mouseClick(&panel.CameraName(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST(AlarmInfoPanelTest, BroadcastNoticesCountOnlyForTheShownEvent)
{
    PanelFixture f({true, false, false, true});
    CAlarmInfoPanel& panel = *f.panel;
    CWMManager* hub = CWMManagerEx::GetInstance();
    _EVENT_KEY key = KeyOf(41);
    EXPECT_EQ(hub->SendToAll(UM_EVENT_BROADCAST, reinterpret_cast<uintptr_t>(&key), 0), -1);  // nothing shown
    panel.ShowEvent(key, 9, 0, 0, nullptr);
    _EVENT_KEY other = KeyOf(41, 251);
    EXPECT_EQ(panel.OnEventBroadcast(&other), -1);
    EXPECT_EQ(panel.GetBroadcastCount(), 0);
    EXPECT_FALSE(panel.AutoBroadcastResult().isEnabled());
    _EVENT_KEY same = key;
    same.m_stCreated.wMinute = 59;  // the raise time takes no part
    EXPECT_EQ(hub->SendToAll(UM_EVENT_BROADCAST, reinterpret_cast<uintptr_t>(&same), 0), 0);
    EXPECT_EQ(panel.GetBroadcastCount(), 1);
    EXPECT_TRUE(panel.AutoBroadcastResult().isEnabled());
    EXPECT_EQ(panel.BroadcastCountLabel().text().toStdString(), "1 times");
}

TEST(AlarmInfoPanelTest, TheManualBroadcastTakesOverTheAutomaticResult)
{
    PanelFixture f({true, false, false, true});
    CAlarmInfoPanel& panel = *f.panel;
    panel.ShowEvent(KeyOf(41), 9, 0, 0, nullptr);
    panel.SetBroadcastCount(2);
    QTest::mouseClick(&panel.AutoBroadcastResult(), Qt::LeftButton);
    ASSERT_TRUE(panel.IsAutoBroadcastResultChecked());
    EXPECT_FALSE(panel.ManualBroadcastResult().isEnabled());
    QTest::mouseClick(&panel.ManualBroadcast(), Qt::LeftButton);
    EXPECT_FALSE(panel.AutoBroadcastResult().isChecked());
    EXPECT_FALSE(panel.AutoBroadcastResult().isEnabled());
    EXPECT_TRUE(panel.ManualBroadcastResult().isEnabled());
    QTest::mouseClick(&panel.ManualBroadcast(), Qt::LeftButton);
    EXPECT_TRUE(panel.AutoBroadcastResult().isChecked());  // the operator's choice comes back
    EXPECT_TRUE(panel.AutoBroadcastResult().isEnabled());
    EXPECT_FALSE(panel.ManualBroadcastResult().isEnabled());

    panel.SetBroadcastCount(0);
    QTest::mouseClick(&panel.ManualBroadcast(), Qt::LeftButton);
    EXPECT_FALSE(panel.AutoBroadcastResult().isChecked());
    EXPECT_FALSE(panel.AutoBroadcastResult().isEnabled());
    EXPECT_FALSE(panel.IsAutoBroadcastResultChecked());
}

TEST(AlarmInfoPanelTest, AFalseAlarmFixesTheEventStatus)
{
    PanelFixture f({true, true, false, false});
    CAlarmInfoPanel& panel = *f.panel;
    EXPECT_TRUE(panel.StatusWrong().isChecked());
    QTest::mouseClick(&panel.StatusRight(), Qt::LeftButton);
    EXPECT_TRUE(panel.IsRightEvent());
    // On the mark, as the operator clicks it (the button spans the value column).
    QTest::mouseClick(&panel.ResultButton(2), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(panel.GetResultChoice(), 2);
    EXPECT_FALSE(panel.IsRightEvent());
    EXPECT_FALSE(panel.StatusRight().isEnabled());
    EXPECT_FALSE(panel.StatusWrong().isEnabled());
    QTest::mouseClick(&panel.ResultButton(1), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(panel.GetResultChoice(), 1);
    EXPECT_TRUE(panel.StatusRight().isEnabled());
}

TEST(AlarmInfoPanelTest, WithoutTheSecondResultTheChoicesShareARow)
{
    PanelFixture f({false, false, false, false});
    CAlarmInfoPanel& panel = *f.panel;
    EXPECT_FALSE(panel.ResultButton(1).isVisibleTo(&panel));
    EXPECT_EQ(panel.ResultButton(0).y(), panel.ResultButton(2).y());
    EXPECT_GT(panel.ResultButton(2).x(), panel.ResultButton(0).geometry().right());
    ACTION_HISTORY_RESULT row;
    row.m_nQelDeviceID = 41;
    row.m_stDetected = KeyOf(41).m_stDetected;
    row.m_nEventID = 9;
    row.m_nResultKind = 1;
    row.m_strCameraName = "Gate";
    row.m_strDescription = "Guard sent, \"x\"; O'Brien";
    panel.ShowActionRecord(row);
    EXPECT_EQ(panel.GetResultChoice(), 0);
    EXPECT_EQ(panel.GetDescription(), "Guard sent, \"x\"; O'Brien");
    EXPECT_FALSE(panel.IsShown());  // a stored action is not a live event
}

// A panel shorter than its rows (the detail monitor on a screen of 540 logical pixels): the rows keep their places,
// one under the other, the action box keeps room for its text, and the panel scrolls; the result the keyboard moves
// to is scrolled into view, checked where it is seen.
TEST(AlarmInfoPanelTest, OnAShortScreenTheRowsStayApartAndThePanelScrolls)
{
    PanelFixture f({}, QSize(380, 270));
    CAlarmInfoPanel& panel = *f.panel;
    EXPECT_TRUE(panel.Scroller().IsScrolling());
    const auto below = [](const QWidget& upper, const QWidget& lower) {
        return lower.geometry().top() > upper.geometry().bottom();
    };
    EXPECT_TRUE(below(panel.ResultButton(0), panel.ResultButton(1)));
    EXPECT_TRUE(below(panel.ResultButton(1), panel.ResultButton(2)));
    EXPECT_TRUE(below(panel.ResultButton(2), panel.ActionEdit())) << "the false alarm is not under the action";
    EXPECT_GE(panel.ActionEdit().height(), 50) << "room for a few lines";
    EXPECT_TRUE(below(panel.ActionEdit(), panel.FinishInMonitor()));
    EXPECT_GE(panel.SaveButton().y(), panel.FinishInMonitor().geometry().bottom());

    // Down from the second result: the third, checked and in view.
    panel.ResultButton(1).setFocus();
    panel.ResultButton(1).setChecked(true);
    QTest::keyClick(&panel.ResultButton(1), Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.ResultButton(2).isChecked());
    const QRect shown(panel.ResultButton(2).mapTo(&panel, QPoint(0, 0)), panel.ResultButton(2).size());
    EXPECT_TRUE(panel.rect().contains(shown)) << shown.y();
    // The save button is reached by scrolling to the end.
    panel.Scroller().Bar().setValue(panel.Scroller().Bar().maximum());
    const QRect save(panel.SaveButton().mapTo(&panel, QPoint(0, 0)), panel.SaveButton().size());
    EXPECT_TRUE(panel.rect().contains(save)) << save.y();
    SavePanelShot(panel, "alarm_info_panel_short_screen");

    // Tall enough: no scrolling, the rows where the layout puts them.
    PanelFixture tall({}, QSize(380, 760));
    EXPECT_FALSE(tall.panel->Scroller().IsScrolling());
    EXPECT_EQ(tall.panel->SaveButton().geometry().bottom(), 760 - 10 - 1);
}

TEST(AlarmInfoPanelTest, AStoredActionIsShownAsItWasSaved)
{
    PanelFixture f({true, true, true, true});
    CAlarmInfoPanel& panel = *f.panel;
    ACTION_HISTORY_RESULT row = StoredAction(8, 2);  // class: the level of a level rule
    row.m_nSubMilliseconds = 3;
    row.m_strClassList = "17";
    row.m_strCameraName = "Gate";
    row.m_nResultKind = 1;
    row.m_bRightEvent = 1;
    row.m_nAutoBroadcastCount = 3;
    row.m_nAutoBroadcastResult = 1;
    row.m_nManualBroadcasted = 1;
    row.m_nManualBroadcastResult = 0;
    row.m_strDescription = "Sent guard";
    panel.ShowActionRecord(row);
    EXPECT_EQ(panel.GetEventKey().m_nNumber, 3);
    EXPECT_EQ(panel.GetEventKey().m_nDBIndex, 2);  // the store, not the analytics database
    EXPECT_EQ(panel.GetClassValue(), 2);
    EXPECT_EQ(panel.EventKind().text().toStdString(), "Water - " + LangText(453));
    EXPECT_EQ(panel.GetResultChoice(), 1);
    EXPECT_TRUE(panel.IsRightEvent());
    EXPECT_EQ(panel.GetBroadcastCount(), 3);
    EXPECT_TRUE(panel.AutoBroadcastResult().isChecked());
    EXPECT_TRUE(panel.IsManualBroadcastChecked());
    EXPECT_TRUE(panel.ManualBroadcastResult().isEnabled());
    EXPECT_FALSE(panel.IsManualBroadcastResultChecked());
    EXPECT_EQ(panel.GetDescription(), "Sent guard");
    EXPECT_EQ(panel.ActionList().item(1)->checkState(), Qt::Checked);

    row.m_nEventID = 9;  // a plain rule: the class text is the class value
    panel.ShowActionRecord(row);
    EXPECT_EQ(panel.GetClassValue(), 17);

    panel.Clear();
    EXPECT_FALSE(IsValidEventKey(panel.GetEventKey()));
    EXPECT_EQ(panel.GetResultChoice(), 0);
    EXPECT_FALSE(panel.IsRightEvent());
    EXPECT_EQ(panel.GetBroadcastCount(), 0);
    EXPECT_FALSE(panel.AutoBroadcastResult().isEnabled());
    EXPECT_FALSE(panel.IsManualBroadcastChecked());
    EXPECT_TRUE(panel.GetDescription().empty());
    EXPECT_TRUE(panel.EventKind().text().isEmpty());
}

TEST(AlarmInfoPanelTest, AtMostOneActionItemIsChosen)
{
    PanelFixture f({true, false, true, false});
    CAlarmInfoPanel& panel = *f.panel;
    QListWidget& list = panel.ActionList();
    ASSERT_EQ(list.count(), 2);  // category 1 only; of the two at place 2 the later one
    EXPECT_EQ(list.item(0)->text().toStdString(), "Checked");
    EXPECT_EQ(list.item(1)->text().toStdString(), "Sent guard");
    const auto click = [&](int row) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
    };
    click(0);
    EXPECT_EQ(panel.GetDescription(), "Checked");
    click(1);
    EXPECT_EQ(panel.GetDescription(), "Sent guard");
    EXPECT_EQ(list.item(0)->checkState(), Qt::Unchecked);
    click(1);
    EXPECT_TRUE(panel.GetDescription().empty());
    EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);
}

TEST(AlarmInfoPanelTest, EditingTheActionItemsNeedsTheSetupRight)
{
    struct Case {
        const char* name;
        int32_t user;  // 0: nobody logged in
        int setup;
        bool permissionRow;  // a "TBL_UserPermissions" row of PermissionID 1 for the user
        bool edits;
    };
    const Case cases[] = {
        {"nobody logged in", 0, 0, false, false},
        // The built-in administrator holds every right of the rights columns, whatever they say.
        {"administrator", CTBLUser::kAdministratorNo, 0, false, true},
        {"setup right", 5, 1, false, true},
        {"no setup right", 6, 0, false, false},
        // The rights below 1000 are the columns' alone: a permission row does not grant one.
        {"no setup right, a permission row", 6, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture f({true, false, true, false});
        CAlarmInfoPanel& panel = *f.panel;
        std::shared_ptr<CTBLUser> user;
        if (c.user != 0) {
            CTBLUser row;
            row.SetNo(c.user);
            row.SetId("user" + std::to_string(c.user));
            row.SetSetup(c.setup);
            ASSERT_TRUE(f.store.AddEntity(row));
            user = std::dynamic_pointer_cast<CTBLUser>(f.store.GetEntity("TBL_User", c.user));
            ASSERT_NE(user, nullptr);
        }
        if (c.permissionRow) {
            CTBLUserPermission row;
            row.SetUserPermissionID(1);
            row.SetUserID(c.user);
            row.SetPermissionID(1);
            ASSERT_TRUE(f.store.AddEntity(row));
        }
        panel.m_loggedInUser = [&] { return user; };
        std::vector<std::string> messages;
        panel.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
        int edits = 0;
        panel.m_editActionItems = [&] {
            ++edits;
            CTBLListItems item;
            item.SetListItemID(9);
            item.SetCategoryID(1);
            item.SetItemOrder(0);
            item.SetItemValue("Added");
            return f.store.AddEntity(item);
        };
        panel.OnEditActionItems();
        EXPECT_EQ(edits, c.edits ? 1 : 0);
        EXPECT_EQ(messages, c.edits ? std::vector<std::string>{} : std::vector<std::string>{LangText(365)});
        EXPECT_EQ(panel.ActionList().count(), c.edits ? 3 : 2);
        if (c.edits) {
            EXPECT_EQ(panel.ActionList().item(0)->text().toStdString(), "Added");
        }
    }
    // The refusal says what was refused, not that video may not be exported.
    EXPECT_EQ(LangText(365), "You have no permission to do this.");
}

TEST(AlarmInfoPanelTest, KindRowFollowsTheAlarmKindFontSize)
{
    struct Case {
        int size, height, lift;
    };
    for (const Case& c : {Case{15, 20, 2}, Case{20, 20, 2}, Case{28, 30, 2}, Case{36, 38, 4}, Case{45, 47, 6}}) {
        int height = 0;
        int lift = 0;
        CAlarmInfoPanel::KindRowMetrics(c.size, height, lift);
        EXPECT_EQ(height, c.height) << c.size;
        EXPECT_EQ(lift, c.lift) << c.size;
    }
}

TEST(AlarmInfoPanelTest, AChangedAlarmKindFontIsTakenOnTheSettingsNotice)
{
    const CLocalFontSpec before = CGlobalLocalInfo::GetInstance().Values()->AlarmKindFont;
    PanelFixture f({});
    CGlobalLocalInfo::GetInstance().SetAlarmKindFont(36, 0x0000FF);
    CWMManagerEx::GetInstance()->SendToAll(UM_FUNCTION_SETTINGS_CHANGED, 0, 0);
    EXPECT_EQ(f.panel->EventKind().height(), 38);
    EXPECT_EQ(f.panel->EventKind().y(), 40 - 4);
    EXPECT_EQ(f.panel->EventKind().GetTextColor(), 0x0000FFu);
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.AlarmKindFont = before; });
}

TEST(AlarmInfoPanelTest, SaveIsTheOwners)
{
    PanelFixture f({});
    int saves = 0;
    f.panel->m_onSave = [&] { ++saves; };
    QTest::mouseClick(&f.panel->SaveButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 1);
}

// The labels' column is 70 pixels wide: each caption is read whole, with the face the windows are laid out for
// or its stand-in.
TEST(AlarmInfoPanelTest, EveryCaptionFitsItsLabelColumn)
{
    PanelFixture f({true, true, true, true});
    f.panel->ShowEvent(KeyOf(41), 7, 1, 0, CrowdRecord(2, 7));
    QCoreApplication::processEvents();
    int checked = 0;
    for (const int id : {21, 82, 258, 257, 481, 259}) {
        const QString caption = QString::fromStdString(LangText(id));
        for (const QLabel* label : f.panel->findChildren<QLabel*>()) {
            if (label->text() != caption || !label->isVisible()) {
                continue;
            }
            ++checked;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(caption), label->contentsRect().width())
                << caption.toStdString() << " in " << label->font().family().toStdString();
        }
    }
    EXPECT_GE(checked, 5);
}

// Whether the label's text, laid out as the label draws it (wrapped when it wraps), stays inside the label.
bool TextFitsLabel(const QLabel& label)
{
    const QRect room = label.contentsRect();
    const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
    const QRect drawn = label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, label.text());
    return drawn.width() <= room.width() && drawn.height() <= room.height();
}

// A crowd caption is longer than the panel is wide: the operator reads all of it (the count last) in the kind
// row, and the rows below make room for it. Run at device pixel ratio 1, and 2 with the screenshots.
TEST(AlarmInfoPanelTest, ALongEventKindIsReadWhole)
{
    struct Case {
        const char* name;
        CAlarmInfoPanel::Options options;
        int width;
        bool stored;
        int32_t count;
    };
    const std::string crowd = "Crowd - " + LangText(452) + " (" + LangText(513) + ": 12.5 \xE3\x8E\xA1, " +
                              LangText(514) + ": ";
    for (const Case& c : {Case{"live event, usual width", {}, 380, false, 7},
                          Case{"live event, narrow, broadcast rows", {true, true, true, true}, 300, false, 12345},
                          Case{"stored action", {true, false, true, false}, 380, true, 88}}) {
        PanelFixture f(c.options, QSize(c.width, 760));
        CAlarmInfoPanel& panel = *f.panel;
        if (c.stored) {
            ACTION_HISTORY_RESULT row = StoredAction(7, 1);
            row.m_nROINo = 2;
            row.m_nROICount = c.count;
            panel.ShowActionRecord(row);
        } else {
            panel.ShowEvent(KeyOf(41), 7, 1, 0, CrowdRecord(2, c.count));
        }
        QCoreApplication::processEvents();
        const CColorStatic& kind = panel.EventKind();
        EXPECT_EQ(kind.text().toStdString(), crowd + std::to_string(c.count) + ")") << c.name;
        EXPECT_TRUE(TextFitsLabel(kind)) << c.name << ": " << kind.width() << "x" << kind.height();
        EXPECT_LE(kind.x() + kind.width(), panel.width()) << c.name << ": the caption stays inside the panel";
        EXPECT_TRUE(kind.toolTip().isEmpty()) << c.name << ": all of it is shown, no tip needed";
        EXPECT_GT(panel.Time().y(), kind.geometry().bottom()) << c.name << ": the time row stays below the caption";

        // A short caption gives the row its one-line height again.
        panel.Clear();
        panel.ShowEvent(KeyOf(41), 9, 0, 0, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(kind.text().toStdString(), "Walk");
        EXPECT_EQ(kind.height(), 20) << c.name;
        EXPECT_EQ(panel.Time().y(), 20 + (c.options.broadcastRows ? 50 : 60)) << c.name;
    }
}

// A rule name with no place to break it wider than the row: the row's tip carries the whole text.
TEST(AlarmInfoPanelTest, AnUnbreakableEventKindIsInTheTip)
{
    PanelFixture f({});
    CTBLQelIntelligentEvent rule;
    rule.SetQelIntelligentEventID(10);
    rule.SetNameColumn("NorthGatePerimeterIntrusionWatchZone");
    rule.SetEventType(1);
    ASSERT_TRUE(f.store.AddEntity(rule));
    f.panel->ShowEvent(KeyOf(41), 10, 0, 0, nullptr);
    QCoreApplication::processEvents();
    const CColorStatic& kind = f.panel->EventKind();
    ASSERT_FALSE(TextFitsLabel(kind)) << "the name is meant to be wider than the row";
    EXPECT_EQ(kind.toolTip().toStdString(), "NorthGatePerimeterIntrusionWatchZone");
    f.panel->Clear();
    EXPECT_TRUE(kind.toolTip().isEmpty());
}

TEST(ScreenshotPanelsTest, AlarmInfoPanel)
{
    for (const auto& [options, name] :
         {std::pair{CAlarmInfoPanel::Options{true, false, false, false}, "alarm_info_panel"},
          std::pair{CAlarmInfoPanel::Options{true, true, true, true}, "alarm_info_panel_full"}}) {
        PanelFixture f(options, QSize(380, 860));
        f.panel->ShowEvent(KeyOf(41), 7, 1, 0, CrowdRecord(2, 7));
        f.panel->SetBroadcastCount(2);
        if (options.actionItemList) {
            f.panel->ActionList().item(1)->setCheckState(Qt::Checked);
        } else {
            f.panel->ActionEdit().setPlainText("Guard sent to the gate.");
        }
        SavePanelShot(*f.panel, name);
    }
}

}  // namespace alarminfotest
