#pragma once
// The posting side of the window-message hub: engine code sends or posts numbered messages (message,
// wParam, lParam) to every window registered for the number without knowing the windows or the GUI
// toolkit. The user interface installs the real hub at start-up; until then (and in engine tests) a hub
// that delivers nowhere answers, so a send returns 0 and a post is dropped.
//
// A send blocks its caller until every receiver has run: a pointer to a record on the sender's stack is
// valid throughout, and receivers copy what they keep. A post returns at once: it carries values, or a
// payload the receivers share (an owned copy), never a pointer into the sender's memory.

#include <any>
#include <cstdint>
#include <memory>

class IWindowMessageHub {
public:
    virtual ~IWindowMessageHub() = default;

    // Delivers the message to every window registered for the number, in registration order, and returns
    // the last window's result (0 when none is registered).
    virtual intptr_t SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Queues the message for every window registered for the number. The payload, when given, travels
    // with each delivery (receivers read it, for example as a std::shared_ptr<const Record>).
    virtual void PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam, std::any payload = {}) = 0;
};

// The installed hub, or the hub that delivers nowhere. Safe from any thread; the returned reference keeps
// the hub alive while the caller uses it.
std::shared_ptr<IWindowMessageHub> GetWindowMessageHub();
// Installs the process's hub (none: back to the hub that delivers nowhere).
void InstallWindowMessageHub(std::shared_ptr<IWindowMessageHub> hub);

// The numbered messages that travel through the hub. Other windows use some of these numbers for private
// messages of their own; those never go through the hub.
enum WindowMessage : uint32_t {
    // application, settings and monitors
    UM_BEGIN_MODAL = 1026,
    UM_END_MODAL = 1027,
    UM_TABLE_CHANGED = 1028,
    UM_FR_DATABASE_UPDATED = 1029,
    UM_RESTART_APPLICATION = 1030,
    UM_DATA_RELOAD_BEGIN = 1033,
    UM_DATA_RELOAD_END = 1034,
    UM_EVENT_SETTINGS_CHANGED = 1035,
    UM_EXIT_REQUESTED = 1036,
    UM_OSD_SETTINGS_CHANGED = 1037,
    UM_SCREEN_OPTION_CHANGED = 1038,
    UM_EVENT_BROADCAST_STARTED = 1039,
    UM_QUERY_MONITOR_ACTIVE = 1040,
    UM_ANALYTICS_DISPLAY_CHANGED = 1041,
    UM_SETTINGS_CHANGED = 1042,
    UM_USER_SUSPEND = 1043,
    UM_USER_RESUMED = 1044,
    UM_MAP_SELECT_CAMERA = 1045,
    UM_MAP_SELECT_DEVICE = 1046,
    UM_FUNCTION_SETTINGS_CHANGED = 1047,
    UM_EVENTS_REFRESH = 1048,
    // event monitor
    UM_EVENT_DOUBLE_CLICKED = 1124,
    UM_EVENT_ALARM_STATE = 1126,
    UM_FINISH_SELECTED_EVENTS = 1127,
    UM_FINISH_ALL_EVENTS = 1128,
    UM_EVENT_OVERLAY_MODE = 1130,
    UM_EVENT_VIEW_ROI = 1131,
    UM_EVENT_GROUP_FILTER = 1132,
    UM_MONITORING_GROUPS_CHANGED = 1134,
    UM_QUERY_EVENT_GROUPS = 1135,
    UM_QUERY_EVENT_KINDS = 1136,
    // playback panel and corrective measures
    UM_PLAYBACK_SPEED = 1238,
    UM_TIMEBAR_DRAG_MOVE = 1239,
    UM_TIMEBAR_DRAG_BEGIN = 1240,
    UM_TIMEBAR_DRAG_END = 1241,
    UM_EVENT_ACTION_DONE = 1246,
    UM_ACTION_HISTORY_SELECTED = 1249,
    UM_LIVE_EVENT_SELECTED = 1250,
    // events
    UM_NEW_EVENT = 2029,
    UM_STARTUP_EVENT = 2030,
    UM_EVENT_FINISHED = 2034,
    UM_LIVE_OVERLAY_MODE = 2035,
    UM_LIVE_VIEW_ROI = 2036,
    UM_PLAYBACK_OVERLAY_MODE = 2037,
    UM_PLAYBACK_VIEW_ROI = 2038,
    UM_EVENTS_COMPLETED_REMOTELY = 2039,
    UM_SEND_TO_INTEGRATED_PLATFORM = 2040,
    UM_QUERY_CURRENT_EVENT_KEY = 2041,
    UM_FINISH_EVENT_BY_ACTION = 2042,
};
