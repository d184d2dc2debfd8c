#include "ui/controls/ListCtrlEx.h"

#include "ui/controls/DrawHelpers.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/controls/ListSortKeys.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

const std::string kQueryItemAppearance = "MSG_QUERY_ITEM_APPEARANCE";
const std::string kBeforeChangeSortDir = "MSG_BEFORE_CHANGE_SORT_DIR";
const std::string kBeforeSort = "MSG_BEFORE_SORT";
const std::string kAfterSort = "MSG_AFTER_SORT";
const std::string kBeforeCopyToClipboard = "MSG_BEFORE_COPY_TO_CLIPBOARD";

// Cell padding either side of a text, as the platform list drew it.
constexpr int kCellPadding = 6;
constexpr ColorRef kGridColour = 0xDCDCDC;

Qt::Alignment AlignmentOf(int32_t format)
{
    switch (format) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

// The rows of the list. Rows stay where they are stored; `shown` lists them in the order they are shown, so a
// sort reorders only that list. Each column's read values are kept per stored row once a sort needed them.
// A row-number first column is numbered after a sort without rewriting every row's text: a row's number
// stands until its first cell is written again.
class CListCtrlModel : public QAbstractTableModel {
public:
    struct Row {
        std::vector<std::string> cells;
        std::unique_ptr<LISTCTRL_ITEM_DATA> holder;
        bool checked = false;
    };

    explicit CListCtrlModel(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(shown.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(headers.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
            return DisplayText(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(formats[static_cast<size_t>(index.column())]));
        case Qt::CheckStateRole:
            if (checkBoxes && index.column() == 0) {
                return At(index.row()).checked ? Qt::Checked : Qt::Unchecked;
            }
            return {};
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::CheckStateRole || !checkBoxes || index.column() != 0) {
            return false;
        }
        At(index.row()).checked = value.toInt() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (checkBoxes && index.column() == 0) {
            flags |= Qt::ItemIsUserCheckable;
        }
        return flags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() || role != Qt::DisplayRole) {
            return {};
        }
        return QString::fromStdString(headers[static_cast<size_t>(section)]);
    }

    Row& At(int row) { return stored[static_cast<size_t>(shown[static_cast<size_t>(row)])]; }
    const Row& At(int row) const { return stored[static_cast<size_t>(shown[static_cast<size_t>(row)])]; }

    int32_t NumberOf(int row) const
    {
        const size_t slot = static_cast<size_t>(shown[static_cast<size_t>(row)]);
        return slot < numbers.size() ? numbers[slot] : 0;
    }

    std::string Text(int row, int column) const
    {
        if (column == 0 && NumberOf(row) > 0) {
            return std::to_string(NumberOf(row));
        }
        const Row& kept = At(row);
        return static_cast<size_t>(column) < kept.cells.size() ? kept.cells[static_cast<size_t>(column)] : std::string();
    }

    QString DisplayText(int row, int column) const
    {
        if (column == 0 && NumberOf(row) > 0) {
            return QString::number(NumberOf(row));
        }
        const Row& kept = At(row);
        return static_cast<size_t>(column) < kept.cells.size()
                   ? QString::fromStdString(kept.cells[static_cast<size_t>(column)])
                   : QString();
    }

    void SetColumns(const std::vector<std::string>& titles, const std::vector<int32_t>& columnFormats)
    {
        beginResetModel();
        WriteNumbers();
        headers = titles;
        formats = columnFormats;
        keys.assign(titles.size(), CListColumnKeys());
        for (Row& row : stored) {
            row.cells.resize(titles.size());
        }
        endResetModel();
    }

    void SetHeader(int column, const std::string& text)
    {
        headers[static_cast<size_t>(column)] = text;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }

    int InsertRow(int row, const std::string& first, int64_t value)
    {
        std::vector<ListRowCells> one(1);
        one[0].cells.push_back(first);
        one[0].value = value;
        return InsertRows(row, std::move(one));
    }

    // The rows with all their texts, inserted as one range: the view hears of them once.
    int InsertRows(int row, std::vector<ListRowCells>&& rows)
    {
        row = std::min(row, static_cast<int>(shown.size()));
        if (rows.empty()) {
            return row;
        }
        beginInsertRows(QModelIndex(), row, row + static_cast<int>(rows.size()) - 1);
        std::vector<int32_t> placed;
        placed.reserve(rows.size());
        for (ListRowCells& cells : rows) {
            int32_t slot = static_cast<int32_t>(stored.size());
            if (!freeSlots.empty()) {
                slot = freeSlots.back();
                freeSlots.pop_back();
            } else {
                stored.emplace_back();
            }
            Row& added = stored[static_cast<size_t>(slot)];
            added.cells = std::move(cells.cells);
            added.cells.resize(headers.size());
            added.holder = std::make_unique<LISTCTRL_ITEM_DATA>();
            added.holder->value = cells.value;
            added.checked = false;
            if (static_cast<size_t>(slot) < numbers.size()) {
                numbers[static_cast<size_t>(slot)] = 0;
            }
            for (size_t c = 0; c < keys.size(); ++c) {
                if (keys[c].kind != 0) {
                    keys[c].Set(static_cast<size_t>(slot), added.cells[c]);
                }
            }
            placed.push_back(slot);
        }
        shown.insert(shown.begin() + row, placed.begin(), placed.end());
        endInsertRows();
        return row;
    }

    void SetText(int row, int column, const std::string& text)
    {
        const size_t slot = static_cast<size_t>(shown[static_cast<size_t>(row)]);
        stored[slot].cells[static_cast<size_t>(column)] = text;
        if (column == 0 && slot < numbers.size()) {
            numbers[slot] = 0;
        }
        if (keys[static_cast<size_t>(column)].kind != 0) {
            keys[static_cast<size_t>(column)].Set(slot, text);
        }
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }

    void RemoveRow(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        const int32_t slot = shown[static_cast<size_t>(row)];
        shown.erase(shown.begin() + row);
        stored[static_cast<size_t>(slot)] = Row();
        // Its number goes with it: the emptied slot has no first cell to write a number into.
        if (static_cast<size_t>(slot) < numbers.size()) {
            numbers[static_cast<size_t>(slot)] = 0;
        }
        freeSlots.push_back(slot);
        endRemoveRows();
    }

    void RemoveAll()
    {
        beginResetModel();
        stored.clear();
        shown.clear();
        freeSlots.clear();
        numbers.clear();
        for (CListColumnKeys& column : keys) {
            column.Clear();
        }
        endResetModel();
    }

    // The stored cells of a column, indexed by stored row.
    std::vector<std::string_view> StoredCells(int column) const
    {
        std::vector<std::string_view> cells;
        cells.reserve(stored.size());
        for (const Row& row : stored) {
            cells.emplace_back(static_cast<size_t>(column) < row.cells.size() ? std::string_view(row.cells[static_cast<size_t>(column)])
                                                                              : std::string_view());
        }
        return cells;
    }

    // Sorts the shown rows; the result gives for every stored row its new place (-1 for one not shown), valid
    // until the next sort.
    const std::vector<int32_t>& Sort(int column, int32_t kind, bool ascending)
    {
        CListColumnKeys& columnKeys = keys[static_cast<size_t>(column)];
        if (columnKeys.kind != kind || columnKeys.Size() < stored.size()) {
            if (column == 0) {
                WriteNumbers();  // the values are read from the texts
            }
            columnKeys.Assign(kind, StoredCells(column));
        }
        columnKeys.Rank();
        SortOrder(columnKeys, shown, ascending, sortBuffers);
        // Where each stored row is shown now, so that selection and current item follow their rows.
        const std::vector<int32_t>& placeOfSlot = sortBuffers.places;

        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before) {
            after.append(index(placeOfSlot[static_cast<size_t>(shown[static_cast<size_t>(old.row())])], old.column()));
        }
        shown.swap(sortBuffers.order);  // the old order's memory serves the next sort
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return placeOfSlot;
    }

    // "1", "2" ... down the first column, as its texts and its kept values. `placeOfSlot` is each stored row's
    // place as a sort just gave it (empty: read from the shown order): the numbers are then written in storage
    // order instead of being scattered over it.
    void NumberFirstColumn(const std::vector<int32_t>& placeOfSlot)
    {
        if (headers.empty() || shown.empty()) {
            return;
        }
        const std::vector<int32_t>* places = &placeOfSlot;
        std::vector<int32_t> fromShown;
        if (placeOfSlot.size() != stored.size()) {
            fromShown.assign(stored.size(), -1);
            for (size_t i = 0; i < shown.size(); ++i) {
                fromShown[static_cast<size_t>(shown[i])] = static_cast<int32_t>(i);
            }
            places = &fromShown;
        }
        numbers.resize(stored.size());
        CListColumnKeys& first = keys[0];
        const bool keyed = first.kind == listkind::kRowNumber;
        if (keyed && first.integers.size() < stored.size()) {
            first.integers.resize(stored.size());
        }
        for (size_t slot = 0; slot < stored.size(); ++slot) {
            const int32_t number = (*places)[slot] + 1;  // 0 for a row not shown
            numbers[slot] = number;
            if (keyed && number > 0) {
                first.integers[slot] = number;
            }
        }
        emit dataChanged(index(0, 0), index(static_cast<int>(shown.size()) - 1, 0), {Qt::DisplayRole});
    }

    // Writes the row numbers into the first cells, for those who read the stored texts.
    void WriteNumbers()
    {
        for (size_t slot = 0; slot < numbers.size(); ++slot) {
            if (numbers[slot] > 0) {
                stored[slot].cells[0] = std::to_string(numbers[slot]);
            }
        }
        numbers.clear();
    }

    std::vector<Row> stored;
    std::vector<int32_t> shown;      // stored rows in the order shown
    std::vector<int32_t> freeSlots;  // stored rows free for reuse
    std::vector<int32_t> numbers;    // per stored row: its number in a numbered first column, or 0
    std::vector<std::string> headers;  // titles with their sort marks
    std::vector<int32_t> formats;
    std::vector<CListColumnKeys> keys;  // per column, per stored row
    CListSortBuffers sortBuffers;
    bool checkBoxes = false;
};

// Selection that a lock can hold: while locked no row becomes selected, rows may still be deselected.
class CListSelectionModel : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;

    bool locked = false;

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (!locked || !(command & (Select | Toggle))) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        if (command & Toggle) {
            // A toggle may only take away: deselect what is selected, leave the rest.
            QItemSelection selected;
            for (const QModelIndex& index : selection.indexes()) {
                if (isSelected(index)) {
                    selected.select(index, index);
                }
            }
            QItemSelectionModel::select(selection, command & ~(Toggle | Select));
            QItemSelectionModel::select(selected, Deselect);
            return;
        }
        QItemSelectionModel::select(selection, command & ~Select);
    }
    using QItemSelectionModel::select;
};

class CListItemDelegate : public QStyledItemDelegate {
public:
    explicit CListItemDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_list->m_model->checkBoxes && index.column() == 0) {
            QStyleOptionViewItem withCheck = option;
            initStyleOption(&withCheck, index);
            m_list->PaintCell(*painter, withCheck, index);
        } else {
            m_list->PaintCell(*painter, option, index);
        }
    }

private:
    CListCtrlEx* m_list;
};

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableView(parent)
{
    m_model = new CListCtrlModel(this);
    setModel(m_model);
    m_selection = new CListSelectionModel(m_model, this);
    QItemSelectionModel* previous = selectionModel();
    setSelectionModel(m_selection);
    delete previous;
    setItemDelegate(new CListItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);  // the cells draw their own lines
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CListCtrlEx::OnHeaderItemClick);
    ApplyFont();
}

CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::ApplyFont()
{
    setFont(m_font.GetFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ColorFromRef(m_evenBack));
    setPalette(colours);
    const int height = m_rowHeight > 0 ? m_rowHeight : QFontMetrics(m_font.GetFont()).height() + 4;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

bool CListCtrlEx::SetupColumns(const CFontSpec* font, const std::vector<LISTCTRL_COLUMN>& columns,
                               uintptr_t headerUser, int sortColumn)
{
    return SetupColumns(font, columns.data(), static_cast<int>(columns.size()), headerUser, sortColumn);
}

bool CListCtrlEx::SetupColumns(const CFontSpec* font, const LISTCTRL_COLUMN* columns, int count, uintptr_t headerUser,
                               int sortColumn)
{
    if (count < 0 || (count > 0 && columns == nullptr)) {
        return false;
    }
    std::vector<uint32_t> images;
    for (int i = 0; i < count; ++i) {
        images.push_back(columns[i].headerImage);
    }
    // A header made while the list is on screen starts hidden: it shows unless its owner had hidden the one before.
    const QHeaderView* previous = horizontalHeader();
    const bool hiddenByOwner =
        previous != nullptr && previous->isHidden() && previous->testAttribute(Qt::WA_WState_ExplicitShowHide);
    m_header = new CHeaderCtrlEx(font, images, headerUser, this);
    setHorizontalHeader(m_header);  // the previous header goes with it
    m_header->setVisible(!hiddenByOwner);
    m_header->setSectionsClickable(true);
    connect(m_header, &QHeaderView::sectionClicked, this, &CListCtrlEx::OnHeaderItemClick);
    ApplyColumns(font, columns, count, true);
    m_sortColumn = sortColumn < count ? sortColumn : -1;
    if (m_sortColumn >= 0) {
        const LISTCTRL_COLUMN& sorted = m_columns[static_cast<size_t>(m_sortColumn)];
        SetColumnSortMark(m_sortColumn, sorted.sortable != 0, sorted.ascending != 0);
    }
    return true;
}

bool CListCtrlEx::InitColumns(const CFontSpec* font, int count, const LISTCTRL_COLUMN* columns)
{
    if (count < 0 || (count > 0 && columns == nullptr)) {
        return false;
    }
    ApplyColumns(font, columns, count, false);
    m_sortColumn = -1;
    return true;
}

void CListCtrlEx::ApplyColumns(const CFontSpec* font, const LISTCTRL_COLUMN* columns, int count, bool gridLines)
{
    m_columns.assign(columns, columns + count);
    std::vector<std::string> titles;
    std::vector<int32_t> formats;
    for (const LISTCTRL_COLUMN& column : m_columns) {
        titles.push_back(column.title);
        formats.push_back(column.format);
    }
    m_model->SetColumns(titles, formats);
    m_gridLines = gridLines;
    m_font.Set(0, 11, 400, 0x333333, "Tahoma", DT_CENTER);
    if (font != nullptr) {
        m_font.Set(font->style, font->height, font->weight, font->colour, font->face, font->format);
    }
    ApplyFont();
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(0);
    for (int i = 0; i < count; ++i) {
        setColumnWidth(i, columns[i].width);
    }
}

void CListCtrlEx::SetRowHeight()
{
    m_rowHeight = 16;
    ApplyFont();
}

void CListCtrlEx::SetColumnSortMark(int column, bool sorted, bool ascending)
{
    if (column < 0 || static_cast<size_t>(column) >= m_columns.size()) {
        return;
    }
    const char* mark = !sorted ? "" : ascending ? "▲" : "▼";
    m_model->SetHeader(column, mark + m_columns[static_cast<size_t>(column)].title);
}

int CListCtrlEx::GetColumnCount() const
{
    return horizontalHeader() != nullptr ? horizontalHeader()->count() : 0;
}

void CListCtrlEx::FitColumnToText(int column, const std::string& text)
{
    if (column < 0 || static_cast<size_t>(column) >= m_columns.size()) {
        return;
    }
    // Whole pixels up, and one more: the shortening measures the text in fractions of a pixel.
    const qreal advance = QFontMetricsF(font(), this).horizontalAdvance(QString::fromStdString(text));
    const int needed = static_cast<int>(std::ceil(advance)) + 1 + 2 * kCellPadding;
    if (needed > columnWidth(column)) {
        setColumnWidth(column, needed);
        m_columns[static_cast<size_t>(column)].width = needed;
    }
}

std::string CListCtrlEx::GetHeaderText(int column) const
{
    return column >= 0 && column < m_model->columnCount() ? m_model->headers[static_cast<size_t>(column)]
                                                           : std::string();
}

int CListCtrlEx::SetCellText(int row, int subItem, const std::string& text, int64_t value)
{
    if (subItem < 0 || subItem >= m_model->columnCount() || row < 0) {
        return -1;
    }
    if (subItem == 0) {
        row = m_model->InsertRow(row, text, value);
        ShiftRowMap(row, 1);
        return row;
    }
    if (row >= GetItemCount()) {
        return -1;
    }
    m_model->SetText(row, subItem, text);
    return row;
}

int CListCtrlEx::InsertRows(int row, std::vector<ListRowCells> rows)
{
    if (row < 0) {
        return -1;
    }
    const int count = static_cast<int>(rows.size());
    row = m_model->InsertRows(row, std::move(rows));
    ShiftRowMap(row, count);
    return row;
}

int CListCtrlEx::SetItemTextAndData(int row, int subItem, const std::string& text, int64_t value)
{
    if (row < 0 || row >= GetItemCount() || subItem < 0 || subItem >= m_model->columnCount()) {
        return -1;
    }
    m_model->SetText(row, subItem, text);
    if (subItem == 0 && value != 0) {
        return SetRowData(row, value) ? row : -1;
    }
    return row;
}

bool CListCtrlEx::SetRowData(int row, int64_t value)
{
    if (row < 0 || row >= GetItemCount() || !m_model->At(row).holder) {
        return false;
    }
    m_model->At(row).holder->value = value;
    return true;
}

int64_t CListCtrlEx::GetRowData(int row) const
{
    if (row < 0 || row >= GetItemCount() || !m_model->At(row).holder) {
        return 0;
    }
    return m_model->At(row).holder->value;
}

int64_t CListCtrlEx::GetRowKey(int row) const
{
    if (row < 0 || row >= GetItemCount() || !m_model->At(row).holder) {
        return 0;
    }
    return m_model->At(row).holder->key;
}

bool CListCtrlEx::SetRowKey(int row, int64_t key)
{
    if (row < 0 || row >= GetItemCount() || !m_model->At(row).holder) {
        return false;
    }
    LISTCTRL_ITEM_DATA& holder = *m_model->At(row).holder;
    if (m_rowMapEnabled) {
        auto old = m_rowMap.find(holder.key);
        if (old != m_rowMap.end() && old->second == row) {
            m_rowMap.erase(old);
        }
        m_rowMap[key] = row;
    }
    holder.key = key;
    return true;
}

void CListCtrlEx::ReleaseItemData(int row)
{
    if (row < 0 || row >= GetItemCount()) {
        return;
    }
    m_model->At(row).holder.reset();
    if (m_rowMapEnabled) {
        for (auto it = m_rowMap.begin(); it != m_rowMap.end();) {
            it = it->second == row ? m_rowMap.erase(it) : std::next(it);
        }
        ShiftRowMap(row + 1, -1);
    }
}

void CListCtrlEx::ReleaseAllItemData()
{
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        ReleaseItemData(row);
    }
    if (m_rowMapEnabled) {
        m_rowMap.clear();
    }
}

bool CListCtrlEx::DeleteRow(int row)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    ReleaseItemData(row);
    m_model->RemoveRow(row);
    return true;
}

void CListCtrlEx::RemoveAllItems()
{
    ReleaseAllItemData();
    if (m_sortColumn >= 0) {
        SetColumnSortMark(m_sortColumn, false, false);
        m_sortColumn = -1;
    }
    m_model->RemoveAll();
}

int CListCtrlEx::GetItemCount() const
{
    return m_model->rowCount();
}

std::string CListCtrlEx::GetItemText(int row, int subItem) const
{
    if (row < 0 || row >= GetItemCount()) {
        return {};
    }
    return m_model->Text(row, subItem);
}

std::string CListCtrlEx::GetShownText(int row, int subItem) const
{
    if (row < 0 || row >= GetItemCount() || subItem < 0 || subItem >= m_model->columnCount()) {
        return {};
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect =
        QRect(columnViewportPosition(subItem), rowViewportPosition(row), columnWidth(subItem), rowHeight(row));
    const QString text = m_model->DisplayText(row, subItem);
    return option.fontMetrics.elidedText(text, Qt::ElideRight, CellTextRect(option, subItem).width()).toStdString();
}

void CListCtrlEx::SetCheckBoxes(bool on)
{
    m_model->checkBoxes = on;
    viewport()->update();
}

bool CListCtrlEx::GetCheck(int row) const
{
    return row >= 0 && row < GetItemCount() && m_model->At(row).checked;
}

bool CListCtrlEx::SetCheck(int row, bool checked)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    m_model->At(row).checked = checked;
    const QModelIndex cell = m_model->index(row, 0);
    emit m_model->dataChanged(cell, cell, {Qt::CheckStateRole});
    return true;
}

void CListCtrlEx::EnableRowMap(bool enable)
{
    m_rowMapEnabled = enable;
    m_rowMap.clear();
    if (enable) {
        RebuildRowMap();
    }
}

int CListCtrlEx::FindRowByKey(int64_t key) const
{
    const auto found = m_rowMap.find(key);
    return m_rowMapEnabled && found != m_rowMap.end() ? found->second : -1;
}

void CListCtrlEx::RebuildRowMap()
{
    m_rowMap.clear();
    for (int row = 0; row < GetItemCount(); ++row) {
        m_rowMap[GetRowKey(row)] = row;
    }
}

void CListCtrlEx::ShiftRowMap(int fromRow, int delta)
{
    if (!m_rowMapEnabled) {
        return;
    }
    for (auto& [key, row] : m_rowMap) {
        if (row >= fromRow) {
            row += delta;
        }
    }
}

int CListCtrlEx::GetSelectedItemList(std::vector<std::string>& list) const
{
    for (int row : GetSelectedItems()) {
        list.push_back(std::to_string(row));
    }
    return static_cast<int>(list.size());
}

std::vector<int> CListCtrlEx::GetSelectedItems() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int CListCtrlEx::GetFirstSelectedItem() const
{
    const std::vector<int> rows = GetSelectedItems();
    return rows.empty() ? -1 : rows.front();
}

void CListCtrlEx::SelectRow(int row)
{
    if (row >= 0 && row < GetItemCount()) {
        m_selection->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void CListCtrlEx::LockSelection()
{
    m_selection->locked = true;
}

void CListCtrlEx::UnlockSelection()
{
    m_selection->locked = false;
}

bool CListCtrlEx::IsSelectionLocked() const
{
    return m_selection->locked;
}

void CListCtrlEx::SetSingleSelection(bool single)
{
    setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

bool CListCtrlEx::IsSingleSelection() const
{
    return selectionMode() == QAbstractItemView::SingleSelection;
}

void CListCtrlEx::SetEvenRowColors(ColorRef text, ColorRef background)
{
    m_evenText = text;
    m_evenBack = background;
    ApplyFont();
    viewport()->update();
}

void CListCtrlEx::SetOddRowColors(ColorRef text, ColorRef background)
{
    m_oddText = text;
    m_oddBack = background;
    viewport()->update();
}

ColorRef CListCtrlEx::GetRowTextColor(int row) const
{
    return row % 2 == 0 ? m_evenText : m_oddText;
}

ColorRef CListCtrlEx::GetRowBackColor(int row) const
{
    return row % 2 == 0 ? m_evenBack : m_oddBack;
}

void CListCtrlEx::SetCellPainter(ListCellPainter painter, uintptr_t user)
{
    m_cellPainter = painter;
    m_cellPainterUser = user;
    viewport()->update();
}

void CListCtrlEx::Lock()
{
    m_lock.lock();
}

void CListCtrlEx::Unlock()
{
    m_lock.unlock();
}

void CListCtrlEx::BeginUpdate()
{
    setUpdatesEnabled(false);
}

void CListCtrlEx::EndUpdate()
{
    setUpdatesEnabled(true);
    viewport()->update();
    repaint();
}

int CListCtrlEx::ResetMembers()
{
    m_sortColumn = -1;
    m_evenText = m_oddText = 0x333333;
    m_evenBack = m_oddBack = 0xFFFFFF;
    m_selection->locked = false;
    m_rowMapEnabled = false;
    m_rowMap.clear();
    m_cellPainter = nullptr;
    m_cellPainterUser = 0;
    m_rowHeight = 0;
    m_font = CFontSpec();
    ApplyFont();
    return 0;
}

void CListCtrlEx::SortByColumn()
{
    if (m_sortColumn < 0 || static_cast<size_t>(m_sortColumn) >= m_columns.size()) {
        return;
    }
    const LISTCTRL_COLUMN& column = m_columns[static_cast<size_t>(m_sortColumn)];
    if (!column.sortable) {
        return;
    }
    static const std::vector<int32_t> unsorted;
    const std::vector<int32_t>* placeOfSlot = &unsorted;
    if (listkind::IsSortable(column.kind)) {
        placeOfSlot = &m_model->Sort(m_sortColumn, column.kind, column.ascending != 0);
    }
    const bool numbered = !m_columns.empty() && m_columns[0].kind == listkind::kRowNumber;
    if (numbered) {
        m_model->NumberFirstColumn(*placeOfSlot);
    }
    if (m_rowMapEnabled) {
        RebuildRowMap();
    }
}

void CListCtrlEx::OnHeaderItemClick(int column)
{
    if (column < 0 || static_cast<size_t>(column) >= m_columns.size() || !m_columns[static_cast<size_t>(column)].sortable) {
        return;
    }
    LISTCTRL_COLUMN& clicked = m_columns[static_cast<size_t>(column)];
    bool invert = false;
    if (column == m_sortColumn) {
        int32_t answer = 0;
        Publish(kBeforeChangeSortDir, static_cast<uintptr_t>(clicked.ascending), reinterpret_cast<uintptr_t>(&answer),
                0);
        if (answer != 0) {
            clicked.ascending = 0;
            return;
        }
        invert = true;
    }
    const int previous = m_sortColumn;
    m_sortColumn = column;
    Publish(kBeforeSort, 0, 0, 0);
    {
        std::lock_guard guard(m_lock);
        if (invert) {
            clicked.ascending = clicked.ascending != 0 ? 0 : 1;
        }
        SortByColumn();
        if (previous >= 0) {
            SetColumnSortMark(previous, false, false);
        }
        SetColumnSortMark(column, true, clicked.ascending != 0);
    }
    Publish(kAfterSort, 0, 0, 0);
}

bool CListCtrlEx::event(QEvent* event)
{
    const bool handled = QTableView::event(event);
    if (event->type() == QEvent::Paint) {
        PaintScrollBarCorner();
    }
    return handled;
}

void CListCtrlEx::PaintScrollBarCorner()
{
    // The style paints the corner in the window colour, which dark owners hand down (the monitors' is black):
    // a black square between two light scroll bars.
    const QScrollBar* vertical = verticalScrollBar();
    const QScrollBar* horizontal = horizontalScrollBar();
    if (!vertical->isVisibleTo(this) || !horizontal->isVisibleTo(this)) {
        return;
    }
    const QRect corner(vertical->mapTo(this, QPoint(0, 0)).x(), horizontal->mapTo(this, QPoint(0, 0)).y(),
                       vertical->width(), horizontal->height());
    QPainter painter(this);
    painter.fillRect(corner, palette().color(QPalette::Button));
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control && event->key() == Qt::Key_A) {
        if (IsSingleSelection()) {
            QTableView::keyPressEvent(event);
            return;
        }
        if (GetItemCount() > 0) {
            const QItemSelection all(m_model->index(0, 0), m_model->index(GetItemCount() - 1, 0));
            m_selection->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        event->accept();
        return;
    }
    if (control && event->key() == Qt::Key_C) {
        int32_t answer = 0;
        Publish(kBeforeCopyToClipboard, reinterpret_cast<uintptr_t>(&answer), 0, 0);
        if (answer == 0) {
            CopySelectionToClipboard();
            event->accept();
        } else {
            // The owner keeps the key; the view's own copy of the current cell stays out of it.
            event->ignore();
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

QRect CListCtrlEx::CellTextRect(const QStyleOptionViewItem& option, int column) const
{
    QRect text = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    if (m_model->checkBoxes && column == 0) {
        QStyleOptionViewItem check = option;
        check.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check, this);
        text.setLeft(box.right() + 1 + kCellPadding / 2);
    }
    return text;
}

void CListCtrlEx::PaintCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const int row = index.row();
    const int column = index.column();
    ColorRef pair[2] = {GetRowTextColor(row), GetRowBackColor(row)};
    Publish(kQueryItemAppearance, static_cast<uintptr_t>(row), reinterpret_cast<uintptr_t>(pair),
            static_cast<uint64_t>(column));

    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    painter.fillRect(cell, selected ? option.palette.color(group, QPalette::Highlight) : ColorFromRef(pair[1]));
    if (m_gridLines) {
        painter.setPen(ColorFromRef(kGridColour));
        painter.drawLine(cell.topRight(), cell.bottomRight());
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
    }
    const QRect text = CellTextRect(option, column);
    if (m_model->checkBoxes && column == 0) {
        QStyleOptionViewItem check = option;
        check.rect = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check, this);
        check.state = (check.state & ~QStyle::State_HasFocus) |
                      (m_model->At(row).checked ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, &painter, this);
    }
    const QFont& font = m_font.GetFont();
    painter.setFont(font);
    painter.setPen(selected ? option.palette.color(group, QPalette::HighlightedText) : ColorFromRef(pair[0]));
    const QString cellText = m_model->DisplayText(row, column);
    if (!cellText.isEmpty()) {
        const QString shown = option.fontMetrics.elidedText(cellText, Qt::ElideRight, text.width());
        painter.drawText(text, static_cast<int>(AlignmentOf(m_model->formats[static_cast<size_t>(column)])) |
                                   Qt::TextSingleLine,
                         shown);
    }
    if (m_cellPainter != nullptr) {
        painter.save();
        painter.setFont(font);
        m_cellPainter(painter, row, column, cell, font, m_cellPainterUser);
        painter.restore();
    }
}
