#pragma once
// The column chooser of the event lists: the left list holds the hidden columns, the right list the shown ones
// in display order. Buttons move the chosen columns between the lists and up or down the shown list (by 1 or
// 5, closing the chosen rows up into one block). OK takes the new lists only when they changed and the operator
// confirms; a list with no shown column is refused and the lists go back to what they were.

#include "app/DlgBaseForZem.h"
#include "local/ColumnInfo.h"
#include "ui/controls/ListCtrlEx.h"

#include <map>
#include <vector>

class CDlgColumnSelect : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kHiddenList = 11001;
    static constexpr int kShownList = 11002;
    static constexpr int kMoveRight = 11003;
    static constexpr int kMoveLeft = 11004;
    static constexpr int kOk = 11005;
    static constexpr int kCancel = 11006;
    static constexpr int kUpBy5 = 11007;
    static constexpr int kUpBy1 = 11008;
    static constexpr int kDownBy1 = 11009;
    static constexpr int kDownBy5 = 11010;
    static constexpr int kCaptionText = 271;
    static constexpr int kHiddenTitleText = 269;
    static constexpr int kShownTitleText = 270;
    static constexpr int kConfirmText = 329;
    static constexpr int kNoColumnText = 330;
    static constexpr int kWidth = 870;
    static constexpr int kHeight = 715;

    explicit CDlgColumnSelect(QWidget* parent = nullptr);
    ~CDlgColumnSelect() override;

    // Before exec; read back after Accepted.
    void SetColumns(const ColumnInfoList& shown, const ColumnInfoList& hidden);
    const ColumnInfoList& GetShownColumns() const { return m_shown; }
    const ColumnInfoList& GetHiddenColumns() const { return m_hidden; }

    // The order a move gives: `rows` are the chosen rows (0-based, any order) of a list of `count` rows, `k` the
    // button's offset (0 up by 5, 1 up by 1, 2 down by 1, 3 down by 5). The result is the list's new order as
    // the old row indices, and `moved` the new indices of the chosen rows.
    static std::vector<int> MoveRows(int count, std::vector<int> rows, int k, std::vector<int>* moved = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    // The buttons as the operator presses them.
    void Press(int id);
    CListCtrlEx& HiddenList() { return m_hiddenList; }
    CListCtrlEx& ShownList() { return m_shownList; }
    CIButton* Button(int id);

protected:
    void DrawContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    // The operator's answer to the confirmation (text 329) or the refusal (330); tests answer themselves.
    virtual int Ask(int textNumber, int style);

private:
    void FillLists();
    void AppendRow(CListCtrlEx& list, const CColumnInfo& column);
    void MoveAcross(CListCtrlEx& from, CListCtrlEx& to);
    void MoveInOrder(int k);
    ColumnInfoList ReadList(const CListCtrlEx& list) const;
    void Reposition();
    void OnButton(int id, int code);

    ColumnInfoList m_shown;
    ColumnInfoList m_hidden;
    std::map<int32_t, CColumnInfo> m_byId;
    CListCtrlEx m_hiddenList;
    CListCtrlEx m_shownList;
    std::vector<std::unique_ptr<CIButton>> m_buttons;
    int m_half = 0;
};
