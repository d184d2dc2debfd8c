#pragma once

// Adds the intelligent-search area to the Detail Monitor's work areas (keeping the factory of the others) and
// gives the start-up the global shortcut keys with their list. Called after InstallMonitorParts.
void InstallSearchParts();
