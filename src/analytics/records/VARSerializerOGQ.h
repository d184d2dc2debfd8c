#pragma once
// Reader of the OGQ event server's messages (analytics-server kind 2): one event per message, with the
// camera, the event's name and status, its time in seconds since 1970 (UTC), boxes as fractions of the
// frame, and an image. Static, no state: any thread may call it on its own text and record.

#include "analytics/records/VAR.h"

#include <cstdint>
#include <string>
#include <string_view>

class CVARSerializerOGQ {
public:
    // Reads the zero-terminated text (`length` is not used) into the record and returns the camera ID and
    // the event name through the pointers that are given. False, the record untouched, when a required
    // key ("cameraId", "eventName", "status", "startTime", "time", "boxCount") is missing or of another
    // type; false (logged) when the JSON does not parse.
    static bool Deserialize(const char* text, int32_t length, CVAR& record, int32_t* cameraID,
                            std::string* eventName);
};

// "person" 44, "flame" 42, "smoke" 43, "water" 2001 (any case); -1 for any other name.
int32_t OGQClassToClassID(std::string_view name);
