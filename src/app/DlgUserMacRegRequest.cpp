#include "app/DlgUserMacRegRequest.h"

#include "app/ClientSkin.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/controls/ListSortKeys.h"
#include "ui/controls/Skin.h"
#include "ui/windows/UiThreadRunner.h"

#include <QItemSelectionModel>
#include <QScrollBar>

#include <algorithm>

namespace {

// language texts
constexpr int kTextCaption = 492;
constexpr int kTextColumns[4] = {493, 494, 495, 496};
constexpr int kColumnWidths[4] = {160, 100, 120, 240};
constexpr int kTextListLabel = 498;
// the detail labels: adapter name, IP address, MAC address, device name, description
constexpr int kTextLabels[5] = {499, 494, 495, 496, 497};
constexpr int kTextGroup = 500;
constexpr int kTextRequest = 501;
constexpr int kTextCancel = 55;

// places in client pixels
constexpr int kMargin = 13;
constexpr int kListLabelTop = 40;
constexpr int kListTop = 60;
constexpr int kListBottom = 150;
constexpr int kGroupLeft = 10;
constexpr int kGroupTop = 160;
constexpr int kGroupBottomMargin = 50;  // below the group: the buttons
constexpr int kFirstRowTop = 176;
constexpr int kRowStep = 30;
constexpr int kRowHeight = 20;
constexpr int kLabelLeft = 20;
constexpr int kLabelRight = 140;
constexpr int kEditLeft = 150;
constexpr int kEditRightMargin = 22;
constexpr int kButtonGap = 6;
constexpr int kDescriptionLimit = 128;
constexpr int kListRowHeight = 16;

}  // namespace

CDlgUserMacRegRequest::CDlgUserMacRegRequest() : CDlgBaseForZem(nullptr)
{
    SetColours(kBackground, kBackground);
    m_dialogFont.Set(0, 14, 400, kTextColour, "Tahoma", DT_CENTER);
    SetMinTrackSize(QSize(kWidth, kHeight));
    resize(kWidth, kHeight);
    connect(&m_requestButton, &CIButton::command, this, &CDlgUserMacRegRequest::OnButton);
    connect(&m_cancelButton, &CIButton::command, this, &CDlgUserMacRegRequest::OnButton);
}

CDlgUserMacRegRequest::~CDlgUserMacRegRequest() = default;

void CDlgUserMacRegRequest::SetTarget(const std::string& address, int32_t port, const std::string& loginId,
                                      const std::string& password)
{
    m_request.SetTarget(address, port, loginId, password);
}

bool CDlgUserMacRegRequest::OnInitDialog()
{
    const bool barMade = CDlgBaseForZem::OnInitDialog();
    const std::string caption = LangText(kTextCaption);
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));
    setFont(m_dialogFont.GetFont());
    setGeometry(GetInitialRect());
    m_request.SetCaption(GetProductName());

    const auto makeLabel = [this](QLabel& label, int textId, const QRect& rect, Qt::Alignment alignment) {
        label.setParent(this);
        label.setText(QString::fromStdString(LangText(textId)));
        label.setFont(m_dialogFont.GetFont());
        label.setAlignment(alignment | Qt::AlignVCenter);
        label.setGeometry(rect);
        label.setFocusPolicy(Qt::NoFocus);
        label.show();
    };
    makeLabel(m_listLabel, kTextListLabel, QRect(kMargin, kListLabelTop, width() - 2 * kMargin, kRowHeight),
              Qt::AlignLeft);
    m_listLabel.setProperty("controlId", kListLabel);

    m_list.setParent(this);
    m_list.setProperty("controlId", kAdapterList);
    std::vector<LISTCTRL_COLUMN> columns;
    for (int i = 0; i < 4; ++i) {
        // Not sortable: a row's index is its adapter's.
        columns.push_back({LangText(kTextColumns[i]), kColumnWidths[i], 0, listkind::kText, 0, 1, LVCFMT_LEFT});
    }
    const CFontSpec listFont = GetClientFont(ClientFont::Bold);
    m_list.SetupColumns(&listFont, columns, 0, -1);
    if (CHeaderCtrlEx* header = m_list.GetHeaderCtrl()) {
        header->SetDarkLook();
    }
    m_list.SetRowHeight();
    m_list.SetSingleSelection(true);
    // Tab is the dialog's key here, and the dialog moves no focus with it.
    m_list.setTabKeyNavigation(false);
    m_list.setGeometry(kMargin, kListTop, width() - 2 * kMargin, kListBottom - kListTop);
    m_list.show();
    connect(m_list.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgUserMacRegRequest::OnSelectionChanged);

    const int editRight = width() - kEditRightMargin;
    for (int i = 0; i < 5; ++i) {
        const int top = kFirstRowTop + i * kRowStep;
        makeLabel(m_labels[i], kTextLabels[i], QRect(kLabelLeft, top, kLabelRight - kLabelLeft, kRowHeight),
                  Qt::AlignRight);
        QLineEdit& edit = m_edits[i];
        edit.setParent(this);
        edit.setProperty("controlId", kNameEdit + i);
        edit.setFrame(false);
        edit.setAutoFillBackground(true);
        SetLightEditLook(edit);
        edit.setFont(m_dialogFont.GetFont());
        edit.setTextMargins(2, 0, 2, 0);
        edit.setGeometry(QRect(kEditLeft, top, editRight - kEditLeft, kRowHeight));
        edit.setEnabled(i == 4);
        edit.show();
    }
    DescriptionEdit().setMaxLength(kDescriptionLimit);
    connect(&DeviceNameEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_request.SetDeviceName(text.toStdString()); });
    connect(&DescriptionEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_request.SetDescription(text.toStdString()); });

    const struct {
        CIButton* button;
        int id;
        int textId;
    } buttons[] = {{&m_requestButton, kRequestButton, kTextRequest}, {&m_cancelButton, kCancelButton, kTextCancel}};
    int right = width() - kMargin;
    for (int i = 1; i >= 0; --i) {
        const auto& b = buttons[i];
        b.button->Create(this, b.id);
        b.button->SetBitmap(clientskin::kDialogButton, 15);
        b.button->SetCaptionWithFont(m_dialogFont, LangText(b.textId), kTextColour, 0xFFFFFF, kTextColour,
                                     kTextColour);
        b.button->SizeToImage();
        const int bandTop = height() - kGroupBottomMargin;
        b.button->move(right - b.button->width(), bandTop + (kGroupBottomMargin - b.button->height()) / 2);
        right -= b.button->width() + kButtonGap;
    }

    m_request.Init();
    if (m_list.GetItemCount() > 0) {
        // The row whose details show.
        m_list.setCurrentIndex(m_list.model()->index(0, 0));
    }
    return barMade;
}

void CDlgUserMacRegRequest::OnOK()
{
    if (!m_requesting) {
        CDlgBaseForZem::OnOK();
    }
}

void CDlgUserMacRegRequest::OnCancel()
{
    if (!m_requesting) {
        CDlgBaseForZem::OnCancel();
    }
}

void CDlgUserMacRegRequest::OnCloseRequest()
{
    // The caption's close button and Alt+F4 are Cancel, as the button is.
    if (!m_requesting) {
        m_request.Cancel();
    }
}

QRect CDlgUserMacRegRequest::GroupRect() const
{
    return QRect(QPoint(kGroupLeft, kGroupTop), QPoint(width() - kGroupLeft - 1, height() - kGroupBottomMargin - 1));
}

void CDlgUserMacRegRequest::DrawContent(QPainter& painter)
{
    CFontSpec groupFont = GetClientFont(ClientFont::Text);
    groupFont.colour = kTextColour;
    DrawGroupBox(painter, GroupRect(), LangText(kTextGroup), groupFont, kBackground);
    for (const QLineEdit& edit : m_edits) {
        DrawControlFrame(painter, &edit, 1, 1);
    }
}

void CDlgUserMacRegRequest::ShowAdapters(const std::vector<NetworkAdapterInfo>& adapters)
{
    m_list.RemoveAllItems();
    std::vector<ListRowCells> rows;
    for (const NetworkAdapterInfo& adapter : adapters) {
        rows.push_back({{adapter.name, adapter.address, adapter.mac, adapter.description}, 0});
    }
    // No text is cut short: each column grows to its texts, and the last one first takes the room the others
    // leave, so that the rows scroll sideways only for a longer description.
    int room = m_list.width() - 2 * m_list.frameWidth();
    const CHeaderCtrlEx* header = m_list.GetHeaderCtrl();
    const int rowRoom = m_list.height() - 2 * m_list.frameWidth() - (header != nullptr ? header->BarHeight() : 0);
    if (static_cast<int>(rows.size()) * kListRowHeight > rowRoom) {
        room -= m_list.verticalScrollBar()->sizeHint().width();
    }
    for (int column = 0; column < 4; ++column) {
        if (column == 3) {
            m_list.setColumnWidth(column, std::max(room, 0));
        }
        for (const ListRowCells& row : rows) {
            m_list.FitColumnToText(column, row.cells[static_cast<size_t>(column)]);
        }
        room -= m_list.columnWidth(column);
    }
    if (!rows.empty()) {
        m_list.InsertRows(0, std::move(rows));
    }
}

void CDlgUserMacRegRequest::ShowDetails(const NetworkAdapterInfo& adapter, bool deviceNameEditable)
{
    NameEdit().setText(QString::fromStdString(adapter.name));
    AddressEdit().setText(QString::fromStdString(adapter.address));
    MacEdit().setText(QString::fromStdString(adapter.mac));
    DeviceNameEdit().setText(QString::fromStdString(adapter.description));
    DeviceNameEdit().setEnabled(deviceNameEditable);
    update();  // the edits' frames follow their state
}

bool CDlgUserMacRegRequest::RunRequest(const std::function<bool()>& exchange)
{
    m_requesting = true;
    m_requestButton.EnableButton(false);
    m_cancelButton.EnableButton(false);
    const bool answered = RunOffUiThreadFor<bool>(exchange);
    m_requesting = false;
    return answered;
}

void CDlgUserMacRegRequest::ShowMessage(const std::string& caption, const std::string& text)
{
    ShowClientMessageBox(caption, text, 0, this);
}

void CDlgUserMacRegRequest::Close(int result)
{
    if (result == CUserMacRegRequest::kResultOk) {
        OnOK();
    } else {
        OnCancel();
    }
}

void CDlgUserMacRegRequest::OnButton(int id, int code)
{
    if (code != CIButton::kCodeReleased || m_requesting) {
        return;
    }
    if (id == kRequestButton) {
        m_request.Request();
    } else if (id == kCancelButton) {
        m_request.Cancel();
    }
}

void CDlgUserMacRegRequest::OnSelectionChanged(const QItemSelection& selected)
{
    // The row that became selected; a row that was only deselected changes nothing.
    const QModelIndexList rows = selected.indexes();
    if (!rows.isEmpty()) {
        m_request.SelectAdapter(rows.first().row());
    }
}
