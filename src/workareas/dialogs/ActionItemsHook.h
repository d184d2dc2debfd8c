#pragma once
// Joins an alarm information panel's command for editing the action items to the action-items dialog.

class CAlarmInfoPanel;

void InstallActionItemsDialog(CAlarmInfoPanel& panel);
