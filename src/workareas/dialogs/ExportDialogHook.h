#pragma once
// Joins the playback panel's export command to the export dialog. Called once by whoever builds the work
// areas with the playback panel.

void InstallExportDialogHook();
