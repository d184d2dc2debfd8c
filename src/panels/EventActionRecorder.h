#pragma once
// The operator's judgement of one event, written into the analytics database: one row of the day's
// event-action history and the event's metadata row marked processed (or, on days whose history rows the
// analytics server makes itself, that row updated). Then the event is handed to the integrated platform when
// the system setting asks for it, finished in the event monitor when the operator ticked that, and today's
// counts are recounted.
//
// The database work runs beside the user-interface thread so that the window never waits on the database; the outcome
// comes back to the thread that pressed save (the user-interface thread), which shows the messages and sends
// the hub messages. One save runs at a time.
//
// An event is completed only when its action was stored: a failed lookup or write tells the operator and keeps
// the event, so no other client or platform is told that an event was handled when nothing was recorded.

#include "analytics/records/VAREventMessage.h"
#include "data/DataAdapter.h"
#include "tables/analytics/TBLQelEventActionHistory.h"
#include "ui/windows/UiThreadRunner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the alarm information panel shows when save is pressed.
struct EventActionInput {
    _EVENT_KEY key;
    int32_t eventID = 0;           // rule id; 0 for an event without rule
    int32_t classValue = 0;        // class id, or the level index of crowd and level rules; negative: not written
    int32_t resultChoice = 0;      // 0, 1 or 2 (the three result radios)
    bool secondResultOption = true;
    bool eventStatus = false;      // the event-status row is shown
    bool rightEvent = false;       // its first radio
    int32_t autoBroadcastCount = 0;
    bool autoBroadcastResult = false;
    bool manualBroadcasted = false;
    bool manualBroadcastResult = false;
    std::string description;       // the chosen action item or the typed action
    bool finishInEventMonitor = false;
};

// The IsRightEvent a save of the input stores over a record that held `previous`.
int32_t StoredRightEvent(const EventActionInput& input, int32_t previous);

class CEventActionRecorder {
public:
    // Last status of a save: what failed.
    static constexpr int32_t kStatusNone = 0;
    static constexpr int32_t kStatusNotConnected = 1;   // no analytics database, or no record to write
    static constexpr int32_t kStatusQueryFailed = 2;    // the metadata query failed or the database is not open
    static constexpr int32_t kStatusNoMetaRow = 3;      // no metadata row for the event
    static constexpr int32_t kStatusWriteFailed = 5;    // a write statement failed
    static constexpr int32_t kStatusInvalidKey = 6;     // invalid event key, or no record could be made

    static constexpr int kTextInvalidEvent = 405;
    static constexpr int kTextNotConnected = 140;
    static constexpr int kTextSaveFailed = 165;         // "%d": the last status

    static constexpr const char* kTopicCompleted = "MESSAGE_EVENT_ACTION_COMPLETED";

    // What one press did in the database.
    struct WriteResult {
        bool connected = false;     // an analytics database answered
        bool found = false;         // the action record was found or made
        bool written = false;
        int32_t status = kStatusNone;
        std::string metaQuery;      // the metadata query (layout 0)
        CTBLQelEventActionHistory record;
    };

    // Everything the recorder reaches outside itself; the defaults are the program's.
    struct Services {
        // The connected analytics database, or none (any thread).
        std::function<std::shared_ptr<IDataAdapter>()> adapter;
        // Non-zero when the analytics server makes the day's history rows itself (any thread).
        std::function<int32_t(const SystemTime& day)> dayLayout;
        std::function<int32_t()> userNumber;
        std::function<bool()> sendToPlatform;  // "TransEventToIntegratedPlatform"
        // A message box with a numbered text, already formatted.
        std::function<void(int textNumber, const std::string& text)> showMessage;
        std::function<void(const std::string& text)> logError;  // the client's daily log
        // "MESSAGE_EVENT_ACTION_COMPLETED", with what was saved: the window may show another event by now.
        std::function<void(const EventActionInput& saved)> completed;
        std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)> sendToAll;
        // The camera name, camera key and analytics server of an analytics device, for the failure line.
        std::function<void(int32_t qelDeviceID, std::string& cameraName, int32_t& cameraKey, int32_t& qelID)> device;
    };
    static Services DefaultServices();

    explicit CEventActionRecorder(Services services = DefaultServices());
    // A save still running is not waited for: it ends on its own thread and its outcome is dropped.
    ~CEventActionRecorder();
    CEventActionRecorder(const CEventActionRecorder&) = delete;
    CEventActionRecorder& operator=(const CEventActionRecorder&) = delete;

    // The save press. False when nothing started: an invalid key (text 405, the attempt count unchanged) or a
    // save still running.
    bool Save(const EventActionInput& input);
    bool IsBusy() const { return m_running; }
    int GetAttemptCount() const { return m_attempts; }
    // Called on the pressing thread after each save's outcome was handled (tests and the panel's save button).
    void SetFinishedCallback(std::function<void(const WriteResult&)> callback) { m_finished = std::move(callback); }

    // The database work of one press on the calling thread: find or make the action record, fill it from the
    // input, write it. `now` is the DateTimeAdded text; empty (the save press), the local time of the write.
    static WriteResult Write(IDataAdapter* adapter, int32_t layout, const EventActionInput& input, int32_t userNumber,
                             const std::string& now);
    // The event's identity in the day tables.
    static std::string DetectedText(const _EVENT_KEY& key);
    static int32_t SyncPoint(const _EVENT_KEY& key);
    // "%04d%02d%02d%02d%02d%02d%03d_%d" of the detection time and the duplicate number.
    static std::string SyncText(const _EVENT_KEY& key);

private:
    void OnWritten(const EventActionInput& input, WriteResult result);

    Services m_services;
    int m_attempts = 0;
    bool m_running = false;
    // The database work; its outcome comes back on the pressing thread, dropped once the recorder is gone.
    COffUiWork m_answers;
    std::function<void(const WriteResult&)> m_finished;
};
