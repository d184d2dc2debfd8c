#include "analytics/records/VARSerializerOGQ.h"

#include "analytics/records/VARJson.h"
#include "analytics/records/VARSerializer.h"
#include "core/TextUtil.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using varjson::Value;

int32_t OGQClassToClassID(std::string_view name)
{
    if (EqualsNoCase(name, "person")) {
        return 44;
    }
    if (EqualsNoCase(name, "flame")) {
        return 42;
    }
    if (EqualsNoCase(name, "smoke")) {
        return 43;
    }
    if (EqualsNoCase(name, "water")) {
        return 2001;
    }
    return -1;
}

namespace {

// The boxes' coordinate range: fractions of the frame times this.
constexpr int32_t kOGQFrameSize = 10000;

// A box fraction in frame units, truncated toward zero and held to the 32-bit range.
int32_t OGQCoordinate(double fraction)
{
    const double v = fraction * kOGQFrameSize;
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

struct OGQTime {
    SystemTime local;  // all zero when the seconds cannot be converted
    int32_t milliseconds = 0;
    int32_t remainder = 0;  // the microseconds beyond the milliseconds
};

// Seconds since 1970 (UTC) with a fraction, as local time. The fraction is taken to the nearest
// microsecond, the precision a double keeps at today's times, so that .789 gives 789 ms whatever its
// binary form.
OGQTime OGQConvertTime(double time)
{
    OGQTime out;
    // Up to the end of the year 9999.
    if (!(time >= 0 && time < 253402300800.0)) {
        return out;
    }
    double seconds = std::floor(time);
    int64_t micros = std::llround((time - seconds) * 1e6);
    if (micros >= 1000000) {
        seconds += 1;
        micros -= 1000000;
    }
    out.local = ToLocalSystemTime(std::chrono::system_clock::time_point(
        std::chrono::seconds(static_cast<int64_t>(seconds))));
    out.milliseconds = static_cast<int32_t>(micros / 1000);
    out.remainder = static_cast<int32_t>(micros % 1000);
    out.local.wMilliseconds = static_cast<uint16_t>(out.milliseconds);
    return out;
}

// "%04d%02d%02d%02d%02d%02d%03d_%d" of the time, written digit by digit: this runs for every message.
std::string OGQTimeText(const OGQTime& when)
{
    char text[32];
    char* p = text;
    const auto digits = [&p](unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        p += width;
    };
    const SystemTime& t = when.local;
    digits(t.wYear, 4);
    digits(t.wMonth, 2);
    digits(t.wDay, 2);
    digits(t.wHour, 2);
    digits(t.wMinute, 2);
    digits(t.wSecond, 2);
    digits(static_cast<unsigned>(when.milliseconds), 3);
    *p++ = '_';
    const int width = when.remainder >= 100 ? 3 : when.remainder >= 10 ? 2 : 1;
    digits(static_cast<unsigned>(when.remainder), width);
    return std::string(text, p);
}

}  // namespace

bool CVARSerializerOGQ::Deserialize(const char* text, int32_t /*length*/, CVAR& record, int32_t* cameraID,
                                    std::string* eventName)
{
    if (text == nullptr) {
        return false;
    }
    // The text is the caller's: it is parsed in place in a copy of this thread's, which keeps the largest
    // message's size so that the copy costs no allocation once the stream has run a while.
    thread_local std::vector<char> copy;
    const size_t size = std::strlen(text) + 1;
    if (copy.size() < size) {
        copy.resize(size);
    }
    std::memcpy(copy.data(), text, size);
    varjson::Document document;
    if (!document.ParseInsitu(copy.data())) {
        varserializer::LogParseFailure("CVARSerializerOGQ::Deserialize", text);
        return false;
    }
    using namespace varjson;
    static constexpr std::string_view kKeys[] = {"cameraId", "eventName", "status", "startTime",
                                                 "time",     "boxCount",  "boxes",  "image"};
    const Value* found[std::size(kKeys)];
    FindMembers(document.Root(), kKeys, found);
    int32_t camera, boxCount;
    std::string_view name, status;
    double startTime, time;
    // Required, in this order. Times are read as any number: one written without a fraction is a time
    // all the same.
    if (!AsInt(found[0], camera) || !AsString(found[1], name) || !AsString(found[2], status) ||
        !AsNumber(found[3], startTime) || !AsNumber(found[4], time) || !AsInt(found[5], boxCount)) {
        return false;
    }
    const bool started = EqualsNoCase(status, "start");
    std::vector<VARObject> objects;
    int32_t eventClass = 0;
    if (const Value* boxes = AsArray(found[6])) {
        static constexpr std::string_view kBoxKeys[] = {"class", "confidence", "xmin", "ymin", "xmax", "ymax"};
        objects.reserve(boxes->Size());
        for (const Value& box : boxes->GetArray()) {
            const Value* members[std::size(kBoxKeys)];
            FindMembers(box, kBoxKeys, members);
            std::string_view className;
            double confidence, xmin, ymin, xmax, ymax;
            if (!AsString(members[0], className) || !AsNumber(members[1], confidence) || !AsNumber(members[2], xmin) ||
                !AsNumber(members[3], ymin) || !AsNumber(members[4], xmax) || !AsNumber(members[5], ymax)) {
                continue;
            }
            const int32_t classID = OGQClassToClassID(className);
            if (classID < 0) {
                continue;
            }
            VARObject& object = objects.emplace_back();
            object.m_rcBox = RECT{OGQCoordinate(xmin), OGQCoordinate(ymin), OGQCoordinate(xmax), OGQCoordinate(ymax)};
            object.m_vecClasses.push_back(VARClassScore{classID, ToFloat(confidence)});
            if (started && confidence > 0) {
                eventClass = classID;
            }
        }
    }
    std::vector<VAREvent> events;
    if (started && !objects.empty()) {
        VAREvent& event = events.emplace_back();
        event.m_nClassID = eventClass;
        event.m_vecRegions.push_back(0);
        event.m_vecRegionStages.push_back(0);
    }
    const OGQTime when = OGQConvertTime(time);
    record.SetTime(OGQTimeText(when));
    record.SetType("a");
    record.SetWidth(kOGQFrameSize);
    record.SetHeight(kOGQFrameSize);
    record.SetObjects(std::move(objects), false);
    record.m_stTime = when.local;
    const bool withEvent = !events.empty();
    record.SetEvents(std::move(events));
    std::string_view image;
    if (withEvent && AsString(found[7], image)) {
        record.SetImage(std::string(image));
    }
    if (cameraID != nullptr) {
        *cameraID = camera;
    }
    if (eventName != nullptr) {
        *eventName = std::string(name);
    }
    return true;
}
