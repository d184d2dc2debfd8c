#pragma once
// Reader of the XunAI inference server's metadata messages (analytics-server kind 3). The messages look
// like the own server's ("T", "w", "h", "C", "S", "DO", and the image trailer) but carry the server's own
// class codes and colour names, and objects in regions under "N", which become one event per class and
// track. Static, no state: any thread may call it on its own text and record.

#include "analytics/records/VAR.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CVARSerializerXunAI {
public:
    // Cuts the image trailer, parses the rest and fills the record. Appends to `names` one event name per
    // event it sets, in the order of the record's events ("" when an event has none). `text` is writable
    // and zero-terminated, `length` its byte count without the terminator. False (logged) only when the
    // JSON does not parse.
    static bool Deserialize(char* text, int32_t length, CVAR& record, std::vector<std::string>& names);
    // 1 for "T":"a", 2 for "T":"h", otherwise 0; found without parsing.
    static int32_t GetMessageType(const char* text);
    // The image trailer cut alone; true when an image was cut off.
    static bool SplitImage(char* text, int32_t length, CVAR& record);
};

// The server's class code as a class ID: 10 person (2002), 50 and 51 vehicle (2003), 70 bike (2004);
// any other code -1.
int32_t XunAIClassToClassID(int32_t code);
// A colour name (any case) as a colour code: black 1, gray 2, white 3, red 4, orange 5, yellow 6, green 7,
// blue 8, navy 9, purple 10, pink 101, brown 102, beige 103; any other name 0.
int32_t XunAIColorCode(std::string_view name);
