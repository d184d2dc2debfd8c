#pragma once
// The two messages that carry live analytics records to the windows: a record with its event key, and a
// record that is an event (sent with UM_NEW_EVENT through the window-message hub).

#include "core/SystemTime.h"

#include <cstdint>
#include <memory>

class CVAR;

// The key of a live event. Empty: database index -1, analytics-device key -1, both times zero, number -1.
struct _EVENT_KEY {
    int32_t m_nDBIndex = -1;       // store number of the data store holding the analytics device's row
    int32_t m_nQelDeviceID = -1;   // "TBL_QelDevice" key
    SystemTime m_stDetected{};     // from the record's time text
    SystemTime m_stCreated{};      // local time the event message was made
    int32_t m_nNumber = -1;        // duplicate number of the record's time text

    _EVENT_KEY() = default;
    _EVENT_KEY(int32_t dbIndex, int32_t qelDeviceID, const SystemTime& detected, int32_t number)
        : m_nDBIndex(dbIndex), m_nQelDeviceID(qelDeviceID), m_stDetected(detected), m_nNumber(number)
    {
    }
};

// A live record as handed to the received callback: an empty key and a shared record.
struct VARMessage {
    _EVENT_KEY m_key;
    std::shared_ptr<CVAR> m_pVAR;

    VARMessage() = default;
    VARMessage(const _EVENT_KEY& key, std::shared_ptr<CVAR> record) : m_key(key), m_pVAR(std::move(record)) {}
};

// A live event: the record, then what won the rules.
struct VAREventMessage : VARMessage {
    int32_t m_nEventID = 0;      // rule key ("TBL_QelIntelligentEvent") or the item's own id (100004, 100009)
    int32_t m_nRegionValue = 0;  // value paired with the winning region; 0 when no region won
    int32_t m_nClassID = 0;
    int32_t m_nROIKey = 0;        // "TBL_QelROI" key of the winning region; 0 when none
    int32_t m_nLineCrossKey = 0;  // "TBL_QelLineCross" key of the winning line; 0 when none

    VAREventMessage() = default;
    VAREventMessage(const VARMessage& message, int32_t eventID, int32_t regionValue, int32_t classID,
                    int32_t roiKey, int32_t lineCrossKey)
        : VARMessage(message),
          m_nEventID(eventID),
          m_nRegionValue(regionValue),
          m_nClassID(classID),
          m_nROIKey(roiKey),
          m_nLineCrossKey(lineCrossKey)
    {
    }
};

// What the owner of the live path hands every channel: its context, the callback that receives each record
// and the one that may veto a record (0 skips rules and delivery).
using VARReceivedCallback = void (*)(const VARMessage& message, void* context);
using VARFilterCallback = int (*)(CVAR& record, void* context);
struct AnalyticsCallbacks {
    void* context = nullptr;
    VARReceivedCallback receivedCallback = nullptr;
    VARFilterCallback filterCallback = nullptr;
};
