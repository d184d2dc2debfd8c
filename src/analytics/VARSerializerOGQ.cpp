#include "analytics/VARSerializerOGQ.h"

#include "analytics/VARJson.h"
#include "analytics/VARSerializer.h"
#include "core/TextUtil.h"

#include <chrono>
#include <cmath>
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

}  // namespace

bool CVARSerializerOGQ::Deserialize(const char* text, int32_t /*length*/, CVAR& record, int32_t* cameraID,
                                    std::string* eventName)
{
    if (text == nullptr) {
        return false;
    }
    varjson::Document document;
    if (!document.Parse(text)) {
        varserializer::LogParseFailure("CVARSerializerOGQ::Deserialize", text);
        return false;
    }
    using namespace varjson;
    const Value& root = document.Root();
    int32_t camera, boxCount;
    std::string_view name, status;
    double startTime, time;
    // Required, in this order. Times are read as any number: one written without a fraction is a time
    // all the same.
    if (!GetInt(root, "cameraId", camera) || !GetString(root, "eventName", name) ||
        !GetString(root, "status", status) || !GetNumber(root, "startTime", startTime) ||
        !GetNumber(root, "time", time) || !GetInt(root, "boxCount", boxCount)) {
        return false;
    }
    const bool started = EqualsNoCase(status, "start");
    std::vector<VARObject> objects;
    int32_t eventClass = 0;
    if (const Value* boxes = GetArray(root, "boxes")) {
        objects.reserve(boxes->Size());
        for (const Value& box : boxes->GetArray()) {
            std::string_view className;
            double confidence, xmin, ymin, xmax, ymax;
            if (!GetString(box, "class", className) || !GetNumber(box, "confidence", confidence) ||
                !GetNumber(box, "xmin", xmin) || !GetNumber(box, "ymin", ymin) || !GetNumber(box, "xmax", xmax) ||
                !GetNumber(box, "ymax", ymax)) {
                continue;
            }
            const int32_t classID = OGQClassToClassID(className);
            if (classID < 0) {
                continue;
            }
            VARObject& object = objects.emplace_back();
            object.m_rcBox = Rect{OGQCoordinate(xmin), OGQCoordinate(ymin), OGQCoordinate(xmax), OGQCoordinate(ymax)};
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
    record.SetTime(FormatText("%04d%02d%02d%02d%02d%02d%03d_%d", when.local.wYear, when.local.wMonth,
                              when.local.wDay, when.local.wHour, when.local.wMinute, when.local.wSecond,
                              when.milliseconds, when.remainder));
    record.SetType("a");
    record.SetWidth(kOGQFrameSize);
    record.SetHeight(kOGQFrameSize);
    record.SetObjects(std::move(objects), false);
    record.m_stTime = when.local;
    const bool withEvent = !events.empty();
    record.SetEvents(std::move(events));
    std::string_view image;
    if (withEvent && GetString(root, "image", image)) {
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
