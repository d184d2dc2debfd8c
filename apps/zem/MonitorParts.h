#pragma once
// Gives the monitor controller the event monitor (and its tool bar's dialogs) before the controller is made.
void InstallMonitorParts();
