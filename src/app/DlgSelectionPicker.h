#pragma once
// The two small check-list dialogs with which the operator narrows the event monitor's batch processing: one
// lists intelligent events, the other monitoring groups (camera groups). The opener gives the candidate ids,
// places the picker, runs it and after OK takes back the ids of the ticked rows in their order on screen.
// Candidates that no longer exist are left out. A select-all box ticks or clears every row.

#include "app/DlgBaseForZem.h"
#include "ui/controls/ListCtrlEx.h"

#include <QCheckBox>

#include <cstdint>
#include <string>
#include <vector>

class IDataStore;

class CDlgSelectionPickerBase : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kOkButton = 1;
    static constexpr int kSelectAll = 1008;
    static constexpr int kSelectAllText = 274;
    static constexpr int kOkText = 187;

    ~CDlgSelectionPickerBase() override;

    // Before exec. The candidates, the top-left corner (both 0 or more to place it) and the colours (content
    // and background 0x2C2C2C, as the tool bar runs it).
    void SetIds(const std::vector<int32_t>& ids) { m_ids = ids; }
    void SetPosition(int x, int y) { m_x = x; m_y = y; }
    void SetToolBarColours();
    // After exec: the ticked ids (after OK).
    const std::vector<int32_t>& GetIds() const { return m_ids; }

    bool OnInitDialog() override;
    void OnOK() override;
    CListCtrlEx& List() { return m_list; }
    QCheckBox& SelectAllBox() { return m_selectAll; }
    CIButton& OkButton() { return m_ok; }
    uint32_t GetContentColour() const { return m_content; }

protected:
    struct Texts {
        int caption;
        int nameColumn;
        int listId;
        QSize size;
    };
    CDlgSelectionPickerBase(const Texts& texts, uint32_t content, IDataStore* store);
    // The candidate's name; false when it is not found.
    virtual bool FindName(int32_t id, std::string& name) = 0;
    IDataStore& Store();
    void DrawContent(QPainter& painter) override;

private:
    void OnSelectAll(bool checked);

    Texts m_texts;
    IDataStore* m_store;
    QCheckBox m_selectAll;
    CListCtrlEx m_list;
    CIButton m_ok;
    uint32_t m_content;
    CFontSpec m_pickerButtonFont;
    int m_x = -1;
    int m_y = -1;
    std::vector<int32_t> m_ids;
};

class CDlgIntelligentEventSelection : public CDlgSelectionPickerBase {
    Q_OBJECT
public:
    static constexpr int kCaptionText = 517;
    static constexpr int kNameText = 519;
    static constexpr int kListId = 1010;
    // The rows come from the store (none: the program's main store).
    explicit CDlgIntelligentEventSelection(IDataStore* store = nullptr);

protected:
    bool FindName(int32_t id, std::string& name) override;
};

class CDlgMonitoringGroupSelection : public CDlgSelectionPickerBase {
    Q_OBJECT
public:
    static constexpr int kCaptionText = 516;
    static constexpr int kNameText = 518;
    static constexpr int kListId = 1012;
    explicit CDlgMonitoringGroupSelection(IDataStore* store = nullptr);

protected:
    bool FindName(int32_t id, std::string& name) override;
};
