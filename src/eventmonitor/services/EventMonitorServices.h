#pragma once
// Puts the event monitor's services (interop server, completed-event publisher, integrated-platform sender and
// incident interface, automatic broadcast) into the start-up's and shut-down's hooks.

void InstallEventMonitorServices();
