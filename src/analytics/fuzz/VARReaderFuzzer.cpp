// Feeds outside bytes to the three analytics record readers as a server's stream would hand them over:
// either raw, or as a JSON message assembled from the dialects' own keys and typical values (with an
// image trailer whose size may lie), so that every reader path is reached without a seed corpus. Any
// crash or sanitizer report is a finding, and so is a record whose track index points at the wrong object.

#include "analytics/records/VAR.h"
#include "analytics/records/VARSerializer.h"
#include "analytics/records/VARSerializerOGQ.h"
#include "analytics/records/VARSerializerXunAI.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kVARFuzzKeys[] = {
    "T", "w", "h", "C", "S", "ST", "ET", "Gap", "DO", "N", "E", "P", "PG", "CWD", "WL", "AC", "b", "l", "t",
    "o", "c", "oR", "FI", "n", "fm", "LP", "tid", "cid", "reid", "e", "I", "FC", "BC", "s", "ccw", "d", "L",
    "ec", "W", "B", "rid", "evt", "clr", "cameraId", "eventName", "status", "startTime", "time", "boxCount",
    "boxes", "class", "confidence", "xmin", "ymin", "xmax", "ymax", "image", "i", "t_size"};
const char* const kVARFuzzScalars[] = {
    "0", "1", "-1", "3", "7", "23", "2147483647", "-2147483648", "4294967296", "0.5", "1e3", "-0.0", "1602128096.789",
    "\"a\"", "\"h\"", "\"c\"", "\"S\"", "\"O\"", "\"E\"", "\"start\"", "\"person\"", "\"flame\"", "\"red\"",
    "\"navy\"", "\"Intrusion\"", "\"20201008123456789\"", "\"\"", "true", "null", "\"\\u00e9\\\"\""};

// One JSON value: a scalar from the vocabulary, or an object or array of further values.
void VARFuzzValue(FuzzedDataProvider& in, int depth, std::string& out)
{
    const int kind = depth < 6 ? in.ConsumeIntegralInRange(0, 3) : 0;
    if (kind == 1) {
        out += '{';
        const int members = in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < members && in.remaining_bytes() > 0; ++i) {
            out += (i ? ",\"" : "\"") + std::string(in.PickValueInArray(kVARFuzzKeys)) + "\":";
            VARFuzzValue(in, depth + 1, out);
        }
        out += '}';
    } else if (kind == 2) {
        out += '[';
        const int items = in.ConsumeIntegralInRange(0, 5);
        for (int i = 0; i < items && in.remaining_bytes() > 0; ++i) {
            out += i ? "," : "";
            VARFuzzValue(in, depth + 1, out);
        }
        out += ']';
    } else if (kind == 3) {
        out += '"' + in.ConsumeRandomLengthString(16) + '"';
    } else {
        out += in.PickValueInArray(kVARFuzzScalars);
    }
}

std::string VARFuzzText(FuzzedDataProvider& in)
{
    if (in.ConsumeBool()) {
        return in.ConsumeRemainingBytesAsString();
    }
    std::string text = "{";
    const int members = in.ConsumeIntegralInRange(1, 12);
    for (int i = 0; i < members && in.remaining_bytes() > 0; ++i) {
        text += (i ? ",\"" : "\"") + std::string(in.PickValueInArray(kVARFuzzKeys)) + "\":";
        VARFuzzValue(in, 1, text);
    }
    if (in.ConsumeBool()) {
        // An image member and its size, which may or may not be the image's length.
        const std::string image = in.ConsumeRandomLengthString(32);
        const int size = in.ConsumeBool() ? static_cast<int>(image.size()) : in.ConsumeIntegralInRange(-5, 100);
        text += ",\"i\":\"" + image + "\",\"t_size\":" + std::to_string(size);
    }
    text += '}';
    text.append(in.ConsumeIntegralInRange(0, 24), ' ');
    return text;
}

// Lookups on the filled record must hold: the index points at an object of the asked track.
void VARFuzzTouch(const CVAR& record)
{
    const CVAR copy(record);
    CVAR assigned;
    assigned = copy;
    std::vector<VARObject> objects;
    assigned.GetObjects(objects);
    for (const VARObject& object : objects) {
        if (object.m_nTrackID != 0) {
            const std::optional<VARObject> found = assigned.FindObjectByTrackID(object.m_nTrackID);
            if (!found || found->m_nTrackID != object.m_nTrackID) {
                std::abort();
            }
        }
        assigned.FindObjectAt(object.m_rcBox);
        object.GetFaceFeature();
        object.GetPlate();
    }
    assigned.GetTime();
    assigned.GetTimeSuffix();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int reader = in.ConsumeIntegralInRange(0, 3);
    const bool withRule = in.ConsumeBool();
    SetSmallObjectClassRule(SmallObjectClassRule{withRule, 1001, 50});
    const std::string text = VARFuzzText(in);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    const auto length = static_cast<int32_t>(text.size());
    CVAR record;
    switch (reader) {
    case 0:
        CVARSerializer::Deserialize(buffer.data(), length, record);
        break;
    case 1: {
        std::vector<std::string> names;
        CVARSerializerXunAI::Deserialize(buffer.data(), length, record, names);
        std::vector<VAREvent> events;
        record.GetEvents(events);
        if (names.size() > events.size()) {
            std::abort();
        }
        break;
    }
    case 2: {
        int32_t camera = 0;
        std::string eventName;
        CVARSerializerOGQ::Deserialize(buffer.data(), length, record, &camera, &eventName);
        break;
    }
    default: {
        VARAllCountMap counts;
        CVARSerializer::DeserializeAllCount(buffer.data(), counts);
        int32_t type = 0, channel = 0;
        CVARSerializer::GetChannel(buffer.data(), type, channel);
        CVARSerializerXunAI::GetMessageType(buffer.data());
        break;
    }
    }
    VARFuzzTouch(record);
    return 0;
}
