#include "app/DlgSelectionPicker.h"

#include "app/ClientSkin.h"
#include "data/DataStore.h"
#include "management/DBStore.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCameraGroup.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"

#include <QHeaderView>
#include <QPainter>

namespace {

constexpr uint32_t kToolBarColour = 0x2C2C2C;

QColor PickerColourOf(uint32_t colorRef)
{
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

}  // namespace

CDlgSelectionPickerBase::CDlgSelectionPickerBase(const Texts& texts, uint32_t content, IDataStore* store)
    : CDlgBaseForZem(nullptr), m_texts(texts), m_store(store), m_content(content)
{
    m_pickerButtonFont.Set(0, 14, 400, 0xCCCCCC, "Tahoma", 1);
    SetMinTrackSize(texts.size);
    resize(texts.size);
    connect(&m_ok, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            OnOK();
        }
    });
    connect(&m_selectAll, &QCheckBox::clicked, this, &CDlgSelectionPickerBase::OnSelectAll);
}

CDlgSelectionPickerBase::~CDlgSelectionPickerBase() = default;

IDataStore& CDlgSelectionPickerBase::Store()
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

void CDlgSelectionPickerBase::SetToolBarColours()
{
    m_content = kToolBarColour;
    SetColours(kToolBarColour, FrameColour());
}

bool CDlgSelectionPickerBase::OnInitDialog()
{
    if (!CDlgBaseForZem::OnInitDialog()) {
        return false;
    }
    const std::string caption = LangText(m_texts.caption);
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));
    if (m_x >= 0 && m_y >= 0) {
        move(m_x, m_y);
    }
    const int top = GetTitleBarRect().bottom() + 1;

    // The template's places in dialog units, as pixels of the client's dialog font.
    m_selectAll.setParent(this);
    m_selectAll.setProperty("controlId", kSelectAll);
    m_selectAll.setText(QString::fromStdString(LangText(kSelectAllText)));
    m_selectAll.setFont(m_pickerButtonFont.GetFont());
    const QColor back = PickerColourOf(m_content);
    m_selectAll.setStyleSheet(QString("QCheckBox { color: #CCCCCC; background-color: %1; }").arg(back.name()));
    const int boxWidth = m_selectAll.fontMetrics().horizontalAdvance(m_selectAll.text()) + 22;
    m_selectAll.setGeometry(11, top + 8, boxWidth, 18);
    m_selectAll.show();
    m_tabOrder.Add(&m_selectAll, false);

    m_list.setParent(this);
    m_list.setProperty("controlId", m_texts.listId);
    CFontSpec listFont = GetClientFont(ClientFont::Bold);
    LISTCTRL_COLUMN columns[3];
    columns[0].width = 20;
    columns[1].width = 0;
    columns[2].title = LangText(m_texts.nameColumn);
    columns[2].width = 263;
    m_list.InitColumns(&listFont, 3, columns);
    m_list.horizontalHeader()->hide();
    m_list.SetRowHeight();
    m_list.SetCheckBoxes(true);
    m_list.setGeometry(11, top + 32, width() - 22, height() - top - 32 - 46);
    m_list.show();
    m_tabOrder.Add(&m_list, false);

    if (m_ok.Create(this, kOkButton)) {
        m_ok.SetBitmap(clientskin::kDialogButton, 15);
        m_ok.SetCaptionWithFont(m_pickerButtonFont, LangText(kOkText), 0xCCCCCC, 0xFFFFFF, 0xCCCCCC, 0xCCCCCC);
        m_ok.SetDrawFocus(false);
        m_ok.SizeToImage();
        m_ok.move(width() - m_ok.width() - 11, height() - m_ok.height() - 11);
        m_tabOrder.Add(&m_ok, false);
    }

    m_list.RemoveAllItems();
    for (int32_t id : m_ids) {
        std::string name;
        if (!FindName(id, name)) {
            continue;  // a candidate that is gone can never be returned
        }
        const int row = m_list.SetCellText(m_list.GetItemCount(), 0, "");
        m_list.SetCheck(row, false);
        m_list.SetCellText(row, 1, std::to_string(id));
        m_list.SetCellText(row, 2, name);
    }
    return true;
}

void CDlgSelectionPickerBase::OnSelectAll(bool checked)
{
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        m_list.SetCheck(row, checked);
    }
}

void CDlgSelectionPickerBase::OnOK()
{
    m_ids.clear();
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        if (m_list.GetCheck(row)) {
            m_ids.push_back(static_cast<int32_t>(std::strtol(m_list.GetItemText(row, 1).c_str(), nullptr, 10)));
        }
    }
    CDlgBaseForZem::OnOK();
}

void CDlgSelectionPickerBase::DrawContent(QPainter& painter)
{
    painter.fillRect(rect().adjusted(3, GetTitleBarRect().bottom() + 1, -3, -3), PickerColourOf(m_content));
}

CDlgIntelligentEventSelection::CDlgIntelligentEventSelection(IDataStore* store)
    : CDlgSelectionPickerBase({kCaptionText, kNameText, kListId, QSize(330, 330)}, 0x2A2A2A, store)
{
}

bool CDlgIntelligentEventSelection::FindName(int32_t id, std::string& name)
{
    auto event = std::dynamic_pointer_cast<CTBLQelIntelligentEvent>(Store().GetEntity("TBL_QelIntelligentEvent", id));
    if (!event) {
        return false;
    }
    name = event->GetNameColumn();
    return true;
}

CDlgMonitoringGroupSelection::CDlgMonitoringGroupSelection(IDataStore* store)
    : CDlgSelectionPickerBase({kCaptionText, kNameText, kListId, QSize(326, 332)}, 0x000000, store)
{
}

bool CDlgMonitoringGroupSelection::FindName(int32_t id, std::string& name)
{
    auto group = std::dynamic_pointer_cast<CTBLCameraGroup>(Store().GetEntity("TBL_Camera_Group", id));
    if (!group) {
        return false;
    }
    name = group->GetGroupName();
    return true;
}
