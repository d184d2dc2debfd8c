#pragma once
// Reader of the own analytics server's metadata messages: one JSON object per message, read into an
// analytics record; all-count messages (line-crossing totals per channel) into a count map. Every
// operation is static and keeps no state, so any thread may call it on its own text and record.
//
// A message that carries an image ends with `,"X":"<image>","t_size":<length>}`; the image is cut off by
// a search of the last bytes before the parse, so it is never parsed.

#include "analytics/records/VAR.h"

#include <rapidjson/fwd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

// Line-crossing counters per channel, line and class.
using VARAllCountMap = std::map<int32_t, VARLineCountMap>;

class CVARSerializer {
public:
    // Message types.
    static constexpr int32_t kTypeUnknown = 0;
    static constexpr int32_t kTypeAnalytics = 1;  // "T":"a"
    static constexpr int32_t kTypeKeepAlive = 2;  // "T":"h"
    static constexpr int32_t kTypeAllCount = 3;   // "T":"c"

    // Cuts the image trailer off into the record's image, parses the rest and fills the record from the
    // keys it knows. `text` is writable and zero-terminated, `length` its byte count without the
    // terminator; it is changed in place. False (logged) only when the JSON does not parse.
    static bool Deserialize(char* text, int32_t length, CVAR& record);
    // Reads the "AC" array of an all-count message: each channel's entry is emptied, then filled; other
    // channels stay. False (logged) when the text does not parse, has no "AC", or an element lacks its
    // channel or line list (the map then partly filled).
    static bool DeserializeAllCount(const char* text, VARAllCountMap& counts);
    // The type by a search for "T":"<value>", without parsing.
    static int32_t GetMessageType(const char* text);
    // The type, and for an analytics record the channel: the integer after the top-level "C" key, found
    // without parsing. False for another type or when there is no such integer.
    static bool GetChannel(const char* text, int32_t& type, int32_t& channel);
    // The image trailer cut of Deserialize alone; true when an image was cut off.
    static bool SplitImage(char* text, int32_t length, CVAR& record);

    // A member of the JSON object under the key, of the type: array, 32-bit integer, number written with
    // a fraction or exponent, string. False also when `object` is not an object.
    static bool CheckArray(const rapidjson::Value& object, const char* key);
    static bool CheckInt(const rapidjson::Value& object, const char* key);
    static bool CheckDouble(const rapidjson::Value& object, const char* key);
    static bool CheckString(const rapidjson::Value& object, const char* key);
};

namespace varjson {
class Document;
}

// What the own reader and the XunAI reader share.
namespace varserializer {

// The trailer cut: true when an image was found and stored into the record.
bool SplitImage(char* text, int32_t length, CVAR& record);
// The message type by a search for "T":"<value>"; "c" counts only when `withAllCount`.
int32_t GetMessageType(const char* text, bool withAllCount);
// The parse-failure line, quoting the start of the message text.
void LogParseFailure(const char* function, const char* text);

// Failure lines quote at most this much of a message: enough to see what was wrong, without flooding the
// log at thousands of messages a second.
constexpr size_t kLoggedTextLimit = 1024;

// The leading part of a message that a failure line quotes, copied before an in-place parse changes it.
class LoggedText {
public:
    explicit LoggedText(const char* text)
    {
        const size_t n = strnlen(text, kLoggedTextLimit);
        std::memcpy(m_text, text, n);
        m_text[n] = 0;
    }
    const char* Text() const { return m_text; }

private:
    char m_text[kLoggedTextLimit + 1];
};

// The trailer cut into the record, then `parse(text)`, an in-place parse of the rest; false, with the failure
// line from `function`, when it does not parse.
template <class Parse>
bool ParseMessageWith(char* text, int32_t length, CVAR& record, const char* function, Parse&& parse)
{
    SplitImage(text, length, record);
    const LoggedText logged(text);
    if (!parse(text)) {
        LogParseFailure(function, logged.Text());
        return false;
    }
    return true;
}

// The same with the parse into a document.
bool ParseMessage(char* text, int32_t length, CVAR& record, varjson::Document& document, const char* function);

}  // namespace varserializer
