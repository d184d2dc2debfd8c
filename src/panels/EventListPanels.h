#pragma once
// The event lists of the side panels: a titled panel with a report list and a column-chooser button.
// The live event list holds the events the corrective-measure input takes (a double click hands one over, an
// automatic broadcast counts on its row); the event action search result list holds the stored actions a
// search found, with a statistics line of how many were judged and how many were real events, an export
// button and the search conditions.
//
// Each row keeps its texts by column id, also for the columns the operator hid: a hidden count or judgement
// is still counted, and a new choice of columns rewrites the rows instead of dropping them.

#include "analytics/records/VAREventMessage.h"
#include "local/ColumnInfo.h"
#include "panels/PanelBase.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CDBEntity;
class CIButton;
class CListCtrlEx;

// Gives the button the panels' wide button look (the four states of the 247 strip, wide enough for the
// captions of every language) and sizes it to it.
void UseWideButtonImage(CIButton& button);

// What a row of an event list points to: it begins with the event's key; owners derive for what they keep.
struct CEventListRecord {
    virtual ~CEventListRecord() = default;
    _EVENT_KEY m_key;
};
using EventListRecordPtr = std::shared_ptr<CEventListRecord>;
// A row's texts by column id.
using EventRowTexts = std::map<int32_t, std::string>;

class CEventListPanelBase : public CPanelBase {
public:
    static constexpr int kColumnButtonId = 31001;
    static constexpr int kListId = 31002;
    static constexpr int kButtonBitmap = 247;
    static constexpr int kTitleText = 275;
    static constexpr int kColumnButtonText = 271;
    static constexpr int kStorageNotReadyText = 443;
    static constexpr uint32_t kPanelColour = 0x585858;

    CEventListPanelBase();
    ~CEventListPanelBase() override;

    bool Create(QWidget* parent, int controlId) override;
    void SetTitle(const std::string& text) { m_title = text; }
    const std::string& GetTitle() const { return m_title; }

    // Appends a row; its texts land in the columns of their ids.
    bool AddRow(const EventRowTexts& texts, EventListRecordPtr record);
    // Appends the rows in order as AddRow does, in one insertion into the list.
    void AddRows(std::vector<std::pair<EventRowTexts, EventListRecordPtr>> rows);
    // Lets every row's record go (the rows stay).
    void DeleteAllItemData();
    // Rebuilds the list's columns from GetColumns; with reset the derived list's default columns come back.
    void RebuildColumns(bool reset);
    void RemoveAllRows();
    bool DeleteRow(int index);
    void Refresh();

    int GetRowCount() const;
    // The row's text of the column, also while the column is hidden; "" when there is none.
    std::string GetRowText(int row, int32_t columnId) const;
    bool SetRowText(int row, int32_t columnId, const std::string& text);
    // New texts and record for the row; false when there is no such row.
    bool ReplaceRow(int row, const EventRowTexts& texts, EventListRecordPtr record);
    EventListRecordPtr GetRecord(int row) const;
    // The first row of the event (store, device, detection time to the millisecond, duplicate number), or -1.
    int FindRow(const _EVENT_KEY& key) const;

    // Takes a choice of the column chooser: the shown and the hidden columns; the rows stay.
    void ApplyColumnChoice(const ColumnInfoList& shown, const ColumnInfoList& hidden);
    ColumnInfoList GetShownColumns() const;
    ColumnInfoList GetHiddenColumns() const;

    CListCtrlEx& List() { return *m_list; }
    const CListCtrlEx& List() const { return *m_list; }
    CIButton& ColumnButton() { return *m_columnButton; }
    // Hides the header button (the column choice) and lays the panel out again.
    void HideHeaderButton()
    {
        m_buttonShown = false;
        LayoutChildren();
    }

    // Whether the analytics metadata storage has loaded its days; the program's by default.
    static void SetStorageReadyCheck(std::function<bool()> check);
    static bool IsStorageReady();

protected:
    virtual void PaintTitle(QPainter& painter);
    virtual void LayoutChildren();
    // The shown columns in id order; with reset the derived list first puts its default columns back.
    virtual ColumnInfoList GetColumns(bool reset) = 0;
    virtual void OnRowDoubleClicked(int row) = 0;
    virtual void OnRowChanged() {}
    // Runs the column chooser (command 31001).
    virtual void ChooseColumns();
    // A message box with a numbered text and the product name as caption.
    virtual void ShowMessage(int textNumber);

    void OnDrawContents(QPainter& painter) override { PaintTitle(painter); }
    void OnLayoutControls() override { LayoutChildren(); }

    // Column (id, title text number, width, format) with every other value 0.
    static CColumnInfo MakeColumn(int32_t id, int textNumber, int32_t width, int32_t format = 0);

    std::map<int32_t, CColumnInfo> m_shown;
    std::map<int32_t, CColumnInfo> m_available;
    std::string m_title;
    // The columns that hold date-times: sized to show a whole one in the rows' font.
    std::set<int32_t> m_timeColumns = {0};
    bool m_buttonShown = true;
    int m_titleHeight = 40;
    int m_refresh = 0;

private:
    struct Row {
        EventListRecordPtr record;
        EventRowTexts texts;
    };
    const Row* RowAt(int row) const;
    Row* RowAt(int row);
    // Writes the texts of the shown columns into the row's cells; the first creates the row.
    void WriteRow(int row, const EventRowTexts& texts, int64_t rowId);

    CListCtrlEx* m_list;           // children
    CIButton* m_columnButton;
    std::map<int64_t, Row> m_rows;  // by the list row's value
    int64_t m_nextRowId = 1;
};

// The live events of the corrective-measure input.
class CLiveEventListPanel : public CEventListPanelBase {
public:
    static constexpr int kBroadcastColumn = 4;

    bool Create(QWidget* parent, int controlId) override;
    // The record of the event's first row, or none.
    EventListRecordPtr FindEvent(const _EVENT_KEY& key) const;
    // Deletes the event's first row; its record is handed back (none when there was no row).
    EventListRecordPtr RemoveEvent(const _EVENT_KEY& key);
    // UM_EVENT_BROADCAST: counts one broadcast on the event's first row; 0, or -1 without a key.
    intptr_t OnEventBroadcast(const _EVENT_KEY* key);

protected:
    ColumnInfoList GetColumns(bool reset) override;
    void OnRowDoubleClicked(int row) override;
    bool event(QEvent* event) override;
};

// The conditions of the event action search, kept for the search-condition dialog.
struct EventActionSearchConditions {
    SystemTime start{};
    bool useStart = false;
    SystemTime end{};
    bool useEnd = false;
    std::set<std::pair<int32_t, int32_t>> devices;  // (store id, analytics-device id)
    bool useDevices = false;
    int32_t options[3] = {7, 1, 1};
    std::vector<int32_t> eventIDs;
    int32_t userID = 1;
};

class CEventActionSearchResultListPanel : public CEventListPanelBase {
public:
    static constexpr int kExportId = 55501;
    static constexpr int kConditionsId = 55502;
    static constexpr int kExportText = 346;
    static constexpr int kConditionsText = 350;
    static constexpr int kMarkColumn = 5;
    static constexpr int kPositiveColumn = 6;
    static constexpr uint32_t UM_RUN_EVENT_ACTION_SEARCH = 1247;
    static constexpr const char* kLabelFile = "labeldb.xml";

    // The event-result feature (the first option 7, else 5) and the event-status column.
    CEventActionSearchResultListPanel(bool eventResult, bool eventStatus);
    // The program's switches.
    CEventActionSearchResultListPanel();
    ~CEventActionSearchResultListPanel() override;

    bool Create(QWidget* parent, int controlId) override;
    // Sets the title's detail; the buttons move right, where the panel is wide enough, to show the title whole.
    void SetTitleDetail(const std::string& text);
    // The title as drawn: whole, or in a panel too narrow for it shortened at its end so that it stops short of
    // the search-conditions button.
    std::string ShownTitle() const;
    void SetBaseTitle(const std::string& text);
    bool UpdateSelectedRow(const EventRowTexts& texts, EventListRecordPtr record);
    EventListRecordPtr GetSelectedRecord() const;
    // The distinct rule ids of the chosen-device conditions, first seen first.
    void GetSearchedEventIds(std::vector<int32_t>& out) const;
    // Keeps a metadata-object row for the owner; false for anything else.
    bool AddMetaObject(const std::shared_ptr<CDBEntity>& entity);

    // "%s: %d, %s: %d, %s: %d, %s: %d, %s: %.1f%%" over the selected rows (all rows when none is selected);
    // empty for an empty list.
    std::string BuildStatistics() const;

    // Reads the label file of the folder into the class-to-label map; false (logged) when it cannot be read.
    bool ReadLabelDatabase(const std::string& folder);
    const std::map<int32_t, int32_t>& GetLabelMap() const { return m_labels; }

    EventActionSearchConditions& Conditions() { return m_conditions; }
    // Runs the search-condition dialog on the conditions; true on OK. Set by the owner (the dialog is the
    // search area's).
    void SetConditionDialog(std::function<bool(QWidget* parent, EventActionSearchConditions&)> dialog)
    {
        m_conditionDialog = std::move(dialog);
    }
    CIButton& ExportButton() { return *m_export; }
    CIButton& ConditionsButton() { return *m_conditionsButton; }
    // The commands as the buttons give them.
    void OnExport();
    void OnSearchConditions();

protected:
    void PaintTitle(QPainter& painter) override;
    void LayoutChildren() override;
    ColumnInfoList GetColumns(bool reset) override;
    void OnRowDoubleClicked(int row) override;
    void OnRowChanged() override;

private:
    // Where the buttons sit at the least, from the panel's left.
    static constexpr int kButtonsLeft = 220;
    // How far from the panel's left the title drawn whole reaches.
    static int TitleExtent(const std::string& title);
    void FitTitle();

    bool m_eventStatus;
    int m_titleRoom = 0;           // the widest title's extent so far
    CIButton* m_export;            // children
    CIButton* m_conditionsButton;
    std::string m_baseTitle;
    int m_selectedRow = -1;
    std::vector<std::shared_ptr<CDBEntity>> m_metaObjects;
    std::map<int32_t, int32_t> m_labels;
    EventActionSearchConditions m_conditions;
    std::function<bool(QWidget*, EventActionSearchConditions&)> m_conditionDialog;
};
