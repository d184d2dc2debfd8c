#include "analytics/records/VARSerializer.h"

#include "analytics/records/VARJson.h"
#include "core/Log.h"
#include "entity/ColumnValue.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using varjson::Value;

namespace varserializer {

bool SplitImage(char* text, int32_t length, CVAR& record)
{
    static constexpr char kMarker[] = "\"t_size\":";
    constexpr int64_t kMarkerSize = sizeof kMarker - 1;
    if (text == nullptr || length <= kMarkerSize) {
        return false;
    }
    // The marker starts within the last 28 bytes: its size number and the brace follow it.
    int64_t p = -1;
    for (int64_t at = length - kMarkerSize, last = std::max<int64_t>(0, length - 28); at >= last; --at) {
        if (std::memcmp(text + at, kMarker, kMarkerSize) == 0) {
            p = at;
            break;
        }
    }
    if (p < 0) {
        return false;
    }
    const int64_t n = CColumnValue::ParseInt64(std::string_view(text + p + kMarkerSize, length - p - kMarkerSize));
    // The image member `,"X":"` begins n + 8 bytes before the marker.
    if (n <= 0 || p - n - 8 < 0) {
        return false;
    }
    text[p - n - 8] = '}';
    text[p - n - 7] = 0;
    text[p - 2] = 0;
    record.SetImage(std::string(text + p - n - 2, static_cast<size_t>(n)));
    return true;
}

int32_t GetMessageType(const char* text, bool withAllCount)
{
    static constexpr char kMarker[] = "\"T\":\"";
    if (text == nullptr) {
        return CVARSerializer::kTypeUnknown;
    }
    const char* start = std::strstr(text, kMarker);
    if (start == nullptr) {
        return CVARSerializer::kTypeUnknown;
    }
    start += sizeof kMarker - 1;
    const char* end = std::strchr(start, '"');
    if (end == nullptr || end - start != 1) {
        return CVARSerializer::kTypeUnknown;
    }
    switch (*start) {
    case 'a':
        return CVARSerializer::kTypeAnalytics;
    case 'h':
        return CVARSerializer::kTypeKeepAlive;
    case 'c':
        return withAllCount ? CVARSerializer::kTypeAllCount : CVARSerializer::kTypeUnknown;
    default:
        return CVARSerializer::kTypeUnknown;
    }
}

void LogParseFailure(const char* function, const char* text)
{
    WriteLog(LogSite{__FILE__, function, __LINE__, nullptr}, " parse failed!!\n%.*s\n",
             static_cast<int>(kLoggedTextLimit), text);
}

bool ParseMessage(char* text, int32_t length, CVAR& record, varjson::Document& document, const char* function)
{
    return ParseMessageWith(text, length, record, function, [&document](char* rest) {
        return document.ParseInsitu(rest);
    });
}

}  // namespace varserializer

namespace {

void VARReadIntList(const Value* list, VARIntList& out)
{
    if (list == nullptr) {
        return;
    }
    for (const Value& v : list->GetArray()) {
        if (v.IsInt()) {
            out.push_back(v.GetInt());
        }
    }
}

// A line event: it joins the first event of its class (taking the track when that has none), else it
// becomes a new event.
void VARAddLineEvent(std::vector<VAREvent>& events, int32_t classID, int32_t trackID, int32_t line)
{
    for (VAREvent& event : events) {
        if (event.m_nClassID == classID) {
            event.m_vecLines.push_back(line);
            if (event.m_nTrackID == -1) {
                event.m_nTrackID = trackID;
            }
            return;
        }
    }
    VAREvent event;
    event.m_nClassID = classID;
    event.m_vecLines.push_back(line);
    event.m_nTrackID = trackID;
    events.push_back(std::move(event));
}

// The "C" list of a counting line: class "o" gets forward "FC" and backward "BC".
VARClassLineCounts VARReadLineCounts(const Value& list)
{
    static constexpr std::string_view kKeys[] = {"o", "FC", "BC"};
    VARClassLineCounts counts;
    for (const Value& item : list.GetArray()) {
        const Value* found[3];
        varjson::FindMembers(item, kKeys, found);
        int32_t classID, forward, backward;
        if (varjson::AsInt(found[0], classID) && varjson::AsInt(found[1], forward) &&
            varjson::AsInt(found[2], backward)) {
            counts[classID] = VARLineCount{forward, backward};
        }
    }
    return counts;
}

int32_t VARLineState(std::string_view s)
{
    return s == "S" ? 1 : s == "O" ? 2 : s == "E" ? 3 : 0;
}

// The "T" list of a line or group: the line state of each track's object, and for a line ("ccw") its
// direction; a group's entries carry "ec" instead. Entries without an object of their track are skipped.
void VARReadTrackStates(const Value& list, CVAR& record, bool line)
{
    static constexpr std::string_view kKeys[] = {"t", "s", "ccw", "ec"};
    for (const Value& entry : list.GetArray()) {
        const Value* found[4];
        varjson::FindMembers(entry, kKeys, found);
        int32_t trackID, value;
        std::string_view state;
        if (!varjson::AsInt(found[0], trackID) || !varjson::AsString(found[1], state) ||
            !varjson::AsInt(found[line ? 2 : 3], value)) {
            continue;
        }
        if (VARObject* object = record.MutableObjectByTrackID(trackID)) {
            object->m_nLineState = VARLineState(state);
            if (line) {
                object->m_nLineDirection = value;
            }
        }
    }
}

// The "E" list of a line or group: line events of the line. A line's entries also need "d".
void VARReadLineEvents(const Value& list, CVAR& record, int32_t line, bool needDirection)
{
    static constexpr std::string_view kKeys[] = {"o", "t", "d"};
    for (const Value& entry : list.GetArray()) {
        const Value* found[3];
        varjson::FindMembers(entry, kKeys, found);
        int32_t classID, trackID;
        std::string_view direction;
        if (varjson::AsInt(found[0], classID) && varjson::AsInt(found[1], trackID) &&
            (!needDirection || varjson::AsString(found[2], direction))) {
            VARAddLineEvent(record.Events(), classID, trackID, line);
        }
    }
}

// One element of "P": a counting line.
void VARReadLine(const Value& item, CVAR& record)
{
    static constexpr std::string_view kKeys[] = {"I", "C", "T", "E"};
    const Value* found[4];
    varjson::FindMembers(item, kKeys, found);
    int32_t line;
    if (!varjson::AsInt(found[0], line)) {
        return;
    }
    if (const Value* counts = varjson::AsArray(found[1])) {
        record.SetLineCounts(line, VARReadLineCounts(*counts));
    }
    if (const Value* tracks = varjson::AsArray(found[2])) {
        VARReadTrackStates(*tracks, record, true);
    }
    if (const Value* events = varjson::AsArray(found[3])) {
        VARReadLineEvents(*events, record, line, true);
    }
}

// One element of "PG": a line group, whose events name its first line.
void VARReadLineGroup(const Value& item, CVAR& record)
{
    static constexpr std::string_view kKeys[] = {"I", "L", "T", "E"};
    const Value* found[4];
    varjson::FindMembers(item, kKeys, found);
    int32_t group;
    const Value* lines = varjson::AsFilledArray(found[1]);
    if (!varjson::AsInt(found[0], group) || lines == nullptr || !(*lines)[0].IsInt()) {
        return;
    }
    if (const Value* tracks = varjson::AsArray(found[2])) {
        VARReadTrackStates(*tracks, record, false);
    }
    if (const Value* events = varjson::AsArray(found[3])) {
        VARReadLineEvents(*events, record, (*lines)[0].GetInt(), false);
    }
}

// The event of a crowd or water-level region in alarm.
void VARAddRegionEvent(CVAR& record, int32_t region, int32_t stage)
{
    VAREvent event;
    event.m_nClassID = -1;
    event.m_vecRegions.push_back(region);
    event.m_vecRegionStages.push_back(stage);
    record.Events().push_back(std::move(event));
}

void VARReadCrowd(const Value& item, CVAR& record)
{
    using namespace varjson;
    static constexpr std::string_view kKeys[] = {"I", "S", "C", "E", "W", "B"};
    const Value* found[6];
    FindMembers(item, kKeys, found);
    VARCrowdDensity crowd;
    double density;
    const Value* boxes = AsArray(found[5]);
    if (!AsInt(found[0], crowd.m_nRegion) || !AsInt(found[1], crowd.m_nStage) || !AsInt(found[2], crowd.m_nCount) ||
        !AsInt(found[3], crowd.m_nEvent) || !AsNumber(found[4], density) || boxes == nullptr) {
        return;
    }
    crowd.m_fDensity = ToFloat(density);
    for (const Value& box : boxes->GetArray()) {
        if (box.IsObject()) {
            RECT rect;
            ReadBox(box, rect);
            crowd.m_vecBoxes.push_back(rect);
        }
    }
    if (crowd.m_nEvent != 0) {
        VARAddRegionEvent(record, crowd.m_nRegion, crowd.m_nStage);
    }
    record.Crowds().push_back(std::move(crowd));
}

void VARReadWaterLevel(const Value& item, CVAR& record)
{
    using namespace varjson;
    static constexpr std::string_view kKeys[] = {"I", "S", "E", "W"};
    const Value* found[4];
    FindMembers(item, kKeys, found);
    VARWaterLevel level;
    double value;
    if (!AsInt(found[0], level.m_nRegion) || !AsInt(found[1], level.m_nStage) || !AsInt(found[2], level.m_nEvent) ||
        !AsNumber(found[3], value)) {
        return;
    }
    level.m_fLevel = ToFloat(value);
    if (level.m_nEvent != 0) {
        VARAddRegionEvent(record, level.m_nRegion, level.m_nStage);
    }
    record.WaterLevels().push_back(level);
}

// Calls `read` for every object element of a list with at least one element.
template <class Read>
void VARForEachObject(const Value* list, Read read)
{
    if ((list = varjson::AsFilledArray(list)) != nullptr) {
        for (const Value& item : list->GetArray()) {
            if (item.IsObject()) {
                read(item);
            }
        }
    }
}

// The keys of an "N" or "E" element: class, track and regions.
void VARReadClassTrackRegions(const Value& item, int32_t& classID, int32_t& trackID, VARIntList& regions)
{
    static constexpr std::string_view kKeys[] = {"o", "t", "e"};
    const Value* found[3];
    varjson::FindMembers(item, kKeys, found);
    varjson::AsInt(found[0], classID);
    varjson::AsInt(found[1], trackID);
    VARReadIntList(varjson::AsArray(found[2]), regions);
}

// Reads the elements of "DO" (the objects) from the parser's events straight into objects, without a document
// tree: the first member of each key counts, wrong types are ignored, and what needs more than one member (scores
// paired in order with classes, a box's sides, the face and plate details, the colour list's "[0] alone") is
// settled when its element ends. An object with a face ("FI") and a plate ("LP") keeps the plate. Colours are
// the integers 0-10; [0] alone means none. Keys of an element: b o c oR FI LP tid cid reid; of a face: n c fm; of a
// plate: n.
class VAROwnObjectsReader : public varjson::EventReader<VAROwnObjectsReader> {
public:
    __attribute__((always_inline)) bool OnKey(std::string_view key);
    __attribute__((always_inline)) bool OnScalar(const varjson::EventScalar& x);
    __attribute__((always_inline)) bool OnStart(bool object);
    __attribute__((always_inline)) bool OnEnd();

    std::vector<VARObject>& Objects() { return m_objects; }

private:
    enum class Frame : uint8_t { Object, Box, Classes, Scores, Regions, Face, Plate, Colors, Skip };
    enum Slot : int8_t { kBox, kClasses, kScores, kRegions, kFace, kPlate, kTrack, kColors, kReID };
    static constexpr int8_t kNone = -1;
    static constexpr std::string_view kKeys[] = {"b", "o", "c", "oR", "FI", "LP", "tid", "cid", "reid"};
    static constexpr std::string_view kFaceKeys[] = {"n", "c", "fm"};
    static constexpr std::string_view kPlateKeys[] = {"n"};

    struct Level {
        Frame frame;
        uint16_t seen = 0;  // keys met, by slot; elements met (colour list)
        uint8_t next = 0;   // the slot after the last key met
    };

    void Push(Frame frame) { m_levels[m_depth - 1] = Level{frame}; }
    void EndElement();

    // Levels inside the list; the parse's own depth limit bounds them.
    Level m_levels[varjson::Document::kMaxDepth];
    int m_depth = 0;
    int8_t m_slot = kNone;
    std::vector<VARObject> m_objects;

    // The element being read, and what it settles at its end.
    VARObject* m_object = nullptr;
    varjson::EventScores m_scores;
    varjson::EventBox m_box;
    bool m_face = false, m_plate = false;  // "FI" and "LP" are objects
    uint8_t m_detailRead = 0;              // face number, score, feature; plate text
    int32_t m_faceNumber = 0;
    double m_faceScore = 0;
    std::string_view m_faceFeature, m_plateText;
    bool m_colorZero = false;  // the colour list's first element is the integer 0
};

inline bool VAROwnObjectsReader::OnKey(std::string_view key)
{
    if (m_depth == 0) {
        return true;
    }
    Level& level = m_levels[m_depth - 1];
    switch (level.frame) {
    case Frame::Object:
        m_slot = static_cast<int8_t>(varjson::KeySlot(key, kKeys, level.seen, level.next));
        break;
    case Frame::Box:
        m_slot = static_cast<int8_t>(varjson::KeySlot(key, varjson::kBoxKeys, level.seen, level.next));
        break;
    case Frame::Face:
        m_slot = static_cast<int8_t>(varjson::KeySlot(key, kFaceKeys, level.seen, level.next));
        break;
    case Frame::Plate:
        m_slot = static_cast<int8_t>(varjson::KeySlot(key, kPlateKeys, level.seen, level.next));
        break;
    default:
        m_slot = kNone;
        break;
    }
    return true;
}

inline bool VAROwnObjectsReader::OnScalar(const varjson::EventScalar& x)
{
    if (m_depth == 0) {
        return true;
    }
    Level& level = m_levels[m_depth - 1];
    switch (level.frame) {
    case Frame::Object:
        if (x.isInt && m_slot == kTrack) {
            m_object->m_nTrackID = x.i;
        } else if (x.isInt && m_slot == kReID) {
            m_object->m_nReID = x.i;
        }
        break;
    case Frame::Box:
        if (m_slot != kNone && x.isInt) {
            m_box.Take(m_slot, x.i);
        }
        break;
    case Frame::Classes:
        if (x.isInt) {
            m_object->m_vecClasses.push_back(VARClassScore{x.i, 0});
        }
        break;
    case Frame::Scores:
        if (x.isNumber) {
            m_scores.Take(x.d, level.seen != 0, m_object->m_vecClasses);
        }
        break;
    case Frame::Regions:
        if (x.isInt) {
            m_object->m_vecRegions.push_back(x.i);
        }
        break;
    case Frame::Face:
        if (m_slot == 0 && x.isInt) {
            m_faceNumber = x.i;
            m_detailRead |= 1u;
        } else if (m_slot == 1 && x.isNumber) {
            m_faceScore = x.d;
            m_detailRead |= 2u;
        } else if (m_slot == 2 && x.isString) {
            m_faceFeature = x.s;
            m_detailRead |= 4u;
        }
        break;
    case Frame::Plate:
        if (m_slot == 0 && x.isString) {
            m_plateText = x.s;
            m_detailRead |= 8u;
        }
        break;
    case Frame::Colors:
        if (level.seen == 0) {
            m_colorZero = x.isInt && x.i == 0;
        }
        level.seen = level.seen < 2 ? level.seen + 1 : 2;
        if (x.isInt && x.i >= 0 && x.i <= 10) {
            m_object->m_vecColors.push_back(x.i);
        }
        break;
    default:
        break;
    }
    return true;
}

inline bool VAROwnObjectsReader::OnStart(bool object)
{
    ++m_depth;
    if (m_depth == 1) {
        // An element of the list: only an object is one.
        if (object) {
            if (m_objects.capacity() == 0) {
                m_objects.reserve(16);
            }
            m_object = &m_objects.emplace_back();
            m_scores.Clear();
            m_box = {};
            m_face = m_plate = false;
            m_detailRead = 0;
            Push(Frame::Object);
        } else {
            Push(Frame::Skip);
        }
        return true;
    }
    Level& parent = m_levels[m_depth - 2];
    const int8_t slot = m_slot;
    m_slot = kNone;
    if (parent.frame == Frame::Colors) {
        parent.seen = parent.seen < 2 ? parent.seen + 1 : 2;
    } else if (parent.frame == Frame::Object) {
        if (object && slot == kBox) {
            Push(Frame::Box);
            return true;
        }
        if (!object && slot == kClasses) {
            Push(Frame::Classes);
            return true;
        }
        if (!object && slot == kScores) {
            Push(Frame::Scores);
            // Whether the classes were read before the scores.
            m_levels[m_depth - 1].seen = (parent.seen & (1u << kClasses)) != 0 ? 1 : 0;
            return true;
        }
        if (!object && slot == kRegions) {
            Push(Frame::Regions);
            return true;
        }
        if (object && (slot == kFace || slot == kPlate)) {
            (slot == kFace ? m_face : m_plate) = true;
            Push(slot == kFace ? Frame::Face : Frame::Plate);
            return true;
        }
        if (!object && slot == kColors) {
            m_colorZero = false;
            Push(Frame::Colors);
            return true;
        }
    }
    Push(Frame::Skip);
    return true;
}

inline bool VAROwnObjectsReader::OnEnd()
{
    const Level& level = m_levels[m_depth - 1];
    if (level.frame == Frame::Object) {
        EndElement();
    } else if (level.frame == Frame::Box) {
        m_box.ApplyTo(m_object->m_rcBox);
    } else if (level.frame == Frame::Colors && level.seen == 1 && m_colorZero) {
        // [0] alone means no colour.
        m_object->m_vecColors.clear();
    }
    --m_depth;
    return true;
}

void VAROwnObjectsReader::EndElement()
{
    VARObject& object = *m_object;
    m_scores.ApplyTo(object.m_vecClasses);
    if (m_face) {
        object.SetDetailKind(VARObject::kFaceDetail);
        if (m_detailRead & 1u) {
            object.SetFaceNumber(m_faceNumber);
        }
        if (m_detailRead & 2u) {
            object.SetFaceScore(varjson::ToFloat(m_faceScore));
        }
        if (m_detailRead & 4u) {
            object.SetFaceFeature(m_faceFeature);
        }
    }
    // After the face: an object with both keeps the plate.
    if (m_plate) {
        object.SetDetailKind(VARObject::kPlateDetail);
        if (m_detailRead & 8u) {
            object.SetPlate(m_plateText);
        }
    }
}

// The parse with the "DO" elements read as they come; every step inlined into this one call.
__attribute__((flatten)) bool VAROwnParse(char* text, varjson::Document& document, VAROwnObjectsReader& objects)
{
    return document.ParseInsitu(text, "DO", objects);
}

}  // namespace

bool CVARSerializer::Deserialize(char* text, int32_t length, CVAR& record)
{
    if (text == nullptr) {
        return false;
    }
    varjson::Document document;
    VAROwnObjectsReader objectsReader;
    if (!varserializer::ParseMessageWith(text, length, record, "CVARSerializer::Deserialize", [&](char* rest) {
            return VAROwnParse(rest, document, objectsReader);
        })) {
        return false;
    }
    using namespace varjson;
    static constexpr std::string_view kKeys[] = {"T",  "w", "h", "C", "S",  "ST",  "ET", "Gap",
                                                 "DO", "N", "E", "P", "PG", "CWD", "WL"};
    const Value* found[std::size(kKeys)];
    FindMembers(document.Root(), kKeys, found);
    ReadRecordHeader(found, record);
    std::string_view s;
    int32_t n;
    if (AsString(found[5], s)) {
        record.SetStartTime(std::string(s));
    }
    if (AsString(found[6], s)) {
        record.SetEndTime(std::string(s));
    }
    if (AsInt(found[7], n)) {
        record.SetGap(n);
    }
    // Objects before "P" and "PG", which look them up by track; "N" before the keys that add events.
    // "DO" was read as it was parsed; the document holds it as an empty list.
    if (AsArray(found[8]) != nullptr) {
        const SmallObjectClassRule rule = GetSmallObjectClassRule();
        std::vector<VARObject>& objects = objectsReader.Objects();
        for (VARObject& object : objects) {
            RemapSmallObjectClass(&record, object, rule);
        }
        record.SetObjects(std::move(objects), true);
    }
    if (const Value* list = AsArray(found[9])) {
        std::vector<VAREvent> events;
        events.reserve(list->Size());
        for (const Value& item : list->GetArray()) {
            if (item.IsObject()) {
                VAREvent& event = events.emplace_back();
                VARReadClassTrackRegions(item, event.m_nClassID, event.m_nTrackID, event.m_vecRegions);
                event.m_vecRegionStages.assign(event.m_vecRegions.size(), 0);
            }
        }
        record.SetEvents(std::move(events));
    }
    if (const Value* list = AsArray(found[10])) {
        std::vector<VARTrackRegions> tracks;
        tracks.reserve(list->Size());
        for (const Value& item : list->GetArray()) {
            if (item.IsObject()) {
                VARTrackRegions& track = tracks.emplace_back();
                VARReadClassTrackRegions(item, track.m_nClassID, track.m_nTrackID, track.m_vecRegions);
            }
        }
        record.SetTrackRegions(std::move(tracks));
    }
    VARForEachObject(found[11], [&](const Value& item) { VARReadLine(item, record); });
    VARForEachObject(found[12], [&](const Value& item) { VARReadLineGroup(item, record); });
    VARForEachObject(found[13], [&](const Value& item) { VARReadCrowd(item, record); });
    VARForEachObject(found[14], [&](const Value& item) { VARReadWaterLevel(item, record); });
    return true;
}

bool CVARSerializer::DeserializeAllCount(const char* text, VARAllCountMap& counts)
{
    static constexpr const char* kFunction = "CVARSerializer::DeserializeAllCount";
    if (text == nullptr) {
        return false;
    }
    varjson::Document document;
    if (!document.Parse(text)) {
        WriteLog(LogSite{__FILE__, kFunction, __LINE__, nullptr}, "ERROR - Object all count parsing failed!!\n%.*s\n",
                 static_cast<int>(varserializer::kLoggedTextLimit), text);
        return false;
    }
    const Value* list = varjson::GetArray(document.Root(), "AC");
    if (list == nullptr) {
        WriteLog(LogSite{__FILE__, kFunction, __LINE__, nullptr},
                 "ERROR - CheckString() for VARSERIALIZER_ALL_COUNT failed.\r\n");
        return false;
    }
    for (const Value& item : list->GetArray()) {
        if (!item.IsObject()) {
            continue;
        }
        int32_t channel;
        if (!varjson::GetInt(item, "C", channel)) {
            WriteLog(LogSite{__FILE__, kFunction, __LINE__, nullptr},
                     "ERROR - CheckInt() for VARSERIALIZER_CHANNEL_NO failed.\r\n");
            return false;
        }
        const Value* lines = varjson::Member(item, "P");
        if (lines == nullptr) {
            WriteLog(LogSite{__FILE__, kFunction, __LINE__, nullptr},
                     "ERROR - HasMember() for VARSERIALIZER_LINE_CROSS failed.\r\n");
            return false;
        }
        VARLineCountMap& channelCounts = counts[channel];
        channelCounts.clear();
        if (!lines->IsArray()) {
            continue;
        }
        for (const Value& line : lines->GetArray()) {
            int32_t index;
            const Value* classCounts = varjson::GetArray(line, "C");
            if (varjson::GetInt(line, "I", index) && classCounts != nullptr) {
                channelCounts[index] = VARReadLineCounts(*classCounts);
            }
        }
    }
    return true;
}

int32_t CVARSerializer::GetMessageType(const char* text)
{
    return varserializer::GetMessageType(text, true);
}

bool CVARSerializer::GetChannel(const char* text, int32_t& type, int32_t& channel)
{
    type = GetMessageType(text);
    if (type != kTypeAnalytics) {
        return false;
    }
    // A walk over the text that skips strings and counts nesting, so that only a "C" member of the
    // top-level object counts, never one inside a line or crowd element.
    int depth = 0;
    for (const char* p = text; *p != 0; ++p) {
        const char c = *p;
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const char* start = p + 1;
            const char* end = start;
            while (*end != 0 && *end != '"') {
                end += (*end == '\\' && end[1] != 0) ? 2 : 1;
            }
            if (*end == 0) {
                return false;
            }
            p = end;
            if (depth != 1 || end - start != 1 || *start != 'C') {
                continue;
            }
            const char* colon = end + 1;
            while (*colon == ' ' || *colon == '\t' || *colon == '\r' || *colon == '\n') {
                ++colon;
            }
            if (*colon != ':') {
                continue;  // a string value "C", not the key
            }
            const char* valueEnd = colon + 1;
            while (*valueEnd != 0 && *valueEnd != ',' && *valueEnd != '}') {
                ++valueEnd;
            }
            const std::string_view value(colon + 1, static_cast<size_t>(valueEnd - colon - 1));
            if (value.find_first_of("0123456789") == std::string_view::npos) {
                return false;
            }
            channel = CColumnValue::ParseInt(value);
            return true;
        }
    }
    return false;
}

bool CVARSerializer::SplitImage(char* text, int32_t length, CVAR& record)
{
    return varserializer::SplitImage(text, length, record);
}

namespace {

// The member under the key, or none (also when `object` is not an object).
const Value* VARCheckMember(const Value& object, const char* key)
{
    if (!object.IsObject()) {
        return nullptr;
    }
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

}  // namespace

bool CVARSerializer::CheckArray(const rapidjson::Value& object, const char* key)
{
    const Value* v = VARCheckMember(object, key);
    return v != nullptr && v->IsArray();
}

bool CVARSerializer::CheckInt(const rapidjson::Value& object, const char* key)
{
    const Value* v = VARCheckMember(object, key);
    return v != nullptr && v->IsInt();
}

bool CVARSerializer::CheckDouble(const rapidjson::Value& object, const char* key)
{
    const Value* v = VARCheckMember(object, key);
    return v != nullptr && v->IsDouble();
}

bool CVARSerializer::CheckString(const rapidjson::Value& object, const char* key)
{
    const Value* v = VARCheckMember(object, key);
    return v != nullptr && v->IsString();
}
