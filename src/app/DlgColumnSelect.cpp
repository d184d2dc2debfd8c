#include "app/DlgColumnSelect.h"

#include "app/ClientSkin.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kRightBitmap = 307;
constexpr int kLeftBitmap = 308;
constexpr int kOrderBitmaps[] = {309, 310, 311, 312};
constexpr int kTitleBitmap = 313;
constexpr int kOkText = 43;
constexpr int kCancelText = 55;
constexpr int kListTop = 75;

}  // namespace

CDlgColumnSelect::CDlgColumnSelect(QWidget* parent) : CDlgBaseForZem(parent)
{
    SetColours(0x585858, 0x363636);
    m_captionFont = GetClientFont(ClientFont::Title);
    m_buttonFont = GetClientFont(ClientFont::Control);
    m_labelFont = GetClientFont(ClientFont::Button);
    m_textFont = GetClientFont(ClientFont::Label);
    SetMinTrackSize(QSize(kWidth, kHeight));
    resize(kWidth, kHeight);
}

CDlgColumnSelect::~CDlgColumnSelect() = default;

void CDlgColumnSelect::SetColumns(const ColumnInfoList& shown, const ColumnInfoList& hidden)
{
    m_shown = shown;
    m_hidden = hidden;
}

CIButton* CDlgColumnSelect::Button(int id)
{
    for (const auto& button : m_buttons) {
        if (button->GetControlId() == id) {
            return button.get();
        }
    }
    return nullptr;
}

bool CDlgColumnSelect::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    const std::string caption = LangText(kCaptionText);
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));

    LISTCTRL_COLUMN column;
    column.format = LVCFMT_LEFT;
    for (CListCtrlEx* list : {&m_hiddenList, &m_shownList}) {
        list->setParent(this);
        list->setProperty("controlId", list == &m_hiddenList ? kHiddenList : kShownList);
        list->InitColumns(&m_textFont, 1, &column);
        list->horizontalHeader()->hide();
        list->SetRowHeight();
        list->show();
        m_tabOrder.Add(list, false);
    }
    FillLists();

    struct Def {
        int id;
        int bitmap;
        int mask;
        int text;
    };
    const Def defs[] = {{kMoveRight, kRightBitmap, 7, 0},     {kMoveLeft, kLeftBitmap, 7, 0},
                        {kUpBy5, kOrderBitmaps[0], 15, 0},    {kUpBy1, kOrderBitmaps[1], 15, 0},
                        {kDownBy1, kOrderBitmaps[2], 15, 0},  {kDownBy5, kOrderBitmaps[3], 15, 0},
                        {kOk, clientskin::kDialogButton, 15, kOkText},
                        {kCancel, clientskin::kDialogButton, 15, kCancelText}};
    for (const Def& def : defs) {
        auto button = std::make_unique<CIButton>();
        if (!button->Create(this, def.id)) {
            continue;
        }
        button->SetBitmap(def.bitmap, def.mask);
        if (def.text != 0) {
            const ColorRef ink = m_buttonFont.colour;
            button->SetCaptionWithFont(m_buttonFont, LangText(def.text), ink, ink, ink, ink);
        }
        button->SizeToImage();
        connect(button.get(), &CIButton::command, this, &CDlgColumnSelect::OnButton);
        m_tabOrder.Add(button.get(), false);
        m_buttons.push_back(std::move(button));
    }
    Reposition();
    return true;
}

void CDlgColumnSelect::AppendRow(CListCtrlEx& list, const CColumnInfo& column)
{
    list.SetCellText(list.GetItemCount(), 0, column.Title, column.ColumnID);
}

void CDlgColumnSelect::FillLists()
{
    m_byId.clear();
    m_hiddenList.RemoveAllItems();
    m_shownList.RemoveAllItems();
    for (const CColumnInfo& column : m_hidden) {
        m_byId.insert_or_assign(column.ColumnID, column);
        AppendRow(m_hiddenList, column);
    }
    for (const CColumnInfo& column : m_shown) {
        m_byId.insert_or_assign(column.ColumnID, column);
        AppendRow(m_shownList, column);
    }
}

ColumnInfoList CDlgColumnSelect::ReadList(const CListCtrlEx& list) const
{
    ColumnInfoList columns;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        auto found = m_byId.find(static_cast<int32_t>(list.GetRowData(row)));
        if (found != m_byId.end()) {
            columns.push_back(found->second);
        }
    }
    return columns;
}

void CDlgColumnSelect::MoveAcross(CListCtrlEx& from, CListCtrlEx& to)
{
    std::vector<int> rows = from.GetSelectedItems();
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<std::string, int64_t>> taken;
    for (int row : rows) {
        taken.emplace_back(from.GetItemText(row, 0), from.GetRowData(row));
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        from.ReleaseItemData(*it);
        from.DeleteRow(*it);
    }
    for (const auto& [title, id] : taken) {
        to.SetCellText(to.GetItemCount(), 0, title, id);
    }
}

std::vector<int> CDlgColumnSelect::MoveRows(int count, std::vector<int> rows, int k, std::vector<int>* moved)
{
    static constexpr int kSteps[] = {-5, -1, 1, 5};
    std::vector<int> order(static_cast<size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        order[static_cast<size_t>(i)] = i;
    }
    if (moved != nullptr) {
        moved->clear();
    }
    if (rows.empty() || k < 0 || k > 3 || count <= 0) {
        return order;
    }
    const bool up = k < 2;
    std::sort(rows.begin(), rows.end());
    if (!up) {
        std::reverse(rows.begin(), rows.end());
    }
    int previous = 0;  // 1-based position of the row placed before
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        const int current = static_cast<int>(std::find(order.begin(), order.end(), row) - order.begin()) + 1;
        int target = i == 0 ? current + kSteps[k] : (up ? previous + 1 : previous - 1);
        target = std::clamp(target, 1, count);
        if (target != current) {
            order.erase(order.begin() + (current - 1));
            order.insert(order.begin() + (target - 1), row);
        }
        previous = target;
    }
    if (moved != nullptr) {
        for (int row : rows) {
            moved->push_back(static_cast<int>(std::find(order.begin(), order.end(), row) - order.begin()));
        }
        std::sort(moved->begin(), moved->end());
    }
    return order;
}

void CDlgColumnSelect::MoveInOrder(int k)
{
    const std::vector<int> selected = m_shownList.GetSelectedItems();
    if (selected.empty()) {
        return;
    }
    std::vector<int> moved;
    const std::vector<int> order = MoveRows(m_shownList.GetItemCount(), selected, k, &moved);
    std::vector<std::pair<std::string, int64_t>> rows;
    for (int row = 0; row < m_shownList.GetItemCount(); ++row) {
        rows.emplace_back(m_shownList.GetItemText(row, 0), m_shownList.GetRowData(row));
    }
    m_shownList.RemoveAllItems();
    for (int old : order) {
        const auto& [title, id] = rows[static_cast<size_t>(old)];
        m_shownList.SetCellText(m_shownList.GetItemCount(), 0, title, id);
    }
    m_shownList.clearSelection();
    for (int row : moved) {
        m_shownList.selectionModel()->select(m_shownList.model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_shownList.scrollTo(m_shownList.model()->index(row, 0));
    }
    if (!moved.empty()) {
        m_shownList.selectionModel()->setCurrentIndex(m_shownList.model()->index(moved.front(), 0),
                                                      QItemSelectionModel::NoUpdate);
    }
    m_shownList.setFocus(Qt::OtherFocusReason);
}

int CDlgColumnSelect::Ask(int textNumber, int style)
{
    return ShowClientMessageBox(GetProductName(), LangText(textNumber), style, this);
}

void CDlgColumnSelect::OnOK()
{
    const ColumnInfoList hidden = ReadList(m_hiddenList);
    const ColumnInfoList shown = ReadList(m_shownList);
    if (hidden == m_hidden && shown == m_shown) {
        return;  // nothing changed: the dialog stays open
    }
    bool accepted = false;
    if (!shown.empty()) {
        accepted = Ask(kConfirmText, 4) == CDlgMessageBox::kIdYes;
    } else {
        Ask(kNoColumnText, 0);
    }
    if (!accepted) {
        FillLists();  // the operator's moves are undone
        return;
    }
    m_hidden = hidden;
    m_shown = shown;
    CDlgBaseForZem::OnOK();
}

void CDlgColumnSelect::Press(int id)
{
    switch (id) {
    case kMoveRight:
        MoveAcross(m_hiddenList, m_shownList);
        break;
    case kMoveLeft:
        MoveAcross(m_shownList, m_hiddenList);
        break;
    case kUpBy5:
    case kUpBy1:
    case kDownBy1:
    case kDownBy5:
        MoveInOrder(id - kUpBy5);
        break;
    case kOk:
        OnOK();
        break;
    case kCancel:
        OnCancel();
        break;
    default:
        break;
    }
}

void CDlgColumnSelect::OnButton(int id, int code)
{
    if (code == CIButton::kCodeReleased) {
        Press(id);
    }
}

void CDlgColumnSelect::Reposition()
{
    const int w = width();
    const int h = height();
    m_half = w / 2;
    const QSize listSize(std::max(0, m_half - 60), std::max(0, h - 140));
    m_hiddenList.setGeometry(QRect(QPoint(20, kListTop), listSize));
    m_shownList.setGeometry(QRect(QPoint(m_half + 35, kListTop), listSize));
    for (CListCtrlEx* list : {&m_hiddenList, &m_shownList}) {
        list->setColumnWidth(0, std::max(0, m_half - 85));
    }
    if (CIButton* right = Button(kMoveRight)) {
        right->move(m_half - 20, h / 2);
    }
    if (CIButton* left = Button(kMoveLeft)) {
        left->move(m_half - 20, h / 2 + 40);
    }
    // The OK row sits below the lists, inside the frame.
    const int okTop = std::min(674, h - 41);
    if (CIButton* ok = Button(kOk)) {
        ok->move(m_half - ok->width() - 10, okTop);
    }
    if (CIButton* cancel = Button(kCancel)) {
        cancel->move(m_half + 10, okTop);
    }
    int x = w - 25;
    for (int id = kUpBy5; id <= kDownBy5; ++id) {
        if (CIButton* order = Button(id)) {
            x -= order->width() + (id == kUpBy5 ? 0 : 5);
            order->move(x, 48);
        }
    }
    update();
}

void CDlgColumnSelect::resizeEvent(QResizeEvent* event)
{
    CDlgBaseForZem::resizeEvent(event);
    if (!m_buttons.empty()) {
        Reposition();
    }
}

void CDlgColumnSelect::DrawContent(QPainter& painter)
{
    const ui_util::CBitmapDC title(kTitleBitmap);
    title.Draw(painter, 25, 55);
    title.Draw(painter, m_half + 35, 55);
    const int w = width();
    DrawTextWithFont(painter, QRect(QPoint(35, 50), QPoint(m_half - 10, 79)), m_textFont,
                     LangText(kHiddenTitleText), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    DrawTextWithFont(painter, QRect(QPoint(m_half + 45, 50), QPoint(w - 10, 79)), m_textFont,
                     LangText(kShownTitleText), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
