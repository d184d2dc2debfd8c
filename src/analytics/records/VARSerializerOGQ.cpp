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

using varjson::ToFloat;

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

namespace {

// Reads a message from the parser's events: the top-level members as they come, and each element of "boxes" into
// an object when it ends, without a document tree. As with a lookup by key, the first member of each key counts
// and a member of the wrong type is as missing. A box needs "class" (a known name) and the five numbers.
class OGQReader : public varjson::EventReader<OGQReader> {
public:
    __attribute__((always_inline)) bool OnKey(std::string_view key);
    __attribute__((always_inline)) bool OnScalar(const varjson::EventScalar& x);
    __attribute__((always_inline)) bool OnStart(bool object);
    __attribute__((always_inline)) bool OnEnd();

    enum TopSlot : int8_t { kCamera, kName, kStatus, kStartTime, kTime, kBoxCount, kBoxes, kImage };
    static constexpr std::string_view kTopKeys[] = {"cameraId", "eventName", "status", "startTime",
                                                    "time",     "boxCount",  "boxes",  "image"};

    // What the top level had, by slot, of the type the reader asks for.
    uint8_t m_read = 0;
    int32_t m_camera = 0;
    std::string_view m_name, m_status, m_image;
    double m_time = 0;
    std::vector<VARObject> m_objects;
    int32_t m_lastScored = 0;  // the class of the last object with a positive confidence

private:
    enum class Frame : uint8_t { Top, Boxes, Box, Skip };
    enum BoxSlot : int8_t { kClass, kConfidence, kXMin, kYMin, kXMax, kYMax };
    static constexpr std::string_view kBoxKeys[] = {"class", "confidence", "xmin", "ymin", "xmax", "ymax"};
    static constexpr int8_t kNone = -1;

    struct Level {
        Frame frame;
        uint16_t seen = 0;
        uint8_t next = 0;
    };

    void Push(Frame frame) { m_levels[m_depth - 1] = Level{frame}; }
    void EndBox();

    Level m_levels[varjson::Document::kMaxDepth];
    int m_depth = 0;
    int8_t m_slot = kNone;
    // The box being read: its class name and numbers, by slot.
    uint8_t m_boxRead = 0;
    std::string_view m_className;
    double m_numbers[6] = {};
};

inline bool OGQReader::OnKey(std::string_view key)
{
    Level& level = m_levels[m_depth - 1];
    if (level.frame == Frame::Top) {
        m_slot = static_cast<int8_t>(varjson::KeySlot(key, kTopKeys, level.seen, level.next));
    } else if (level.frame == Frame::Box) {
        m_slot = static_cast<int8_t>(varjson::KeySlot(key, kBoxKeys, level.seen, level.next));
    } else {
        m_slot = kNone;
    }
    return true;
}

inline bool OGQReader::OnScalar(const varjson::EventScalar& x)
{
    if (m_depth == 0 || m_slot == kNone) {
        return true;
    }
    const Frame frame = m_levels[m_depth - 1].frame;
    if (frame == Frame::Top) {
        bool read = false;
        switch (m_slot) {
        case kCamera:
        case kBoxCount:
            read = x.isInt;
            if (read && m_slot == kCamera) {
                m_camera = x.i;
            }
            break;
        case kName:
        case kStatus:
        case kImage:
            read = x.isString;
            if (read) {
                (m_slot == kName ? m_name : m_slot == kStatus ? m_status : m_image) = x.s;
            }
            break;
        case kStartTime:
        case kTime:
            read = x.isReal;
            if (read && m_slot == kTime) {
                m_time = x.d;
            }
            break;
        default:
            break;
        }
        if (read) {
            m_read |= static_cast<uint8_t>(1u << m_slot);
        }
    } else if (frame == Frame::Box) {
        if (m_slot == kClass ? x.isString : x.isReal) {
            if (m_slot == kClass) {
                m_className = x.s;
            } else {
                m_numbers[m_slot] = x.d;
            }
            m_boxRead |= static_cast<uint8_t>(1u << m_slot);
        }
    }
    return true;
}

inline bool OGQReader::OnStart(bool object)
{
    if (m_depth == varjson::Document::kMaxDepth) {
        return false;
    }
    ++m_depth;
    const int8_t slot = m_slot;
    m_slot = kNone;
    if (m_depth == 1) {
        Push(object ? Frame::Top : Frame::Skip);
        return true;
    }
    const Frame parent = m_levels[m_depth - 2].frame;
    if (parent == Frame::Top && !object && slot == kBoxes) {
        m_objects.reserve(8);
        Push(Frame::Boxes);
        return true;
    }
    if (parent == Frame::Boxes && object) {
        m_boxRead = 0;
        Push(Frame::Box);
        return true;
    }
    Push(Frame::Skip);
    return true;
}

inline bool OGQReader::OnEnd()
{
    if (m_levels[m_depth - 1].frame == Frame::Box) {
        EndBox();
    }
    --m_depth;
    return true;
}

void OGQReader::EndBox()
{
    if (m_boxRead != 0x3f) {
        return;
    }
    const int32_t classID = OGQClassToClassID(m_className);
    if (classID < 0) {
        return;
    }
    VARObject& object = m_objects.emplace_back();
    object.m_rcBox = RECT{OGQCoordinate(m_numbers[kXMin]), OGQCoordinate(m_numbers[kYMin]),
                          OGQCoordinate(m_numbers[kXMax]), OGQCoordinate(m_numbers[kYMax])};
    object.m_vecClasses.push_back(VARClassScore{classID, ToFloat(m_numbers[kConfidence])});
    if (m_numbers[kConfidence] > 0) {
        m_lastScored = classID;
    }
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
    OGQReader reader;
    if (!varjson::ParseEvents(copy.data(), reader)) {
        varserializer::LogParseFailure("CVARSerializerOGQ::Deserialize", text);
        return false;
    }
    // Required: the camera, the event's name and status, both times and the box count.
    constexpr uint8_t kRequired = 1u << OGQReader::kCamera | 1u << OGQReader::kName | 1u << OGQReader::kStatus |
                                  1u << OGQReader::kStartTime | 1u << OGQReader::kTime | 1u << OGQReader::kBoxCount;
    if ((reader.m_read & kRequired) != kRequired) {
        return false;
    }
    const bool started = EqualsNoCase(reader.m_status, "start");
    std::vector<VARObject>& objects = reader.m_objects;
    std::vector<VAREvent> events;
    if (started && !objects.empty()) {
        VAREvent& event = events.emplace_back();
        event.m_nClassID = reader.m_lastScored;
        event.m_vecRegions.push_back(0);
        event.m_vecRegionStages.push_back(0);
    }
    const OGQTime when = OGQConvertTime(reader.m_time);
    record.SetTime(OGQTimeText(when));
    record.SetType("a");
    record.SetWidth(kOGQFrameSize);
    record.SetHeight(kOGQFrameSize);
    record.SetObjects(std::move(objects), false);
    record.m_stTime = when.local;
    const bool withEvent = !events.empty();
    record.SetEvents(std::move(events));
    if (withEvent && (reader.m_read & (1u << OGQReader::kImage)) != 0) {
        record.SetImage(std::string(reader.m_image));
    }
    if (cameraID != nullptr) {
        *cameraID = reader.m_camera;
    }
    if (eventName != nullptr) {
        *eventName = std::string(reader.m_name);
    }
    return true;
}
