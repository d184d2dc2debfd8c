#include "eventmonitor/toolbar/PopupPages.h"

#include "data/DataService.h"
#include "management/GlobalDBInfo.h"
#include "tables/analytics/TBLQelMonitoringGroupList.h"
#include "tables/devices/TBLCameraGroup.h"
#include "ui/controls/Skin.h"

#include <QHeaderView>
#include <QPainter>

#include <map>

namespace {

constexpr int kNormalEventsText = 314;
constexpr int kPageWidth = 290;
constexpr int kPageHeight = 260;

const char* kListStyle =
    "QTreeWidget { background: #2A2A2A; color: #CCCCCC; border: 1px solid #1A1A1A; font-size: 12px; }"
    "QTreeWidget::item { height: 16px; }"
    "QTreeWidget::item:selected { background: #1585B5; color: #FFFFFF; }"
    "QHeaderView::section { background: #363636; color: #CCCCCC; border: 0; padding: 2px; font-size: 12px; }";

}  // namespace

CPopupCheckListPage::CPopupCheckListPage(int selectAllId, int selectAllText, int listId, QWidget* parent)
    : CPopupPageBase(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kPageWidth, kPageHeight);
    m_selectAll.setParent(this);
    m_selectAll.setObjectName(QString::number(selectAllId));
    m_selectAll.setText(QString::fromStdString(LangText(selectAllText)));
    m_selectAll.setStyleSheet("QCheckBox { color: #CCCCCC; background: #424242; font-family: Tahoma; font-size: 14px; }");
    m_list.setParent(this);
    m_list.setObjectName(QString::number(listId));
    m_list.setColumnCount(3);
    m_list.setHeaderLabels({QString(), QString(), QString::fromStdString(LangText(kNameTitleText))});
    m_list.setColumnWidth(0, 20);
    m_list.setColumnHidden(1, true);
    m_list.setColumnWidth(2, 263);
    m_list.setRootIsDecorated(false);
    m_list.setStyleSheet(kListStyle);
    m_list.header()->setStretchLastSection(true);
    m_ok.Create(this, kOkId);
    m_ok.SetBitmap(kOkBitmap, 15);
    m_ok.SizeToImage();
    CFontSpec font;
    font.Set(0, 14, 400, 0xCCCCCC, "Tahoma", 37);
    m_ok.SetCaptionWithFont(font, LangText(kOkText), 0xCCCCCC, 0xFFFFFF, 0xCCCCCC, 0xCCCCCC);
    connect(&m_ok, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            OnOK();
        }
    });
    connect(&m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_filling && column == 0) {
            OnRowChanged(item->checkState(0) == Qt::Checked);
        }
    });
}

bool CPopupCheckListPage::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    setEnabled(true);
    hide();
    return true;
}

int32_t CPopupCheckListPage::GetRowID(int row) const
{
    const QTreeWidgetItem* item = m_list.topLevelItem(row);
    return item != nullptr ? item->text(1).toInt() : 0;
}

bool CPopupCheckListPage::IsRowChecked(int row) const
{
    const QTreeWidgetItem* item = m_list.topLevelItem(row);
    return item != nullptr && item->checkState(0) == Qt::Checked;
}

void CPopupCheckListPage::SetRowChecked(int row, bool checked)
{
    if (QTreeWidgetItem* item = m_list.topLevelItem(row)) {
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void CPopupCheckListPage::RemoveAllRows()
{
    m_list.clear();
}

void CPopupCheckListPage::AddRow(int32_t id, const std::string& name, bool checked)
{
    auto* item = new QTreeWidgetItem(&m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setText(1, QString::number(id));
    item->setText(2, QString::fromStdString(name));
}

bool CPopupCheckListPage::AllRowsChecked() const
{
    for (int row = 0; row < m_list.topLevelItemCount(); ++row) {
        if (!IsRowChecked(row)) {
            return false;
        }
    }
    return true;
}

void CPopupCheckListPage::OnOK()
{
    m_flag = FlagOnOK();
    m_selection.clear();
    for (int row = 0; row < m_list.topLevelItemCount(); ++row) {
        if (IsRowChecked(row)) {
            m_selection.push_back(GetRowID(row));
        }
    }
    Publish(kCloseUpTopic, 0, 0);
}

void CPopupCheckListPage::OnCancel()
{
    Publish(kCloseUpTopic, 0, 0);
}

void CPopupCheckListPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(rect().adjusted(2, 2, -2, -2), QColor(0x42, 0x42, 0x42));
}

void CPopupCheckListPage::resizeEvent(QResizeEvent*)
{
    const int margin = 8;
    m_selectAll.adjustSize();
    m_selectAll.setGeometry(margin, margin, m_selectAll.sizeHint().width() + 22, 20);
    const QSize button = m_ok.GetImageSize();
    m_ok.setGeometry(width() - margin - button.width(), height() - margin - button.height(), button.width(),
                     button.height());
    m_list.setGeometry(margin, margin + 24, width() - 2 * margin, height() - 3 * margin - 24 - button.height());
}

// Event filter ---------------------------------------------------------------------------------------------------------

CDlgPopupEventFilter::CDlgPopupEventFilter(QWidget* parent) : CPopupCheckListPage(1008, 340, 1010, parent)
{
    connect(&m_selectAll, &QCheckBox::clicked, this, [this](bool checked) {
        m_filling = true;
        for (int row = 0; row < GetRowCount(); ++row) {
            SetRowChecked(row, checked);
        }
        m_filling = false;
    });
}

void CDlgPopupEventFilter::Fill(const std::vector<int32_t>& selection)
{
    m_filling = true;
    auto selected = [&](int32_t id) { return std::find(selection.begin(), selection.end(), id) != selection.end(); };
    RemoveAllRows();
    AddRow(0, LangText(kNormalEventsText), selected(0));
    const std::map<int32_t, std::string> names =
        m_names ? m_names() : CGlobalDBInfo::GetInstance().GetIntelligentEventNameMap(true);
    for (const auto& [id, name] : names) {
        AddRow(id, name, selected(id));
    }
    m_selection = selection;
    if (AllRowsChecked()) {
        m_selectAll.setChecked(true);
    }
    m_ok.EnableButton(!names.empty());
    m_filling = false;
}

void CDlgPopupEventFilter::OnRowChanged(bool checked)
{
    if (!checked && m_selectAll.isChecked()) {
        m_selectAll.setChecked(false);
    } else if (checked && AllRowsChecked()) {
        m_selectAll.setChecked(true);
    }
}

// Monitoring-group filter -----------------------------------------------------------------------------------------

std::map<int32_t, std::string> GetMonitoredCameraGroups(IDataStore& store)
{
    std::set<int32_t> named;
    for (const auto& [key, row] : store.GetEntityList("TBL_QelMonitoringGroupList")) {
        if (auto entry = std::dynamic_pointer_cast<CTBLQelMonitoringGroupList>(row)) {
            named.insert(entry->GetDeviceGroupID());
        }
    }
    std::map<int32_t, std::string> groups;
    for (const auto& [key, row] : store.GetEntityList("TBL_Camera_Group")) {
        auto group = std::dynamic_pointer_cast<CTBLCameraGroup>(row);
        if (group && named.count(group->GetNo()) != 0) {
            groups[group->GetNo()] = group->GetGroupName();
        }
    }
    return groups;
}

CDlgPopupMonitoringGroupFilter::CDlgPopupMonitoringGroupFilter(QWidget* parent) : CPopupCheckListPage(1011, 486, 1012, parent)
{
}

void CDlgPopupMonitoringGroupFilter::Fill(const std::vector<int32_t>& selection, bool filterOn)
{
    m_filling = true;
    RemoveAllRows();
    if (m_store != nullptr) {
        for (const auto& [number, name] : GetMonitoredCameraGroups(*m_store)) {
            AddRow(number, name, std::find(selection.begin(), selection.end(), number) != selection.end());
        }
    }
    m_selection = selection;
    m_selectAll.setChecked(filterOn);
    m_filling = false;
}
