#pragma once
// The report list of the dialogs and panels (event lists, search results, device and column choices): a
// table of rows under a table of column definitions. Each column carries a value kind, used to sort by
// it, and a sort direction; a click on a sortable column's header sorts the rows (a "▲"/"▼" mark before
// its title), rows are coloured by parity (an owner may recolour any cell through the
// "MSG_QUERY_ITEM_APPEARANCE" query), each row keeps a 64-bit value and key for its owner, Ctrl+A selects
// every row and Ctrl+C copies the selected ones. The whole list exports to CSV or to an .xlsx workbook.
//
// Rows stay where they are put: a sort reorders them once, and a row inserted afterwards goes to the
// index it is given (a new event goes on top of a sorted event list), so the list keeps its own order of
// shown rows rather than showing them through a sorting proxy. Each column's values are read from its texts
// once and kept, so a sort compares kept values, not texts.
//
// The list publishes before and after its actions so that an owner can veto or adjust them:
//   "MSG_BEFORE_CHANGE_SORT_DIR" (ascending flag, int* answer, 0): a non-zero answer clears the column's
//       ascending flag instead of sorting again;
//   "MSG_BEFORE_SORT", "MSG_AFTER_SORT" (0, 0, 0): around a sort that a header click starts;
//   "MSG_BEFORE_COPY_TO_CLIPBOARD" (int* answer, 0, 0): a non-zero answer leaves Ctrl+C alone;
//   "MSG_QUERY_ITEM_APPEARANCE" (row, ColorRef[2] {text, background}, column): before a cell is painted.

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"

#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CHeaderCtrlEx;
class CListCtrlModel;
class CListSelectionModel;

// Column alignment.
constexpr int32_t LVCFMT_LEFT = 0;
constexpr int32_t LVCFMT_RIGHT = 1;
constexpr int32_t LVCFMT_CENTER = 2;

// One column definition.
struct LISTCTRL_COLUMN {
    std::string title;         // header text without sort mark
    int32_t width = 0;         // pixels
    uint32_t headerImage = 0;  // skin image drawn before the title by the skinned header; 0: none
    int32_t kind = 0;          // value kind (listkind::); 1 also marks a row-number column
    int32_t sortable = 0;      // a header click sorts by the column
    int32_t ascending = 0;     // the column's sort direction: non-zero ascending
    int32_t format = LVCFMT_LEFT;
    uintptr_t extra = 0;       // carried for the owner, not read
};

// What a row keeps for its owner.
struct LISTCTRL_ITEM_DATA {
    int64_t value = 0;  // an entity id, an index ...
    int64_t key = 0;    // the row's key in the row map
};

// A row to insert: its texts by sub-item and its value.
struct ListRowCells {
    std::vector<std::string> cells;
    int64_t value = 0;
};

// Draws over a cell after the list painted it (the painter's font is the list's).
using ListCellPainter = void (*)(QPainter& painter, int row, int subItem, const QRect& cell, const QFont& font,
                                 uintptr_t user);

class CListCtrlEx : public QTableView, public IMessagePublisher {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // Columns with grid lines, the skinned header (titles in the font, or in the list's default font when
    // none is given; the header's item painter gets `headerUser`) and the sort mark of `sortColumn` (-1:
    // none). Replaces the columns there were (rows keep the texts of the columns that remain).
    bool SetupColumns(const CFontSpec* font, const std::vector<LISTCTRL_COLUMN>& columns, uintptr_t headerUser,
                      int sortColumn);
    bool SetupColumns(const CFontSpec* font, const LISTCTRL_COLUMN* columns, int count, uintptr_t headerUser,
                      int sortColumn);
    // The same without grid lines and with the plain header; no column is sorted.
    bool InitColumns(const CFontSpec* font, int count, const LISTCTRL_COLUMN* columns);
    // Makes every row 16 pixels high.
    void SetRowHeight();
    // Writes the column's header text: "▲" + title when sorted ascending, "▼" + title when sorted
    // descending, the title alone when not sorted.
    void SetColumnSortMark(int column, bool sorted, bool ascending);
    int GetColumnCount() const;
    // Widens the column (never narrows it) so that the text shows whole in a cell in the list's font.
    void FitColumnToText(int column, const std::string& text);
    const std::vector<LISTCTRL_COLUMN>& GetColumns() const { return m_columns; }
    std::string GetHeaderText(int column) const;
    int GetSortColumn() const { return m_sortColumn; }
    // The skinned header made by SetupColumns; none after InitColumns.
    CHeaderCtrlEx* GetHeaderCtrl() const { return m_header; }

    // Sub-item 0 inserts a row at the index (at the end when beyond it) with its first text and a holder
    // of the value; other sub-items set the text of an existing row. The row, or -1.
    int SetCellText(int row, int subItem, const std::string& text, int64_t value = 0);
    // Inserts the rows at the index (at the end when beyond it), each with its texts by sub-item and a holder of
    // its value, in one step: many rows cost the view one insertion. The first row's index, or -1.
    int InsertRows(int row, std::vector<ListRowCells> rows);
    // Sets the text; for sub-item 0 and a non-zero value also the row's value (-1 when the row has no
    // holder).
    int SetItemTextAndData(int row, int subItem, const std::string& text, int64_t value);
    bool SetRowData(int row, int64_t value);
    int64_t GetRowData(int row) const;  // 0 when the row has none
    int64_t GetRowKey(int row) const;
    // Sets the row's key; with the row map on, the map then finds the row by it.
    bool SetRowKey(int row, int64_t key);
    // Frees the row's holder; with the row map on, forgets the row and moves the rows below up by one.
    void ReleaseItemData(int row);
    void ReleaseAllItemData();
    bool DeleteRow(int row);
    // Every row and holder; the sorted column loses its mark and the list its sort column (the columns
    // keep their directions).
    void RemoveAllItems();
    int GetItemCount() const;
    std::string GetItemText(int row, int subItem) const;
    // The cell's text as it is drawn: cut short with "…" where its column is too narrow for it.
    std::string GetShownText(int row, int subItem) const;

    // Rows with a check box in their first cell.
    void SetCheckBoxes(bool on);
    bool GetCheck(int row) const;
    bool SetCheck(int row, bool checked);

    // The map from row key to row index, kept while enabled.
    void EnableRowMap(bool enable);
    bool IsRowMapEnabled() const { return m_rowMapEnabled; }
    // The row of the key, or -1 (also while the map is off).
    int FindRowByKey(int64_t key) const;
    const std::map<int64_t, int32_t>& GetRowMap() const { return m_rowMap; }

    // Appends the selected rows' indices as "%d", in index order; returns the list's size.
    int GetSelectedItemList(std::vector<std::string>& list) const;
    std::vector<int> GetSelectedItems() const;
    int GetFirstSelectedItem() const;
    void SelectRow(int row);
    // While locked, no row can become selected (rows may still be deselected).
    void LockSelection();
    void UnlockSelection();
    bool IsSelectionLocked() const;
    // One selected row at a time (Ctrl+A then selects nothing).
    void SetSingleSelection(bool single);
    bool IsSingleSelection() const;

    // Row colours by parity (0x00BBGGRR): even rows 0, 2 ..., odd rows 1, 3 ...
    void SetEvenRowColors(ColorRef text, ColorRef background);
    void SetOddRowColors(ColorRef text, ColorRef background);
    ColorRef GetRowTextColor(int row) const;
    ColorRef GetRowBackColor(int row) const;
    void SetCellPainter(ListCellPainter painter, uintptr_t user);
    const CFontSpec& GetFontSpec() const { return m_font; }

    // The list's lock, held around a sort; owners may hold it while they rebuild rows.
    void Lock();
    void Unlock();
    // Suspends painting until EndUpdate, which repaints at once.
    void BeginUpdate();
    void EndUpdate();
    // Colours, selection lock, row map, cell painter, font and sort column back to their defaults; rows
    // and columns stay. Returns 0.
    int ResetMembers();
    // Sorts the rows by the sort column in its direction (nothing without a sortable sort column), then
    // renumbers a row-number first column and rebuilds the row map.
    void SortByColumn();

    // Asks for a file (CSV, or .xlsx while the list fits a worksheet) and writes the whole list to it;
    // false when cancelled, for another extension, or when the writing fails.
    bool ExportList();
    // The titles, then every row as shown, as comma-separated lines (RFC 4180 quoting).
    bool SaveAsCsv(const std::string& path);
    // A workbook of one sheet: a bold Arial 10-point title row, then every row as shown, as text cells.
    bool SaveAsXlsx(const std::string& path);
    // The selected rows as comma-separated lines, without titles, onto the clipboard.
    bool CopySelectionToClipboard();
    void SaveToClipboard(const std::string& text);
    // The comma-separated text of the rows (every row, or the selected ones), with or without the titles.
    std::string BuildCsvText(const std::vector<int>& rows, bool withTitles) const;

    // An .xlsx sheet holds 1,048,576 rows (the title row included) and 16,384 columns.
    static constexpr int kXlsxMaxRows = 1048576;
    static constexpr int kXlsxMaxColumns = 16384;

protected:
    // The file the user chooses for an export (empty when cancelled); `filters` name the formats offered.
    virtual std::string ChooseExportFile(const QStringList& filters);
    void OnHeaderItemClick(int column);
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class CListItemDelegate;
    void ApplyColumns(const CFontSpec* font, const LISTCTRL_COLUMN* columns, int count, bool gridLines);
    void ApplyFont();
    void RebuildRowMap();
    void ShiftRowMap(int fromRow, int delta);
    void PaintCell(QPainter& painter, const class QStyleOptionViewItem& option, const QModelIndex& index);
    // The square where the two scroll bars meet, in their colour.
    void PaintScrollBarCorner();
    // Where a cell's text goes: inside the padding, after the check box of a first cell that has one.
    QRect CellTextRect(const class QStyleOptionViewItem& option, int column) const;

    CListCtrlModel* m_model = nullptr;
    CListSelectionModel* m_selection = nullptr;
    CHeaderCtrlEx* m_header = nullptr;
    std::vector<LISTCTRL_COLUMN> m_columns;
    int m_sortColumn = -1;
    std::recursive_mutex m_lock;
    CFontSpec m_font;
    ColorRef m_evenText = 0x333333;
    ColorRef m_evenBack = 0xFFFFFF;
    ColorRef m_oddText = 0x333333;
    ColorRef m_oddBack = 0xFFFFFF;
    bool m_gridLines = false;
    bool m_rowMapEnabled = false;
    std::map<int64_t, int32_t> m_rowMap;
    ListCellPainter m_cellPainter = nullptr;
    uintptr_t m_cellPainterUser = 0;
    int m_rowHeight = 0;
};
