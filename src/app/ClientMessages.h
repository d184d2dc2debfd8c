#pragma once
// The numbered messages of the client's windows under the names the client's code uses. The hub's numbers
// are declared once, in core/WindowMessageHub.h; where the client knows a number by another name, the name
// here stands for the same number. Messages a window sends only to itself are declared here alone.

#include "core/WindowMessageHub.h"

#include <cstdint>

// Hub messages (sent or posted to every window registered for the number). Names that core already uses
// for the same number (UM_TABLE_CHANGED, UM_FR_DATABASE_UPDATED, UM_RESTART_APPLICATION,
// UM_QUERY_MONITOR_ACTIVE, UM_SETTINGS_CHANGED, UM_USER_RESUMED, UM_FUNCTION_SETTINGS_CHANGED,
// UM_MONITORING_GROUPS_CHANGED, UM_NEW_EVENT, UM_STARTUP_EVENT) come with the core header.
inline constexpr uint32_t UM_DIALOG_OPENED = UM_BEGIN_MODAL;                  // 1026: the monitors turn modal
inline constexpr uint32_t UM_DIALOG_CLOSED = UM_END_MODAL;                    // 1027: the monitors leave it
inline constexpr uint32_t UM_RELOAD_CONFIGURATION = UM_DATA_RELOAD_BEGIN;     // 1033: open dialogs cancel
inline constexpr uint32_t UM_CONFIGURATION_RELOADED = UM_DATA_RELOAD_END;     // 1034
inline constexpr uint32_t UM_EXIT_REQUEST = UM_EXIT_REQUESTED;                // 1036: to the controller
inline constexpr uint32_t UM_EVENT_BROADCAST = UM_EVENT_BROADCAST_STARTED;    // 1039
inline constexpr uint32_t UM_ANALYTICS_DISPLAY_SETTINGS_CHANGED = UM_ANALYTICS_DISPLAY_CHANGED;  // 1041
inline constexpr uint32_t UM_AUTO_LOGOFF = UM_USER_SUSPEND;                   // 1043: open dialogs cancel
inline constexpr uint32_t UM_GIS_SELECT_CAMERA = UM_MAP_SELECT_CAMERA;        // 1045
inline constexpr uint32_t UM_GIS_SELECT_ANALYTICS_DEVICE = UM_MAP_SELECT_DEVICE;  // 1046
inline constexpr uint32_t UM_TODAY_EVENTS_CHANGED = UM_EVENTS_REFRESH;        // 1048
inline constexpr uint32_t UM_EVENT_CHOSEN = UM_EVENT_DOUBLE_CLICKED;          // 1124
inline constexpr uint32_t UM_THUMBNAIL_STRIP_SHOWN = UM_EVENT_ALARM_STATE;    // 1126
inline constexpr uint32_t UM_SELECT_EVENTS_TO_CLOSE = UM_FINISH_SELECTED_EVENTS;  // 1127
inline constexpr uint32_t UM_CLOSE_SELECTED_EVENTS = UM_FINISH_ALL_EVENTS;    // 1128
inline constexpr uint32_t UM_VIEW_OBJECTS = UM_EVENT_OVERLAY_MODE;            // 1130
inline constexpr uint32_t UM_VIEW_ROI = UM_EVENT_VIEW_ROI;                    // 1131
inline constexpr uint32_t UM_EVENT_FILTER_CHANGED = UM_EVENT_GROUP_FILTER;    // 1132
inline constexpr uint32_t UM_QUERY_EVENT_MONITORING_GROUPS = UM_QUERY_EVENT_GROUPS;     // 1135
inline constexpr uint32_t UM_QUERY_EVENT_INTELLIGENT_EVENTS = UM_QUERY_EVENT_KINDS;     // 1136
inline constexpr uint32_t UM_EVENT_COMPLETED = UM_EVENT_ACTION_DONE;          // 1246
inline constexpr uint32_t UM_EVENT_ACTION_CHOSEN = UM_ACTION_HISTORY_SELECTED;  // 1249
inline constexpr uint32_t UM_LIVE_EVENT_CHOSEN = UM_LIVE_EVENT_SELECTED;      // 1250
inline constexpr uint32_t UM_REMOTE_EVENTS_COMPLETED = UM_EVENTS_COMPLETED_REMOTELY;  // 2039
inline constexpr uint32_t UM_SEND_EVENT_TO_INTEGRATED_PLATFORM = UM_SEND_TO_INTEGRATED_PLATFORM;  // 2040
inline constexpr uint32_t UM_EVENT_HANDLED = UM_FINISH_EVENT_BY_ACTION;       // 2042

// Messages a window posts or sends to itself (they never travel through the hub).
inline constexpr uint32_t UM_CLOSE_DIALOG = 1147;             // a client dialog cancels itself
inline constexpr uint32_t UM_PROCESS_QUEUED_EVENTS = 3225;    // event monitor client area
inline constexpr uint32_t UM_FINISH_EVENT = 3226;
inline constexpr uint32_t UM_FINISH_EVENT_BATCH = 3227;
inline constexpr uint32_t UM_CELL_DOUBLE_CLICK = 3228;        // wParam: the display channel of the cell
inline constexpr uint32_t UM_CELL_RIGHT_CLICK = 3229;
inline constexpr uint32_t UM_RELOGIN = 4365;                  // the monitor controller
inline constexpr uint32_t UM_LOGIN_SET_FOCUS = 9216;          // the login dialog puts the first focus
