#pragma once
// The event monitor's skin images (resources/zem_eventmonitor.qrc): made available before the first window of
// the event monitor loads one.
void InitEventMonitorSkin();
