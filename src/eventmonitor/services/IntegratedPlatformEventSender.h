#pragma once
// The connection to an outside integrated platform: the event sender, a worker that sends each event an
// operator handled, with the action taken, as JSON to the platform; and the incident interface, which sends a
// risk-situation report or an announcement request for a device to the platform's incident API and keeps the
// platform's last answer text.
//
// The JSON body is written with a JSON writer, so quotes and backslashes in the operator's texts arrive as
// they were typed. Events are sent once; a platform of another kind than "tesmal" receives nothing.

#include "core/Lock.h"
#include "core/Thread.h"
#include "tables/analytics/TBLQelEventActionHistory.h"
#include "tables/devices/TBLCamera.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CVAR;

// The values of one platform event, ready to be written.
struct TesmalEventValues {
    struct Object {
        int32_t classID = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t w = 0;
        int32_t h = 0;
    };
    int32_t cameraNo = 0;
    int32_t eventID = 0;
    std::string occurTime;  // digits only
    std::string sendTime;   // digits only
    bool isRightEvent = false;
    bool alarmResult = false;
    int32_t autoBroadcastCount = 0;
    bool autoBroadcastDone = false;
    bool manualBroadcasted = false;
    bool manualBroadcastDone = false;
    std::string userID;
    std::string description;
    std::string image;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    // Closed polygons (the first point again at the end), in image coordinates.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> areas;
    std::vector<Object> objects;
};

class CIntegratedPlatformEventSender : public CThread {
public:
    using PendingEvent = std::pair<std::shared_ptr<const CVAR>, CTBLQelEventActionHistory>;
    static constexpr int kTimeoutS = 3;

    CIntegratedPlatformEventSender() = default;
    ~CIntegratedPlatformEventSender() override;

    // Copies the platform row and starts the worker (nothing when it runs).
    bool Start(const CTBLCamera& platform);
    void AddEvent(const std::shared_ptr<const CVAR>& record, const CTBLQelEventActionHistory& action);
    bool SendEventByTesmalIP(const CTBLCamera& platform, const PendingEvent& event);
    // Posts the event's JSON to the platform with its Basic login; true when it answers "result_cd" 0.
    static bool PostTesmalEvent(const CTBLCamera& platform, const TesmalEventValues& values);

    // The JSON body of an event.
    static std::string BuildTesmalEventJson(const TesmalEventValues& values);
    // A region point in an image of the given size: scaled when the region's base size differs, halves up.
    static std::pair<int32_t, int32_t> ScalePoint(int32_t x, int32_t y, int32_t baseWidth, int32_t baseHeight,
                                                  int32_t imageWidth, int32_t imageHeight);

    // The incident interface. Before SetDefaults every request fails with "Not initialized".
    static void SetDefaults(const std::string& address, int32_t port, const std::string& certificate);
    static void ResetDefaults();
    static bool SendRiskSituation(int32_t deviceID);
    static bool SendAnnouncement(int32_t deviceID, int32_t clip);
    static std::string GetLastResult();
    // Reads an incident reply (head and body) into the last result text; true for "RESULT_CD" 1.
    static bool ReadIncidentReply(const std::string& reply);

    static CIntegratedPlatformEventSender& GetInstance();

protected:
    bool DoJob() override;

private:
    static bool PostIncident(const std::string& path);
    bool ComposeValues(const PendingEvent& event, TesmalEventValues& values);

    CLock m_lock;  // the queue and the platform row
    std::vector<PendingEvent> m_queue;
    CTBLCamera m_platform;
};
