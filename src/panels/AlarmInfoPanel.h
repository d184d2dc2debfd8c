#pragma once
// The side panel in which the operator sees one analytics event (kind, time, camera) and records what was
// done about it: the result, the event status, the broadcasts and the action text (or a choice from the
// installation's list of action items). The input area shows the live event being handled; the search area
// shows an action found by a search as it was saved. Saving is left to the owner (the save button calls it).

#include "analytics/records/VAREventMessage.h"
#include "panels/PanelBase.h"
#include "ui/controls/ContentScroller.h"
#include "ui/controls/ColorControls.h"
#include "ui/controls/ImageButton.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <functional>
#include <memory>
#include <string>

class CTBLUser;
class CVAR;
class IDataStore;
class IQelMetaStorage;
struct ACTION_HISTORY_RESULT;

class CAlarmInfoPanel : public CPanelBase {
public:
    static constexpr int kCameraLabelId = 33401;
    static constexpr int kCameraNameId = 33402;
    static constexpr int kTimeLabelId = 33403;
    static constexpr int kTimeId = 33404;
    static constexpr int kEventLabelId = 33405;
    static constexpr int kEventKindId = 33406;
    static constexpr int kResultLabelId = 33407;
    static constexpr int kResultFirstId = 33408;
    static constexpr int kResultSecondId = 33409;
    static constexpr int kResultFalseId = 33410;
    static constexpr int kStatusLabelId = 33411;
    static constexpr int kStatusRightId = 33412;
    static constexpr int kStatusWrongId = 33413;
    static constexpr int kBroadcastLabelId = 33414;
    static constexpr int kBroadcastCountId = 33415;
    static constexpr int kBroadcastResultId = 33416;
    static constexpr int kManualBroadcastId = 33417;
    static constexpr int kActionLabelId = 33419;
    static constexpr int kActionEditId = 33420;
    static constexpr int kActionListId = 33421;
    static constexpr int kFinishInMonitorId = 33422;
    static constexpr int kSaveId = 33423;
    static constexpr int kEditItemsId = 33424;
    static constexpr uint32_t kBackground = 0x585858;
    static constexpr uint32_t kSecondColour = 0x2D2E2E;
    static constexpr uint32_t kThirdColour = 0x1D1D1D;
    static constexpr int kActionItemCategory = 1;
    // The right asked before the action items are edited (the `setup` right).
    static constexpr int kActionItemsPermission = 1;

    // The switches of the installation that shape the panel.
    struct Options {
        bool secondResult = true;     // the middle result choice and the three-row result lay-out
        bool eventStatus = false;     // the event-status row
        bool actionItemList = false;  // a list of action items instead of the free text
        bool broadcastRows = false;   // the broadcast rows and the separator lines
    };

    // The switches of the local settings and the program's store unless given (tests give their own).
    CAlarmInfoPanel();
    // The installation's options over the store (none: the program's).
    explicit CAlarmInfoPanel(IDataStore* store);
    CAlarmInfoPanel(const Options& options, IDataStore* store);
    ~CAlarmInfoPanel() override;
    bool Create(QWidget* parent, int controlId) override;

    // A live event; nothing unless the key is valid and its analytics device exists. The record gives the
    // crowd count of a crowd rule's text.
    void ShowEvent(const _EVENT_KEY& key, int32_t eventID, int32_t levelIndex, int32_t classValue,
                   const std::shared_ptr<CVAR>& record);
    // An action as it was saved; nothing unless its key is valid.
    void ShowActionRecord(const ACTION_HISTORY_RESULT& row);
    // The storage whose stores the shown actions' keys name (not owned); the program's metadata storage unless
    // set.
    void SetMetaStorage(IQelMetaStorage* storage) { m_metaStorage = storage; }
    void Clear();
    // For an action found by a search: the broadcast boxes stay as stored and cannot be changed, no broadcast
    // notice counts, and the switch that also finishes the event in the event monitor is not offered.
    void DisableBroadcastControls();
    bool AreBroadcastControlsEnabled() const { return m_broadcastControls; }
    void SetBroadcastCount(int count);
    int GetBroadcastCount() const { return m_broadcastCount; }
    // 0 first choice, 1 second, 2 false alarm.
    int GetResultChoice() const;
    std::string GetDescription() const;
    // What the search area reads back.
    bool IsAutoBroadcastResultChecked() const;
    bool IsManualBroadcastChecked() const { return m_manual.isChecked(); }
    bool IsManualBroadcastResultChecked() const;
    bool IsRightEvent() const { return m_statusRight.isChecked(); }
    bool IsFinishInMonitorChecked() const { return m_finish.isChecked(); }

    const _EVENT_KEY& GetEventKey() const { return m_key; }
    int32_t GetEventID() const { return m_eventID; }
    int32_t GetClassValue() const { return m_classValue; }
    bool IsShown() const { return m_shown; }
    const std::string& GetSelectedActionItem() const { return m_selectedItem; }
    const Options& GetOptions() const { return m_options; }
    // The event kind text of a rule with its level or crowd suffix (region and count: of the alarm entry).
    std::string MakeEventKindText(int32_t eventID, int32_t levelIndex, int32_t deviceID, bool hasRegion,
                                  int32_t region, int32_t count) const;
    // The same with the region and count of the record's first crowd entry in alarm (none: no crowd suffix).
    std::string MakeEventKindText(int32_t eventID, int32_t levelIndex, int32_t deviceID, const CVAR* record) const;
    // The kind row's height and lift for the alarm-kind font size.
    static void KindRowMetrics(int fontSize, int& height, int& lift);

    // The hub messages the panel takes: the result of a broadcast notice (0 taken, -1 not this event) and the
    // function-settings change.
    intptr_t OnEventBroadcast(const _EVENT_KEY* key);
    void OnFunctionSettingsChanged();
    // Reloads the action items, keeping the one named checked.
    void LoadActionItems(const std::string& current);
    void OnEditActionItems();
    void OnCameraClicked();

    // Save (the owner records the action).
    std::function<void()> m_onSave;
    // Opens the action-item editor; true when the operator changed the items.
    std::function<bool()> m_editActionItems;
    // The logged-in user, whose right decides whether the action items may be edited (the global user lookup
    // unless replaced).
    std::function<std::shared_ptr<CTBLUser>()> m_loggedInUser;
    std::function<void(const std::string& text)> m_showMessage;
    // Opens the device information of the key (the device information dialog unless replaced).
    std::function<void(const _EVENT_KEY& key)> m_openDeviceInfo;

    QLabel& CameraName() { return m_cameraName; }
    QLabel& Time() { return m_time; }
    CColorStatic& EventKind() { return m_kind; }
    QLabel& BroadcastCountLabel() { return m_count; }
    QRadioButton& ResultButton(int choice) { return choice == 0 ? m_resultFirst : choice == 1 ? m_resultSecond : m_resultFalse; }
    QRadioButton& StatusRight() { return m_statusRight; }
    QRadioButton& StatusWrong() { return m_statusWrong; }
    CColorButton& AutoBroadcastResult() { return m_autoResult; }
    CColorButton& ManualBroadcast() { return m_manual; }
    CColorButton& ManualBroadcastResult() { return m_manualResult; }
    CColorButton& FinishInMonitor() { return m_finish; }
    QPlainTextEdit& ActionEdit() { return m_edit; }
    QListWidget& ActionList() { return m_list; }
    CIButton& SaveButton() { return m_save; }
    CIButton& EditItemsButton() { return m_editItems; }
    QRect GetSelectedItemRect() const { return m_selectedItemRect.translated(0, -m_scroller.Offset()); }
    CContentScroller& Scroller() { return m_scroller; }

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IDataStore& Store() const;
    CFontSpec AlarmKindFont() const;
    void ApplyKindFont();
    void SetKindText(const std::string& text);
    // The height the kind text needs beyond one line, wrapped at word boundaries within the width; a word
    // wider than the row leaves the whole text in the row's tip.
    int KindTextExtraHeight(int width);
    void MakeLabel(QLabel& label, int id, const std::string& text);
    void MakeRadio(QRadioButton& button, int id, int text);
    void OnResultClicked(int id);
    void OnManualClicked();
    void EnableBroadcastBox(CColorButton& box, bool enable);
    void OnItemChanged(QListWidgetItem* item);
    QRect SeparatorBetween(const QWidget& above, const QRect& below) const;

    Options m_options;
    IDataStore* m_store;
    IQelMetaStorage* m_metaStorage = nullptr;
    bool m_shown = false;
    _EVENT_KEY m_key;
    int32_t m_eventID = 0;
    int32_t m_classValue = 0;
    std::string m_selectedItem;
    bool m_rememberedAutoResult = false;
    int m_broadcastCount = 0;
    bool m_filling = false;
    bool m_broadcastControls = true;

    QLabel m_cameraLabel;
    QLabel m_cameraName;
    QLabel m_timeLabel;
    QLabel m_time;
    QLabel m_eventLabel;
    CColorStatic m_kind;
    QLabel m_resultLabel;
    QRadioButton m_resultFirst;
    QRadioButton m_resultSecond;
    QRadioButton m_resultFalse;
    QButtonGroup m_resultGroup;
    QLabel m_statusLabel;
    QRadioButton m_statusRight;
    QRadioButton m_statusWrong;
    QButtonGroup m_statusGroup;
    QLabel m_broadcastLabel;
    QLabel m_count;
    CColorButton m_autoResult;
    CColorButton m_manual;
    CColorButton m_manualResult;
    QLabel m_actionLabel;
    QPlainTextEdit m_edit;
    QListWidget m_list;
    CIButton m_editItems;
    CColorButton m_finish;
    CIButton m_save;
    QRect m_selectedItemRect;  // where the layout put it, before the scroller moved the content
    // The height the layout needs; in a shorter panel (a short screen) the content scrolls.
    int m_contentHeight = 0;
    int m_barRoom = 0;  // the scroll bar's width when there is one
    CContentScroller m_scroller{*this};
};
