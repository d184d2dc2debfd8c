#pragma once
// The tool bar's filter pages: a check list with a select-all box and an OK button, shown in a pop-up under a
// tool-bar button. The event filter chooses the intelligent events (and, in row 0, the normal events) that may
// take a cell; the monitoring-group filter chooses the camera groups whose cameras deliver analytics. A page
// publishes "MSG_CLOSE_UP" when it is done; its selection then holds the checked ids in list order.

#include "ui/controls/ImageButton.h"
#include "ui/windows/PopupContainer.h"

#include <QCheckBox>
#include <QDialog>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IDataStore;

class CPopupCheckListPage : public CPopupPageBase {
public:
    static constexpr int kOkId = 1;
    static constexpr int kOkBitmap = 247;  // the client's dialog button
    static constexpr int kOkText = 187;
    static constexpr int kNameTitleText = 222;
    static constexpr uint32_t kBackground = 0x424242;

    CPopupCheckListPage(int selectAllId, int selectAllText, int listId, QWidget* parent = nullptr);

    // Creates the page (modeless) under the parent and enables it.
    bool Create(QWidget* parent);

    void SetOwner(void* owner) { m_owner = owner; }
    void* GetOwner() const { return m_owner; }
    void SetDataStore(IDataStore* store) { m_store = store; }
    const std::vector<int32_t>& GetSelection() const { return m_selection; }
    bool GetFlag() const { return m_flag; }

    // The rows: (id, name, checked).
    int GetRowCount() const { return m_list.topLevelItemCount(); }
    int32_t GetRowID(int row) const;
    bool IsRowChecked(int row) const;
    void SetRowChecked(int row, bool checked);
    QCheckBox& SelectAllBox() { return m_selectAll; }
    CIButton& OkButton() { return m_ok; }

    virtual void OnOK();
    virtual void OnCancel();

protected:
    void RemoveAllRows();
    void AddRow(int32_t id, const std::string& name, bool checked);
    bool AllRowsChecked() const;
    // The flag after OK: every row checked (event page) or the box checked (monitoring-group page).
    virtual bool FlagOnOK() const = 0;
    // A row's check changed (the event page keeps the select-all box in step).
    virtual void OnRowChanged(bool /*checked*/) {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }

    QCheckBox m_selectAll;
    QTreeWidget m_list;
    CIButton m_ok;
    std::vector<int32_t> m_selection;
    bool m_flag = false;
    IDataStore* m_store = nullptr;
    bool m_filling = false;

private:
    void* m_owner = nullptr;
};

class CDlgPopupEventFilter : public CPopupCheckListPage {
public:
    explicit CDlgPopupEventFilter(QWidget* parent = nullptr);
    // Row 0 the normal events, then one row per intelligent event of the names (ascending id).
    void Fill(const std::vector<int32_t>& selection);
    // The names the rows come from (none: the configuration's intelligent-event names).
    void SetNameSource(std::function<std::map<int32_t, std::string>()> names) { m_names = std::move(names); }

protected:
    bool FlagOnOK() const override { return AllRowsChecked(); }
    void OnRowChanged(bool checked) override;

private:
    std::function<std::map<int32_t, std::string>()> m_names;
};

class CDlgPopupMonitoringGroupFilter : public CPopupCheckListPage {
public:
    explicit CDlgPopupMonitoringGroupFilter(QWidget* parent = nullptr);
    // One row per camera group named by the monitoring-group list, ascending; the box is the filter's state.
    void Fill(const std::vector<int32_t>& selection, bool filterOn);

protected:
    bool FlagOnOK() const override { return m_selectAll.isChecked(); }
};

// The camera groups of the store that a row of "TBL_QelMonitoringGroupList" names, by number (group name).
std::map<int32_t, std::string> GetMonitoredCameraGroups(IDataStore& store);
