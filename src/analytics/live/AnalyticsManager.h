#pragma once
// One analytics device (one camera channel of one analytics server) on the live path: the channel's bounded
// queue of received metadata texts and the channel's region, line and class-group rules. Parser jobs take a
// text, make the record, let the owner's filter decide, match the rules (sending each event to the windows
// registered for UM_NEW_EVENT) and hand the record to the owner's received callback.
//
// The rule maps are written by Open and Close only, while no job of the channel runs; jobs read them
// without a lock.

#include "analytics/records/VAR.h"
#include "analytics/records/VAREventMessage.h"
#include "core/Queue.h"
#include "core/SystemTime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CTBLQelDevice;

class CAnalyticsManager : public CQueue {
public:
    static constexpr uint32_t kQueueLimit = 100;
    static constexpr int kPushTries = 10;
    static constexpr uint32_t kTakeWaitMs = 1000;
    static constexpr int kServerKindOwn = 1;
    static constexpr int kServerKindXunAI = 3;
    static constexpr int32_t kXunAIIntrusion = 100009;
    static constexpr int32_t kXunAILoitering = 100004;

    CAnalyticsManager();
    ~CAnalyticsManager() override;

    // Reads the device's rules and binds it when some rule exists (false otherwise, the manager still
    // queues and parses but neither posts nor delivers). False without callbacks or device.
    bool Open(int32_t dbIndex, int32_t qelDeviceID, std::shared_ptr<CTBLQelDevice> device, int faceFlag, int kind,
              const AnalyticsCallbacks& callbacks);
    // What Open takes from the device and its rules, as text: two devices with the same text open the same
    // manager (the rules' schedules and priorities are read from the store at each record, not kept).
    static std::string DescribeDevice(const CTBLQelDevice& device);
    // Takes ownership of a malloc'ed, zero-terminated text; frees it when the queue stays full.
    bool Push(char* text);
    // Takes one text (waiting up to 1 s) and processes it; true when a record was made.
    bool ProcessOne();
    std::unique_ptr<CVAR> MakeVAR(const char* text, size_t length) const;
    // The "_" suffix of a live time text; -1 (logged) without one.
    static int32_t ExtractDupNo(const std::string& timeText);
    // Drops the queued texts, wakes a waiting taker and clears the callbacks.
    void Reset();
    bool Close();

    // The rules of one record: keeps the items a rule accepts and sends the winning event.
    void MatchEventRules(CVAR& record);
    bool IsEventItemMatched(const VAREvent& item, const SystemTime& time) const;
    void PostEvent(const CVAR& record, int32_t classID, int32_t eventID, int32_t regionValue, int32_t roiKey,
                   int32_t lineKey);

    // The local time used for receive and create times; tests fix it.
    void SetClock(std::function<SystemTime()> clock) { m_clock = std::move(clock); }
    // Texts dropped because the queue was full.
    uint64_t GetDropCount() const { return m_drops.load(std::memory_order_relaxed); }
    bool IsBound() const { return !m_boundDevices.empty(); }
    int32_t GetQelDeviceID() const { return m_qelDeviceID; }
    const std::map<int32_t, std::vector<int32_t>>& GetROIClassLists() const { return m_roiClasses; }
    const std::map<int32_t, int32_t>& GetROIKeys() const { return m_roiKeys; }
    const std::map<int32_t, std::vector<int32_t>>& GetLineClassLists() const { return m_lineClasses; }
    const std::map<int32_t, int32_t>& GetLineKeys() const { return m_lineKeys; }

private:
    void DeliverRecord(const CVAR& record);
    std::shared_ptr<CVAR> CopyForDevice(const CVAR& record, const CTBLQelDevice& device) const;
    SystemTime Now() const { return m_clock ? m_clock() : GetLocalSystemTime(); }
    void SetupQueue();

    AnalyticsCallbacks m_callbacks;
    int32_t m_dbIndex = -1;
    int32_t m_qelDeviceID = -1;
    int32_t m_cameraID = -1;
    std::string m_cameraName;
    std::shared_ptr<CTBLQelDevice> m_device;
    int m_faceFlag = 0;
    int m_kind = kServerKindOwn;
    std::vector<std::shared_ptr<CTBLQelDevice>> m_boundDevices;
    std::map<int32_t, std::vector<int32_t>> m_roiClasses;  // key 0: the class group
    std::map<int32_t, int32_t> m_roiKeys;
    std::map<int32_t, std::vector<int32_t>> m_lineClasses;
    std::map<int32_t, int32_t> m_lineKeys;
    std::function<SystemTime()> m_clock;
    std::atomic<uint64_t> m_drops{0};
};
