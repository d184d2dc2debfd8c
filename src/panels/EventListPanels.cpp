#include "panels/EventListPanels.h"

#include "analytics/search/QelMetaSearcher.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "app/DlgColumnSelect.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "eventmonitor/core/EventRecords.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "tables/analytics/TBLQelMetaObject.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <charconv>

namespace eventlists {

std::function<bool()>& StorageReadyCheck()
{
    static std::function<bool()> check = [] {
        const auto* storage = dynamic_cast<const IQelMetaStorage*>(CGlobalDBInfo::GetInstance().GetQelMetaStorage());
        return storage != nullptr && storage->IsDateInfoLoaded();
    };
    return check;
}

// The widest date-time a row shows: the lists' faces draw every digit equally wide.
const char* const kWidestTime = "0000-00-00 00:00:00";

// A cell's count: its leading decimal number, 0 when it has none.
int ReadCount(const std::string& text)
{
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace eventlists

using namespace eventlists;

void UseWideButtonImage(CIButton& button)
{
    button.LoadStateImages(":/skin/wide_button.svg", 15);
    button.SizeToImage();
}

// ---- CEventListPanelBase

CEventListPanelBase::CEventListPanelBase() : m_list(new CListCtrlEx(this)), m_columnButton(new CIButton(this))
{
    m_title = LangText(kTitleText);
    m_background = kPanelColour;
}

CEventListPanelBase::~CEventListPanelBase() = default;

void CEventListPanelBase::SetStorageReadyCheck(std::function<bool()> check)
{
    StorageReadyCheck() = std::move(check);
}

bool CEventListPanelBase::IsStorageReady()
{
    return StorageReadyCheck() && StorageReadyCheck()();
}

CColumnInfo CEventListPanelBase::MakeColumn(int32_t id, int textNumber, int32_t width, int32_t format)
{
    CColumnInfo column(id, textNumber < 0 ? std::string() : LangText(textNumber), width, format);
    column.SortType = 0;
    column.Sortable = 0;
    column.Ascending = 0;
    return column;
}

bool CEventListPanelBase::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    m_list->setProperty("controlId", kListId);
    m_list->SetRowHeight();
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RebuildColumns(true);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < GetRowCount()) {
            OnRowDoubleClicked(index.row());
        }
    });
    if (m_list->selectionModel() != nullptr) {
        connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnRowChanged(); });
    }
    if (!AddImageButton(*m_columnButton, kColumnButtonId, kButtonBitmap, TextId{kColumnButtonText}, 15)) {
        return false;
    }
    StyleButtonCaption(*m_columnButton, TextId{kColumnButtonText});
    UseWideButtonImage(*m_columnButton);
    connect(m_columnButton, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            ChooseColumns();
        }
    });
    LayoutChildren();
    return true;
}

void CEventListPanelBase::RebuildColumns(bool reset)
{
    std::vector<LISTCTRL_COLUMN> columns;
    std::vector<int> timeColumns;
    for (const CColumnInfo& info : GetColumns(reset)) {
        if (m_timeColumns.count(info.ColumnID) != 0) {
            timeColumns.push_back(static_cast<int>(columns.size()));
        }
        LISTCTRL_COLUMN column;
        column.title = info.Title;
        column.width = info.Width;
        column.headerImage = static_cast<uint32_t>(info.HeaderValue);
        column.kind = info.SortType;
        column.sortable = info.Sortable;
        column.ascending = info.Ascending;
        column.format = info.Format;
        columns.push_back(column);
    }
    SetupPanelListColumns(*m_list, columns);
    // The widths suit the designed face; the rows' bold face here may be wider.
    for (int column : timeColumns) {
        m_list->FitColumnToText(column, kWidestTime);
    }
    // Rows keep their texts by column id: write them again into the new columns.
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (const Row* data = RowAt(row)) {
            WriteRow(row, data->texts, m_list->GetRowData(row));
        }
    }
}

void CEventListPanelBase::WriteRow(int row, const EventRowTexts& texts, int64_t rowId)
{
    int subItem = 0;
    for (const auto& [id, column] : m_shown) {
        auto text = texts.find(id);
        const std::string& value = text == texts.end() ? std::string() : text->second;
        // Sub-item 0 of a row not there yet inserts it; every other cell is set in place.
        if (subItem == 0 && row >= m_list->GetItemCount()) {
            row = m_list->SetCellText(row, 0, value, rowId);
        } else {
            m_list->SetItemTextAndData(row, subItem, value, subItem == 0 ? rowId : 0);
        }
        ++subItem;
    }
}

bool CEventListPanelBase::AddRow(const EventRowTexts& texts, EventListRecordPtr record)
{
    std::vector<std::pair<EventRowTexts, EventListRecordPtr>> one;
    one.emplace_back(texts, std::move(record));
    AddRows(std::move(one));
    return true;
}

void CEventListPanelBase::AddRows(std::vector<std::pair<EventRowTexts, EventListRecordPtr>> rows)
{
    std::vector<ListRowCells> cells(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const int64_t id = m_nextRowId++;
        cells[i].value = id;
        cells[i].cells.reserve(m_shown.size());
        for (const auto& [column, info] : m_shown) {
            auto text = rows[i].first.find(column);
            cells[i].cells.push_back(text == rows[i].first.end() ? std::string() : text->second);
        }
        m_rows[id] = Row{std::move(rows[i].second), std::move(rows[i].first)};
    }
    m_list->InsertRows(m_list->GetItemCount(), std::move(cells));
}

const CEventListPanelBase::Row* CEventListPanelBase::RowAt(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount()) {
        return nullptr;
    }
    auto found = m_rows.find(m_list->GetRowData(row));
    return found == m_rows.end() ? nullptr : &found->second;
}

CEventListPanelBase::Row* CEventListPanelBase::RowAt(int row)
{
    return const_cast<Row*>(static_cast<const CEventListPanelBase*>(this)->RowAt(row));
}

void CEventListPanelBase::DeleteAllItemData()
{
    for (auto& [id, row] : m_rows) {
        row.record.reset();
    }
}

void CEventListPanelBase::RemoveAllRows()
{
    m_list->RemoveAllItems();
    m_rows.clear();
}

bool CEventListPanelBase::DeleteRow(int index)
{
    if (index < 0 || index >= m_list->GetItemCount()) {
        return false;
    }
    m_rows.erase(m_list->GetRowData(index));
    return m_list->DeleteRow(index);
}

void CEventListPanelBase::Refresh()
{
    m_refresh = 0;
    LayoutChildren();
    update();
}

int CEventListPanelBase::GetRowCount() const
{
    return m_list->GetItemCount();
}

std::string CEventListPanelBase::GetRowText(int row, int32_t columnId) const
{
    const Row* data = RowAt(row);
    if (data == nullptr) {
        return {};
    }
    auto text = data->texts.find(columnId);
    return text == data->texts.end() ? std::string() : text->second;
}

bool CEventListPanelBase::SetRowText(int row, int32_t columnId, const std::string& text)
{
    Row* data = RowAt(row);
    if (data == nullptr) {
        return false;
    }
    data->texts[columnId] = text;
    WriteRow(row, data->texts, m_list->GetRowData(row));
    return true;
}

bool CEventListPanelBase::ReplaceRow(int row, const EventRowTexts& texts, EventListRecordPtr record)
{
    Row* data = RowAt(row);
    if (data == nullptr) {
        return false;
    }
    data->record = std::move(record);
    data->texts = texts;
    WriteRow(row, data->texts, m_list->GetRowData(row));
    return true;
}

EventListRecordPtr CEventListPanelBase::GetRecord(int row) const
{
    const Row* data = RowAt(row);
    return data == nullptr ? nullptr : data->record;
}

int CEventListPanelBase::FindRow(const _EVENT_KEY& key) const
{
    for (int row = 0; row < GetRowCount(); ++row) {
        const Row* data = RowAt(row);
        if (data != nullptr && data->record && IsSameEventKey(data->record->m_key, key)) {
            return row;
        }
    }
    return -1;
}

ColumnInfoList CEventListPanelBase::GetShownColumns() const
{
    ColumnInfoList list;
    for (const auto& [id, column] : m_shown) {
        list.push_back(column);
    }
    return list;
}

ColumnInfoList CEventListPanelBase::GetHiddenColumns() const
{
    ColumnInfoList list;
    for (const auto& [id, column] : m_available) {
        list.push_back(column);
    }
    return list;
}

void CEventListPanelBase::ApplyColumnChoice(const ColumnInfoList& shown, const ColumnInfoList& hidden)
{
    m_shown.clear();
    m_available.clear();
    for (const CColumnInfo& column : shown) {
        m_shown.insert_or_assign(column.ColumnID, column);
    }
    for (const CColumnInfo& column : hidden) {
        m_available.insert_or_assign(column.ColumnID, column);
    }
    RebuildColumns(false);
}

void CEventListPanelBase::ChooseColumns()
{
    CDlgColumnSelect dialog(this);
    dialog.SetColumns(GetShownColumns(), GetHiddenColumns());
    if (dialog.exec() == QDialog::Accepted) {
        ApplyColumnChoice(dialog.GetShownColumns(), dialog.GetHiddenColumns());
    }
}

void CEventListPanelBase::ShowMessage(int textNumber)
{
    ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, LangText(textNumber), 0, window());
}

void CEventListPanelBase::LayoutChildren()
{
    const QRect client = rect();
    m_list->setGeometry(5, m_titleHeight, std::max(0, client.width() - 10),
                        std::max(0, client.height() - m_titleHeight - 3));
    m_columnButton->setVisible(m_buttonShown);
    if (m_buttonShown) {
        const QSize size = m_columnButton->GetImageSize();
        m_columnButton->setGeometry(client.width() - size.width() - 10, (m_titleHeight - size.height()) / 2,
                                    size.width(), size.height());
    }
}

void CEventListPanelBase::PaintTitle(QPainter& painter)
{
    QRect box = rect();
    DrawBox(painter, box, m_title, kPanelColour, true, 10, 1);
}

// ---- CLiveEventListPanel

bool CLiveEventListPanel::Create(QWidget* parent, int controlId)
{
    if (!CEventListPanelBase::Create(parent, controlId)) {
        return false;
    }
    CWMManagerEx::GetInstance()->Register(this, UM_EVENT_BROADCAST);
    return true;
}

ColumnInfoList CLiveEventListPanel::GetColumns(bool reset)
{
    if (reset) {
        for (const CColumnInfo& column : {MakeColumn(0, 82, 160), MakeColumn(1, 21, 380), MakeColumn(2, 174, 150),
                                          MakeColumn(3, 258, 280), MakeColumn(kBroadcastColumn, -1, 0)}) {
            m_shown.insert_or_assign(column.ColumnID, column);
            m_available.erase(column.ColumnID);
        }
    }
    return GetShownColumns();
}

EventListRecordPtr CLiveEventListPanel::FindEvent(const _EVENT_KEY& key) const
{
    return GetRecord(FindRow(key));
}

EventListRecordPtr CLiveEventListPanel::RemoveEvent(const _EVENT_KEY& key)
{
    const int row = FindRow(key);
    EventListRecordPtr record = GetRecord(row);
    DeleteRow(row);
    return record;
}

void CLiveEventListPanel::OnRowDoubleClicked(int row)
{
    if (!IsStorageReady()) {
        ShowMessage(kStorageNotReadyText);
        return;
    }
    EventListRecordPtr record = GetRecord(row);
    const int count = ReadCount(GetRowText(row, kBroadcastColumn));
    CWMManagerEx::GetInstance()->SendToAll(UM_LIVE_EVENT_CHOSEN, reinterpret_cast<uintptr_t>(record.get()), count);
}

intptr_t CLiveEventListPanel::OnEventBroadcast(const _EVENT_KEY* key)
{
    if (key == nullptr) {
        return -1;
    }
    const int row = FindRow(*key);
    if (row >= 0) {
        SetRowText(row, kBroadcastColumn, FormatText("%d", ReadCount(GetRowText(row, kBroadcastColumn)) + 1));
    }
    return 0;
}

bool CLiveEventListPanel::event(QEvent* e)
{
    if (CHubEvent* hub = CHubEvent::From(e); hub != nullptr && hub->Message() == UM_EVENT_BROADCAST) {
        hub->SetResult(OnEventBroadcast(reinterpret_cast<const _EVENT_KEY*>(hub->WParam())));
        return true;
    }
    return CEventListPanelBase::event(e);
}

// ---- CEventActionSearchResultListPanel

CEventActionSearchResultListPanel::CEventActionSearchResultListPanel(bool eventResult, bool eventStatus)
    : m_eventStatus(eventStatus), m_export(new CIButton(this)), m_conditionsButton(new CIButton(this))
{
    m_conditions.options[0] = eventResult ? 7 : 5;
    m_baseTitle = m_title;
    m_timeColumns.insert(1);  // when the action was entered
}

CEventActionSearchResultListPanel::CEventActionSearchResultListPanel()
    : CEventActionSearchResultListPanel(CGlobalLocalInfo::GetInstance().Values()->AlarmPanelExtras,
                                        CGlobalLocalInfo::GetInstance().Values()->UseEventStatus)
{
}

CEventActionSearchResultListPanel::~CEventActionSearchResultListPanel()
{
    m_metaObjects.clear();
    m_labels.clear();
}

bool CEventActionSearchResultListPanel::Create(QWidget* parent, int controlId)
{
    if (!CEventListPanelBase::Create(parent, controlId)) {
        return false;
    }
    const std::pair<CIButton*, std::pair<int, int>> buttons[] = {{m_export, {kExportId, kExportText}},
                                                                 {m_conditionsButton, {kConditionsId, kConditionsText}}};
    for (const auto& [button, ids] : buttons) {
        if (!AddImageButton(*button, ids.first, kButtonBitmap, PanelText(), 15)) {
            return false;
        }
        StyleButtonCaption(*button, TextId{ids.second});
        UseWideButtonImage(*button);
    }
    connect(m_export, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            OnExport();
        }
    });
    connect(m_conditionsButton, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            OnSearchConditions();
        }
    });
    ReadLabelDatabase(CPathEnvironments::GetInstance().GetSettingFolder());
    m_conditions.userID = CGlobalLocalInfo::GetInstance().Values()->LoginUserNo;
    m_conditions.eventIDs = {0};
    for (const auto& [id, name] : CGlobalDBInfo::GetInstance().GetIntelligentEventNameMap(true)) {
        m_conditions.eventIDs.push_back(id);
    }
    LayoutChildren();
    return true;
}

ColumnInfoList CEventActionSearchResultListPanel::GetColumns(bool reset)
{
    if (reset) {
        std::vector<CColumnInfo> columns = {MakeColumn(0, 82, 130),  MakeColumn(1, 83, 130), MakeColumn(2, 21, 260),
                                            MakeColumn(3, 174, 150), MakeColumn(4, 258, 280),
                                            MakeColumn(5, 360, 50, 2), MakeColumn(6, 266, 50, 2)};
        if (m_eventStatus) {
            columns.push_back(MakeColumn(7, 482, 50, 2));
        }
        for (const CColumnInfo& column : {MakeColumn(8, 315, 80), MakeColumn(9, 260, 110), MakeColumn(10, 261, 140),
                                          MakeColumn(11, 262, 110), MakeColumn(12, 263, 140),
                                          MakeColumn(13, 265, 140)}) {
            columns.push_back(column);
        }
        for (const CColumnInfo& column : columns) {
            m_shown.insert_or_assign(column.ColumnID, column);
            m_available.erase(column.ColumnID);
        }
    }
    return GetShownColumns();
}

void CEventActionSearchResultListPanel::SetTitleDetail(const std::string& text)
{
    m_title = text.empty() ? m_baseTitle : FormatText("%s (%s)", m_baseTitle.c_str(), text.c_str());
    FitTitle();
    update();
}

void CEventActionSearchResultListPanel::SetBaseTitle(const std::string& text)
{
    m_title = text;
    m_baseTitle = text;
    FitTitle();
}

int CEventActionSearchResultListPanel::TitleExtent(const std::string& title)
{
    // The box's text starts 3 pixels in, padded by two blanks each side, and the frame takes 4 more.
    const QFontMetrics metrics(TextFont().GetFont());
    return 3 + 4 + metrics.horizontalAdvance("    ") +
           (title.empty() ? 0 : metrics.horizontalAdvance(QString::fromStdString(title)));
}

void CEventActionSearchResultListPanel::FitTitle()
{
    // The buttons make room for the widest title shown so far and keep that place: a progress count that
    // grows by a digit does not move them back and forth on every tick.
    // A few pixels spare: the shortening measures the text to the fraction of a pixel.
    const int extent = TitleExtent(GetTitle()) + 4;
    if (extent > m_titleRoom) {
        m_titleRoom = extent;
        LayoutChildren();
    }
}

bool CEventActionSearchResultListPanel::UpdateSelectedRow(const EventRowTexts& texts, EventListRecordPtr record)
{
    if (m_selectedRow < 0 || m_selectedRow >= GetRowCount()) {
        return false;
    }
    return ReplaceRow(m_selectedRow, texts, std::move(record));
}

EventListRecordPtr CEventActionSearchResultListPanel::GetSelectedRecord() const
{
    return GetRecord(m_selectedRow);
}

void CEventActionSearchResultListPanel::GetSearchedEventIds(std::vector<int32_t>& out) const
{
    out.clear();
    for (int32_t id : m_conditions.eventIDs) {
        if (std::find(out.begin(), out.end(), id) == out.end()) {
            out.push_back(id);
        }
    }
}

bool CEventActionSearchResultListPanel::AddMetaObject(const std::shared_ptr<CDBEntity>& entity)
{
    if (!std::dynamic_pointer_cast<CTBLQelMetaObject>(entity)) {
        return false;
    }
    m_metaObjects.push_back(entity);
    return true;
}

bool CEventActionSearchResultListPanel::ReadLabelDatabase(const std::string& folder)
{
    m_labels.clear();
    const std::string path = folder + "/" + kLabelFile;
    CXmlCfg document;
    if (!document.ToCfgCore(path, {"label"})) {
        WriteLogLevel(ZEM_LOG_SITE("CEventActionSearchResultListPanel::ReadLabelDatabase"), 1,
                      "ERROR - label_db_info.ToCfg2(%s) failed..\r\n", path.c_str());
        return false;
    }
    const int count = document.GetItemCount("$ieev$$labels$$label$");
    for (int n = 1; n <= count; ++n) {
        const int label = ReadCount(document.GetValue(FormatText("$ieev$$labels$$label%%%d$$labelid$", n)));
        const int classId = ReadCount(document.GetValue(FormatText("$ieev$$labels$$label%%%d$$classId$", n)));
        m_labels[classId] = label;
    }
    return true;
}

std::string CEventActionSearchResultListPanel::BuildStatistics() const
{
    const int rows = GetRowCount();
    if (rows == 0) {
        return {};
    }
    std::vector<int> counted = List().GetSelectedItems();
    const bool selected = !counted.empty();
    if (!selected) {
        for (int row = 0; row < rows; ++row) {
            counted.push_back(row);
        }
    }
    int marked = 0;
    int positive = 0;
    for (int row : counted) {
        if (GetRowText(row, kMarkColumn) == "O") {
            ++marked;
            if (GetRowText(row, kPositiveColumn) != "X") {
                ++positive;
            }
        }
    }
    const float rate = marked == 0 ? 0.0f : static_cast<float>(positive) * 100.0f / static_cast<float>(marked);
    return FormatText("%s: %d, %s: %d, %s: %d, %s: %d, %s: %.1f%%", LangText(selected ? 460 : 459).c_str(),
                      static_cast<int>(counted.size()), LangText(360).c_str(), marked, LangText(266).c_str(), positive,
                      LangText(267).c_str(), marked - positive, LangText(461).c_str(), static_cast<double>(rate));
}

std::string CEventActionSearchResultListPanel::ShownTitle() const
{
    // Whole where the buttons could make room for it; shortened at its end only in a panel too narrow for it, so
    // that it never runs under the button.
    const QFontMetrics metrics(TextFont().GetFont());
    const int room = m_conditionsButton->x() - rect().left() - TitleExtent(std::string());
    return metrics.elidedText(QString::fromStdString(GetTitle()), Qt::ElideRight, std::max(0, room)).toStdString();
}

void CEventActionSearchResultListPanel::PaintTitle(QPainter& painter)
{
    QRect box = rect();
    DrawBox(painter, box, ShownTitle(), kPanelColour, true, 10, 1);
    const std::string line = BuildStatistics();
    if (line.empty()) {
        return;
    }
    // Right-aligned in the title band between the export and the column-chooser buttons, so that a long line
    // is not cut by them.
    const QRect client = rect().adjusted(10, 16, -10, -16);
    const int left = m_export->x() + m_export->width() + 10;
    const int right = m_buttonShown ? ColumnButton().x() - 10 : client.right();
    const QRect area(left, 5, right - left, 30);
    CFontSpec font = GetClientFont(ClientFont::Control);
    font.Select(painter);
    // A line longer than the room is shortened at its end rather than cut off at its start.
    const QString text = painter.fontMetrics().elidedText(QString::fromStdString(line), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, text);
    font.Unselect(painter);
}

void CEventActionSearchResultListPanel::LayoutChildren()
{
    CEventListPanelBase::LayoutChildren();
    const int left = rect().left();
    const QSize conditions = m_conditionsButton->GetImageSize();
    const QSize exportSize = m_export->GetImageSize();
    // 220 pixels in, or after a title that needs more, as far as both buttons still fit in the panel.
    const int widest = rect().width() - conditions.width() - 10 - exportSize.width() - 10;
    const int at = std::max(kButtonsLeft, std::min(m_titleRoom, widest));
    m_conditionsButton->setGeometry(left + at, (m_titleHeight - conditions.height()) / 2, conditions.width(),
                                    conditions.height());
    m_export->setGeometry(left + at + 10 + conditions.width(), (m_titleHeight - exportSize.height()) / 2,
                          exportSize.width(), exportSize.height());
}

void CEventActionSearchResultListPanel::OnRowDoubleClicked(int row)
{
    m_selectedRow = row;
    CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_ACTION_CHOSEN, reinterpret_cast<uintptr_t>(GetRecord(row).get()),
                                           0);
}

void CEventActionSearchResultListPanel::OnRowChanged()
{
    update();
}

void CEventActionSearchResultListPanel::OnExport()
{
    if (GetRowCount() > 0) {
        List().ExportList();
    }
}

void CEventActionSearchResultListPanel::OnSearchConditions()
{
    if (!IsStorageReady()) {
        ShowMessage(kStorageNotReadyText);
        return;
    }
    if (!m_conditionDialog) {
        return;
    }
    EventActionSearchConditions conditions = m_conditions;
    if (!m_conditionDialog(this, conditions)) {
        return;
    }
    m_conditions = conditions;
    if (QWidget* parent = parentWidget()) {
        CHubEvent message(UM_RUN_EVENT_ACTION_SEARCH, 0, 0, true);
        QCoreApplication::sendEvent(parent, &message);
    }
}
