#include "workareas/dialogs/ActionItemsHook.h"

#include "panels/AlarmInfoPanel.h"
#include "workareas/dialogs/DlgActionItems.h"

void InstallActionItemsDialog(CAlarmInfoPanel& panel)
{
    // OK also after a failed save, so that the panel reloads what the database holds.
    panel.m_editActionItems = [] {
        CDlgActionItems dialog;
        return dialog.exec() == QDialog::Accepted;
    };
}
