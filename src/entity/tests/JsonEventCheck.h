#pragma once
// The quick list reader against RapidJSON's reader (as the entity list reader runs it) over one text, event by
// event: shared by the tests and the fuzz target.

#include "entity/JsonListScan.h"

#include <cstdint>
#include <string>
#include <vector>

// The events a reader hands its handler, as text; refuses the event numbered refuseAt.
struct JsonEventLog {
    std::vector<std::string> events;
    size_t refuseAt = SIZE_MAX;

    bool Add(std::string event)
    {
        if (events.size() == refuseAt) {
            return false;
        }
        events.push_back(std::move(event));
        return true;
    }
    bool Null() { return Add("null"); }
    bool Bool(bool b) { return Add(b ? "true" : "false"); }
    bool Int(int) { return Add("int"); }
    bool Uint(unsigned) { return Add("uint"); }
    bool Int64(int64_t) { return Add("int64"); }
    bool Uint64(uint64_t) { return Add("uint64"); }
    bool Double(double) { return Add("double"); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return Add(Text("number", s, n, copy)); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return Add(Text("string", s, n, copy)); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return Add(Text("key", s, n, copy)); }
    bool StartObject() { return Add("{"); }
    bool EndObject(rapidjson::SizeType n) { return Add("} " + std::to_string(n)); }
    bool StartArray() { return Add("["); }
    bool EndArray(rapidjson::SizeType n) { return Add("] " + std::to_string(n)); }

    static std::string Text(const char* what, const char* s, rapidjson::SizeType n, bool copy)
    {
        return std::string(what) + (copy ? " copied " : " ") + std::string(s, n);
    }
};

struct JsonEventCheck {
    JsonListScan scan = JsonListScan::NotMine;
    std::string disagreement;  // empty when the readers agree
};

// The quick reader either reads the whole list with the events RapidJSON's reader gives, ending where it ends,
// or stops at the event RapidJSON's reader stops at, or leaves the text to it.
inline JsonEventCheck JsonCheckEvents(const char* text, size_t size, size_t refuseAt)
{
    JsonEventCheck check;
    JsonEventLog scanned;
    scanned.refuseAt = refuseAt;
    size_t used = 0;
    check.scan = JsonScanFlatList(text, size, scanned, used);
    if (check.scan == JsonListScan::NotMine) {
        return check;
    }
    std::string copy(text, size);
    JsonEventLog parsed;
    parsed.refuseAt = refuseAt;
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(copy.data());
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseCommentsFlag | rapidjson::kParseStopWhenDoneFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, parsed);
    if (check.scan == JsonListScan::Read && result.IsError()) {
        check.disagreement = "RapidJSON's reader fails at " + std::to_string(result.Offset());
    } else if (check.scan == JsonListScan::Read && used != stream.Tell()) {
        check.disagreement = "the list ends at " + std::to_string(used) + ", not " + std::to_string(stream.Tell());
    } else if (check.scan == JsonListScan::Refused && result.Code() != rapidjson::kParseErrorTermination) {
        check.disagreement = "RapidJSON's reader does not stop at the refused event";
    } else if (scanned.events != parsed.events) {
        check.disagreement = "other events";
        for (size_t i = 0; i < scanned.events.size() || i < parsed.events.size(); ++i) {
            if (i >= scanned.events.size() || i >= parsed.events.size() || scanned.events[i] != parsed.events[i]) {
                check.disagreement += " from event " + std::to_string(i);
                break;
            }
        }
    }
    return check;
}
