#include "workareas/dialogs/DlgActionItems.h"

#include "app/ClientSkin.h"
#include "management/DBStore.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/controls/ListSortKeys.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

CDlgActionItems::CDlgActionItems(IDataStore* store)
    : CDlgBaseForZem(nullptr), m_editor(store != nullptr ? *store : CDBStore::GetInstance().GetClientDataStore())
{
    m_worker.Create("ActionItems", 1);
    SetColours(0x424242, 0x000000);
    m_captionFont = GetClientFont(ClientFont::Button);
    resize(kWidth, kHeight);
    for (CTButton& button : m_buttons) {
        connect(&button, &CIButton::command, this, &CDlgActionItems::OnButton);
    }
}

CDlgActionItems::~CDlgActionItems()
{
    m_worker.Destroy(false);  // the database work uses the editor: waited for before it goes
}

bool CDlgActionItems::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    m_titleBar.SetTitle(LangText(462));
    setWindowTitle(QString::fromStdString(LangText(462)));
    const int w = width();
    const int b = height();
    AddLabel(m_label, kLabel, LangText(466), QRect(QPoint(20, 34), QPoint(w / 2 + 20, 63)));
    m_label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The row numbers, centred, and the items' texts across the rest; the rows are the dialog's own order, so
    // no header click sorts them.
    m_list.setParent(this);
    m_list.setProperty("controlId", int(kList));
    m_list.setGeometry(QRect(QPoint(20, 64), QPoint(w - 21, b - 101)));
    const std::vector<LISTCTRL_COLUMN> columns = {
        {LangText(467), 70, 0, listkind::kRowNumber, 0, 1, LVCFMT_CENTER},
        {LangText(468), w - 110, 0, listkind::kText, 0, 1, LVCFMT_LEFT},
    };
    m_list.SetupColumns(&m_labelFont, columns, 0, -1);
    if (CHeaderCtrlEx* header = m_list.GetHeaderCtrl()) {
        header->SetDarkLook();
    }
    // The text column ends at the list's edge: no sideways scrolling for a few pixels.
    m_list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list.show();
    connect(m_list.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int row = SelectedRow();
        if (row >= 0) {
            m_edit.setText(QString::fromStdString(m_editor.Text(static_cast<size_t>(row))));
        }
    });
    m_tabOrder.Add(&m_list, false);

    m_edit.setParent(this);
    m_edit.setProperty("controlId", int(kEdit));
    m_edit.setMaxLength(kMaxTextBytes);
    m_edit.setFrame(false);
    m_edit.setGeometry(QRect(QPoint(23, b - 87), QPoint(w / 2 + 19, b - 71)));
    m_edit.setFont(m_labelFont.GetFont());
    m_edit.show();
    m_tabOrder.Add(&m_edit, true);

    // The move buttons are image only (their arrows are in the bitmaps); the others carry captions.
    const struct {
        int id, textId, bitmap;
    } buttons[] = {{kUpButton, -1, kMoveUpBitmap},
                   {kDownButton, -1, kMoveDownBitmap},
                   {kAddButton, 463, clientskin::kInputButton},
                   {kModifyButton, 464, clientskin::kInputButton},
                   {kDeleteButton, 465, clientskin::kInputButton},
                   {kOkButton, 0, clientskin::kDialogButton},
                   {kCancelButton, 1, clientskin::kDialogButton}};
    int index = 0;
    for (const auto& spec : buttons) {
        CTButton& button = m_buttons[index++];
        AddButton(button, spec.id);
        button.SetBitmap(spec.bitmap, 15);
        if (spec.textId >= 0) {
            button.SetCaptionWithFont(m_captionFont, LangText(spec.textId), 0x999999, 0xCCCCCC, 0xFFFFFF, 0x787878);
        }
        button.SizeToImage();
    }
    // Move buttons: the top row, the down button 20 pixels from the right edge, their images ending above the list.
    CTButton& down = m_buttons[1];
    CTButton& up = m_buttons[0];
    const int moveTop = std::min(36, m_list.y() - down.height());
    down.move(w - 20 - down.width(), moveTop);
    up.move(down.x() - 4 - up.width(), moveTop);
    int x = w / 2 + 32;
    for (int i = 2; i < 5; ++i) {
        m_buttons[i].move(x, b - 90);
        x += m_buttons[i].width() + 6;
    }
    m_buttons[5].move(w / 2 - 4 - m_buttons[5].width(), b - 10 - m_buttons[5].height());
    m_buttons[6].move(w / 2 + 4, b - 10 - m_buttons[6].height());

    // Another operator may have changed the list since: it is read afresh, beside the user-interface thread.
    RunWaiting([this] { return m_editor.Load(); },
               [this](bool) {
                   Fill(-1);
                   m_edit.setFocus(Qt::OtherFocusReason);
               });
    return true;
}

void CDlgActionItems::RunWaiting(std::function<bool()> work, std::function<void(bool)> done, int waitingText)
{
    SetBusy(true);
    if (waitingText != 0) {
        m_waiting = CWaiting::Show(CWaiting::kDefaultMinimumMs, this);
        CFontSpec font;
        font.Set(0, GetClientFontBaseSize(), 400, 0xCCCCCC, GetClientFontFace(), 1);
        m_waiting->SetMessage(LangText(waitingText), font);
    }
    // The answer reaches the dialog on this thread; one that comes when the dialog has gone is dropped.
    m_answers.Run<bool>(std::move(work),
                        [this, done = std::move(done)](bool answer) {
                            CWaiting::Close(std::move(m_waiting));
                            SetBusy(false);
                            done(answer);
                            if (m_cancelWhenDone && isVisible()) {
                                m_cancelWhenDone = false;
                                CDlgBaseForZem::OnCancel();
                            }
                        },
                        &m_worker);
}

void CDlgActionItems::SetBusy(bool busy)
{
    m_busy = busy;
    for (CTButton& button : m_buttons) {
        button.setEnabled(!busy);
    }
    m_list.setEnabled(!busy);
    m_edit.setEnabled(!busy);
    if (busy) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
    update();
}

void CDlgActionItems::Fill(int selectRow)
{
    m_list.Lock();
    m_list.BeginUpdate();
    m_list.RemoveAllItems();
    for (size_t i = 0; i < m_editor.Count(); ++i) {
        m_list.SetCellText(static_cast<int>(i), 0, std::to_string(i + 1), m_editor.Key(i));
        ShowItem(static_cast<int>(i));
    }
    m_list.SelectRow(selectRow);
    m_list.EndUpdate();
    m_list.Unlock();
}

void CDlgActionItems::ShowItem(int row)
{
    m_list.SetRowData(row, m_editor.Key(static_cast<size_t>(row)));
    m_list.SetCellText(row, 1, m_editor.Text(static_cast<size_t>(row)));
}

void CDlgActionItems::CloseGap(int row)
{
    m_list.Lock();
    m_list.BeginUpdate();
    const int count = static_cast<int>(m_editor.Count());
    for (int i = row; i < count; ++i) {
        ShowItem(i);
    }
    m_list.DeleteRow(count);
    m_list.EndUpdate();
    m_list.Unlock();
}

void CDlgActionItems::ShowMove(int row, int target)
{
    ShowItem(row);
    ShowItem(target);
    QItemSelectionModel* selection = m_list.selectionModel();
    for (int moved : {row, target}) {
        selection->select(m_list.model()->index(moved, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    m_list.SelectRow(target);
    selection->setCurrentIndex(m_list.model()->index(target, 0), QItemSelectionModel::NoUpdate);
}

int CDlgActionItems::SelectedRow() const
{
    return m_list.GetFirstSelectedItem();
}

void CDlgActionItems::Show(int textId)
{
    if (textId == 0) {
        return;
    }
    if (m_showMessage) {
        m_showMessage(LangText(textId));
    } else {
        ShowMessageBox(GetProductName(), LangText(textId), 0, this);
    }
}

void CDlgActionItems::OnCommand(int id)
{
    if (m_busy) {
        return;
    }
    const std::string text = m_edit.text().toStdString();
    const int row = SelectedRow();
    int message = 0;
    switch (id) {
    case kAddButton:
        message = m_editor.Add(text);
        if (message == 0) {
            const int added = m_list.GetItemCount();
            m_list.SetCellText(added, 0, std::to_string(added + 1), m_editor.Key(static_cast<size_t>(added)));
            ShowItem(added);
            m_edit.clear();
        }
        break;
    case kModifyButton:
        message = m_editor.Modify(row, text);
        if (message == 0) {
            ShowItem(row);
        }
        break;
    case kDeleteButton:
        message = m_editor.Delete(row);
        if (message == 0) {
            CloseGap(row);
        }
        break;
    case kUpButton:
    case kDownButton: {
        const int target = row + (id == kUpButton ? -1 : 1);
        message = m_editor.Move(row, target - row);
        if (message == 0 && target >= 0 && target < m_list.GetItemCount()) {
            ShowMove(row, target);
        }
        break;
    }
    case kOkButton: OnOK(); return;
    case kCancelButton: OnCancel(); return;
    default: break;
    }
    Show(message);
}

void CDlgActionItems::OnOK()
{
    if (m_busy) {
        return;
    }
    if (!m_editor.HasChanges()) {
        CDlgBaseForZem::OnOK();
        return;
    }
    // Saved or not, the dialog ends with OK (the owner reads the list again); a cancel asked for meanwhile
    // comes too late to drop the edits.
    RunWaiting([this] { return m_editor.Save(); },
               [this](bool saved) {
                   m_cancelWhenDone = false;
                   if (!saved) {
                       Show(CActionItemsEditor::kTextSaveFailed);
                   }
                   CDlgBaseForZem::OnOK();
               },
               kSavingText);
}

void CDlgActionItems::OnCancel()
{
    if (m_busy) {
        m_cancelWhenDone = true;
        return;
    }
    CDlgBaseForZem::OnCancel();
}

void CDlgActionItems::OnButton(int id, int /*code*/)
{
    // Every button here is a toggle, which reports each click once (on or off): a report is a click. They do not
    // stay down.
    for (CTButton& button : m_buttons) {
        button.SetCheck(false);
    }
    OnCommand(id);
}

void CDlgActionItems::DrawContent(QPainter& painter)
{
    // The text field's white frame, light grey while it is disabled.
    const QRect frame = m_edit.geometry().adjusted(-4, -4, 4, 4);
    painter.fillRect(frame, m_edit.isEnabled() ? QColor(Qt::white) : QColor(0xF0, 0xF0, 0xF0));
}

void CDlgActionItems::keyPressEvent(QKeyEvent* event)
{
    // Enter anywhere saves the list and Escape cancels: here the base's rule for the client's dialogs (both
    // keys stay with the focused control) does not hold.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        OnOK();
        return;
    case Qt::Key_Escape:
        event->accept();
        OnCancel();
        return;
    default:
        CDlgBaseForZem::keyPressEvent(event);
    }
}
