#pragma once
// The editor of the action-item list: a numbered list, a text field, add, modify, delete, move up and down.
// Nothing reaches the database until OK, which saves every edit in one transaction (Enter anywhere is OK);
// a failed save is rolled back and reported, and the dialog still ends with OK so that its owner reloads the
// list the database holds. Cancel (Escape, Alt+F4, the close button) drops every edit.
//
// It stands on the client's dialog base, which ends it as cancelled when the operator is logged off
// automatically: the list is edited under the right of the operator who opened it, never the next one's.
//
// Reading the list at the start and saving it at OK run on a worker: meanwhile the dialog shows that it waits
// (its controls off, the wait cursor) and takes no command; a cancel asked for meanwhile (the close button,
// the program's own close of its dialogs) ends it once the work is done.

#include "app/DlgBaseForZem.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/Waiting.h"
#include "ui/windows/UiThreadRunner.h"
#include "workareas/dialogs/ActionItemsEditor.h"

#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <string>

class CDlgActionItems : public CDlgBaseForZem {
    Q_OBJECT
public:
    enum ControlId {
        kOkButton = 2000,
        kCancelButton = 2001,
        kLabel = 2002,
        kList = 2003,
        kEdit = 2004,
        kAddButton = 2005,
        kModifyButton = 2006,
        kDeleteButton = 2007,
        kUpButton = 2008,
        kDownButton = 2009,
    };
    static constexpr int kMoveUpBitmap = 310;
    static constexpr int kMoveDownBitmap = 311;
    static constexpr int kWidth = 692;
    static constexpr int kHeight = 410;
    static constexpr int kMaxTextBytes = 128;
    static constexpr int kSavingText = 182;  // on the waiting popup while the list is saved

    // The program's configuration store unless given.
    explicit CDlgActionItems(IDataStore* store = nullptr);
    ~CDlgActionItems() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Each command on the first selected row, as its button does.
    void OnCommand(int id);

    // The numbered rows, each carrying its item's ListItemID as its value; several may be selected.
    CListCtrlEx& List() { return m_list; }
    QLineEdit& Edit() { return m_edit; }
    CActionItemsEditor& Editor() { return m_editor; }
    // Whether the list is being read or saved.
    bool IsBusy() const { return m_busy; }
    // Shows a message (the program's message box unless replaced).
    std::function<void(const std::string&)> m_showMessage;

protected:
    // The title bar's commands stay with the base dialog.
    using CDlgBaseForZem::OnCommand;
    void DrawContent(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnButton(int id, int code);
    // The rows again from the edits, under the list's own lock; the row given is selected (-1: none).
    void Fill(int selectRow);
    // Row `row` shows the item of the edits' row (its key as the row's value, its text).
    void ShowItem(int row);
    // After a delete: the rows below it move up one place, and the last row goes.
    void CloseGap(int row);
    // After a move: the two rows show their items again, the moved item's row selected and focused.
    void ShowMove(int row, int target);
    int SelectedRow() const;
    void Show(int textId);
    // Runs the database work on the worker, the dialog waiting (with the waiting popup showing the text, when
    // one is given); `done` gets its answer here.
    void RunWaiting(std::function<bool()> work, std::function<void(bool)> done, int waitingText = 0);
    void SetBusy(bool busy);

    CActionItemsEditor m_editor;
    CFontSpec m_captionFont;
    QLabel m_label;
    CListCtrlEx m_list;
    QLineEdit m_edit;
    CTButton m_buttons[7];
    bool m_busy = false;
    bool m_cancelWhenDone = false;
    // The database work, in order; the dialog's end waits for what runs (it uses the editor).
    CSimpleThreadPool m_worker;
    COffUiWork m_answers;
    std::unique_ptr<CWaiting> m_waiting;  // up while the list is saved
};
