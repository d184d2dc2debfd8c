#include "analytics/records/VARSerializer.h"

#include "analytics/records/VARJson.h"
#include "core/Log.h"
#include "entity/ColumnValue.h"

#include <algorithm>
#include <array>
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


// The event of a crowd or water-level region in alarm.
void VARAddRegionEvent(CVAR& record, int32_t region, int32_t stage)
{
    VAREvent event;
    event.m_nClassID = -1;
    event.m_vecRegions.push_back(region);
    event.m_vecRegionStages.push_back(stage);
    record.Events().push_back(std::move(event));
}

// The keys of the own reader's frames, packed: see VAROwnReader. Each table lists its keys in the order the server
// writes them, in which the search for the next key finds it at once.
constexpr auto kOwnTopKeys =
    varjson::PackKeys({"T", "w", "h", "C", "S", "ST", "ET", "Gap", "DO", "N", "E", "P", "PG", "CWD", "WL"});
constexpr auto kOwnObjectKeys = varjson::PackKeys({"b", "o", "c", "tid", "cid", "oR", "reid", "FI", "LP"});
constexpr auto kOwnBoxKeys = varjson::PackKeys(varjson::kBoxKeys);
constexpr auto kOwnFaceKeys = varjson::PackKeys({"n", "c", "fm"});
constexpr auto kOwnPlateKeys = varjson::PackKeys({"n"});
constexpr auto kOwnTrackKeys = varjson::PackKeys({"o", "t", "e"});
constexpr auto kOwnLineKeys = varjson::PackKeys({"I", "C", "T", "E"});
constexpr auto kOwnGroupKeys = varjson::PackKeys({"I", "L", "T", "E"});
constexpr auto kOwnCountKeys = varjson::PackKeys({"o", "FC", "BC"});
constexpr auto kOwnStateKeys = varjson::PackKeys({"t", "s", "ccw", "ec"});
constexpr auto kOwnLineEventKeys = varjson::PackKeys({"o", "t", "d"});
constexpr auto kOwnCrowdKeys = varjson::PackKeys({"I", "S", "C", "E", "W", "B"});
constexpr auto kOwnWaterKeys = varjson::PackKeys({"I", "S", "E", "W"});

// What a level of the own reader reads.
enum class VAROwnFrame : uint8_t {
    Root,
    Top,
    Skip,
    // "DO"
    Objects,
    Object,
    Box,
    Classes,
    Scores,
    Regions,
    Face,
    Plate,
    Colors,
    // "N" (which 0) and "E" (which 1)
    Tracks,
    Track,
    TrackRegions,
    // "P" (which 0) and "PG" (which 1)
    Lines,
    Line,
    Counts,
    Count,
    GroupLines,
    States,
    State,
    LineEvents,
    LineEvent,
    // "CWD" and "WL"
    Crowds,
    Crowd,
    CrowdBoxes,
    CrowdBox,
    Levels,
    WaterLevel,
};

// The packed keys of a frame that reads keys, their slots in the order of the keys.
struct VAROwnKeyTable {
    const uint64_t* keys = nullptr;
    size_t count = 0;
};

template <size_t N>
constexpr VAROwnKeyTable VAROwnTable(const std::array<uint64_t, N>& keys)
{
    return VAROwnKeyTable{keys.data(), N};
}

constexpr VAROwnKeyTable kOwnGroupTable = VAROwnTable(kOwnGroupKeys);  // a line frame of "PG"
constexpr auto kOwnFrameKeys = [] {
    std::array<VAROwnKeyTable, static_cast<size_t>(VAROwnFrame::WaterLevel) + 1> tables{};
    const auto set = [&tables](VAROwnFrame frame, VAROwnKeyTable table) { tables[static_cast<size_t>(frame)] = table; };
    set(VAROwnFrame::Top, VAROwnTable(kOwnTopKeys));
    set(VAROwnFrame::Object, VAROwnTable(kOwnObjectKeys));
    set(VAROwnFrame::Box, VAROwnTable(kOwnBoxKeys));
    set(VAROwnFrame::CrowdBox, VAROwnTable(kOwnBoxKeys));
    set(VAROwnFrame::Face, VAROwnTable(kOwnFaceKeys));
    set(VAROwnFrame::Plate, VAROwnTable(kOwnPlateKeys));
    set(VAROwnFrame::Track, VAROwnTable(kOwnTrackKeys));
    set(VAROwnFrame::Line, VAROwnTable(kOwnLineKeys));
    set(VAROwnFrame::Count, VAROwnTable(kOwnCountKeys));
    set(VAROwnFrame::State, VAROwnTable(kOwnStateKeys));
    set(VAROwnFrame::LineEvent, VAROwnTable(kOwnLineEventKeys));
    set(VAROwnFrame::Crowd, VAROwnTable(kOwnCrowdKeys));
    set(VAROwnFrame::WaterLevel, VAROwnTable(kOwnWaterKeys));
    return tables;
}();

// Reads a message from the parser's events straight into flat lists, without a document tree. The rules are
// those of a reader looking members up by key: the first member of each key counts and later ones are skipped,
// a member of the wrong type is ignored, and what needs more than one member (scores paired in order with
// classes, a box's sides, the face and plate details, the colour list's "[0] alone", an element's required
// members) is settled when its element ends.
//
// What touches other lists waits for the end of the parse, since the text may give them in any order: the
// objects are remapped by the frame size, the line and group lists set the line state of the objects of their
// tracks and add line events to those of "N", and crowds and water levels add region events after them. Those
// wait in small flat lists (track states and line events per list, line counts as runs of class counts) and are
// applied by Fill in the order of the keys: "DO", "N", "E", "P", "PG", "CWD", "WL".
//
// Keys of the top level: T w h C S ST ET Gap DO N E P PG CWD WL. Of a "DO" element: b o c tid cid oR reid FI LP;
// of a face: n c fm; of a plate: n. An object with a face and a plate keeps the plate. Colours are the integers
// 0-10; [0] alone means none. Of an "N" or "E" element: o t e. Of a line: I C T E, of a group: I L T E; of a
// count: o FC BC; of a track state: t s ccw (line) or ec (group); of a line event: o t d (a line's needs "d").
// Of a crowd: I S C E W B, its boxes l t w h; of a water level: I S E W.
class VAROwnReader : public varjson::EventReader<VAROwnReader> {
public:
    VAROwnReader() { m_levels[0] = Level{Frame::Root, 0, 0, 0}; }

    __attribute__((always_inline)) bool OnKey(std::string_view key);
    __attribute__((always_inline)) bool OnScalar(const varjson::EventScalar& x);
    __attribute__((always_inline)) bool OnStart(bool object);
    __attribute__((always_inline)) bool OnEnd();

    // After a whole parse: what was read, into the record.
    void Fill(CVAR& record);

private:
    using Frame = VAROwnFrame;
    enum TopSlot : int8_t {
        kType,
        kWidth,
        kHeight,
        kChannel,
        kTime,
        kStartTime,
        kEndTime,
        kGap,
        kObjects,
        kEvents,
        kTrackRegions,
        kLines,
        kGroups,
        kCrowds,
        kWaterLevels
    };
    enum ObjectSlot : int8_t { kBox, kClasses, kScores, kTrack, kColors, kRegions, kReID, kFace, kPlate };
    static constexpr int8_t kNone = -1;

    // Set whole by Push, so that the levels need no filling when the reader is made.
    struct Level {
        Frame frame;
        uint8_t which;  // Tracks, Lines and their elements: which list
        uint16_t seen;  // keys met, by slot; elements met (colour list, group lines)
        uint8_t next;   // the slot after the last key met
    };

    // A track state of a line (with its direction) or a group, for the objects of its track; dropped when its line
    // or group turns out to lack what it needs.
    struct PendingState {
        int32_t trackID;
        int32_t state;
        int32_t direction;
        bool dropped;
    };
    // A line event, its line known when its line or group ends.
    struct PendingLineEvent {
        int32_t classID;
        int32_t trackID;
        int32_t line;
        bool dropped;
    };
    // A line's counts: the class counts from `first` to `end`.
    struct PendingLineCounts {
        int32_t line;
        uint32_t first;
        uint32_t end;
    };
    struct PendingClassCount {
        int32_t classID;
        VARLineCount count;
    };

    void Push(Frame frame, uint8_t which = 0) { m_levels[m_depth] = Level{frame, which, 0, 0}; }
    // A scalar of an element whose members are all scalars: kept by slot.
    void Take(const varjson::EventScalar& x)
    {
        if (m_slot == kNone) {
            return;
        }
        const auto bit = static_cast<uint8_t>(1u << m_slot);
        if (x.isInt) {
            m_int[m_slot] = x.i;
            m_isInt |= bit;
        }
        if (x.isReal) {
            m_number[m_slot] = x.d;
            m_isReal |= bit;
        }
        if (x.isString) {
            m_text[m_slot] = x.s;
            m_isString |= bit;
        }
    }
    void StartLeaf() { m_isInt = m_isReal = m_isString = 0; }
    bool Ints(uint8_t slots) const { return (m_isInt & slots) == slots; }
    void StartElement();
    void EndElement();
    void EndLine(uint8_t which);

    static constexpr int kMaxDepth = varjson::Document::kMaxDepth;
    // By depth; below the root value, a level that takes it (set when the reader is made).
    Level m_levels[kMaxDepth + 1];
    int m_depth = 0;
    int8_t m_slot = kNone;  // of the value after the last key

    // The top level.
    std::string_view m_strings[8];  // by slot: type, time, start and end time
    int32_t m_ints[8] = {};         // by slot: width, height, channel, gap
    uint16_t m_header = 0;          // the header fields read, by slot
    uint8_t m_listsRead = 0;        // "DO", "N" and "E" were arrays (bits 0-2)
    std::vector<VARObject> m_objects;
    std::vector<VAREvent> m_events;
    std::vector<VARTrackRegions> m_tracks;
    VARList<PendingLineCounts, 4> m_lineCounts;
    VARList<PendingClassCount, 4> m_classCounts;
    VARList<PendingState, 4> m_states[2];
    VARList<PendingLineEvent, 4> m_lineEvents[2];
    std::vector<VARCrowdDensity> m_crowds;
    VARList<VARWaterLevel, 4> m_waterLevels;

    // The "DO" element being read, and what it settles at its end.
    VARObject* m_object = nullptr;
    varjson::EventScores m_scores;
    varjson::EventBox m_box;
    bool m_face = false, m_plate = false;  // "FI" and "LP" are objects
    uint8_t m_detailRead = 0;              // face number, score, feature; plate text
    int32_t m_faceNumber = 0;
    double m_faceScore = 0;
    std::string_view m_faceFeature, m_plateText;
    bool m_colorZero = false;  // the colour list's first element is the integer 0

    // The "N" or "E" element being read.
    int32_t* m_itemClass = nullptr;
    int32_t* m_itemTrack = nullptr;
    VARIntList* m_itemRegions = nullptr;

    // The line or group being read: its index, its first line (group), whether "C" was a list (line); where its
    // pending entries begin.
    int32_t m_lineIndex = 0, m_firstLine = 0;
    bool m_hasIndex = false, m_hasFirstLine = false, m_countsRead = false;
    size_t m_statesMark = 0, m_eventsMark = 0, m_countsMark = 0;

    // The crowd being read: whether "B" was a list.
    VARCrowdDensity m_crowd;
    bool m_crowdBoxes = false;

    // The scalars of the innermost element whose members are all scalars (count, track state, line event, crowd,
    // water level), by slot.
    int32_t m_int[6] = {};
    double m_number[6] = {};
    std::string_view m_text[6];
    uint8_t m_isInt = 0, m_isReal = 0, m_isString = 0;
};

inline bool VAROwnReader::OnKey(std::string_view key)
{
    Level& level = m_levels[m_depth];
    const VAROwnKeyTable& table = level.frame == Frame::Line && level.which != 0
                                      ? kOwnGroupTable
                                      : kOwnFrameKeys[static_cast<size_t>(level.frame)];
    m_slot = table.count == 0 ? kNone
                              : static_cast<int8_t>(varjson::PackedKeySlot(varjson::PackKey(key), table.keys,
                                                                            table.count, level.seen, level.next));
    return true;
}

inline bool VAROwnReader::OnScalar(const varjson::EventScalar& x)
{
    Level& level = m_levels[m_depth];
    switch (level.frame) {
    case Frame::Top:
        if (m_slot == kType || m_slot == kTime || m_slot == kStartTime || m_slot == kEndTime) {
            if (x.isString) {
                m_strings[m_slot] = x.s;
                m_header |= static_cast<uint16_t>(1u << m_slot);
            }
        } else if ((m_slot == kWidth || m_slot == kHeight || m_slot == kChannel || m_slot == kGap) && x.isInt) {
            m_ints[m_slot] = x.i;
            m_header |= static_cast<uint16_t>(1u << m_slot);
        }
        break;
    case Frame::Object:
        if (x.isInt && m_slot == kTrack) {
            m_object->m_nTrackID = x.i;
        } else if (x.isInt && m_slot == kReID) {
            m_object->m_nReID = x.i;
        }
        break;
    case Frame::Box:
    case Frame::CrowdBox:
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
        if (x.isReal) {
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
        } else if (m_slot == 1 && x.isReal) {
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
    case Frame::Track:
        if (x.isInt && m_slot == 0) {
            *m_itemClass = x.i;
        } else if (x.isInt && m_slot == 1) {
            *m_itemTrack = x.i;
        }
        break;
    case Frame::TrackRegions:
        if (x.isInt) {
            m_itemRegions->push_back(x.i);
        }
        break;
    case Frame::Line:
        if (m_slot == 0 && x.isInt) {
            m_lineIndex = x.i;
            m_hasIndex = true;
        }
        break;
    case Frame::GroupLines:
        if (level.seen == 0) {
            m_hasFirstLine = x.isInt;
            m_firstLine = x.i;
            level.seen = 1;
        }
        break;
    case Frame::Count:
    case Frame::State:
    case Frame::LineEvent:
    case Frame::Crowd:
    case Frame::WaterLevel:
        Take(x);
        break;
    default:
        break;
    }
    return true;
}

inline bool VAROwnReader::OnStart(bool object)
{
    // Nesting deeper than this fails the parse, as the document readers' parse does.
    if (m_depth == kMaxDepth) {
        return false;
    }
    ++m_depth;
    Level& parent = m_levels[m_depth - 1];
    const int8_t slot = m_slot;
    m_slot = kNone;
    switch (parent.frame) {
    case Frame::Root:
        Push(object ? Frame::Top : Frame::Skip);
        return true;
    case Frame::Top:
        if (object) {
            break;
        }
        switch (slot) {
        case kObjects:
            m_listsRead |= 1u;
            m_objects.reserve(16);
            Push(Frame::Objects);
            return true;
        case kEvents:
        case kTrackRegions:
            m_listsRead |= slot == kEvents ? 2u : 4u;
            Push(Frame::Tracks, slot == kEvents ? 0 : 1);
            return true;
        case kLines:
        case kGroups:
            Push(Frame::Lines, slot == kLines ? 0 : 1);
            return true;
        case kCrowds:
            Push(Frame::Crowds);
            return true;
        case kWaterLevels:
            Push(Frame::Levels);
            return true;
        default:
            break;
        }
        break;
    case Frame::Objects:
        if (object) {
            StartElement();
            Push(Frame::Object);
            return true;
        }
        break;
    case Frame::Object:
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
            m_levels[m_depth].seen = (parent.seen & (1u << kClasses)) != 0 ? 1 : 0;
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
        break;
    case Frame::Colors:
        parent.seen = parent.seen < 2 ? parent.seen + 1 : 2;
        break;
    case Frame::Tracks:
        if (object) {
            if (parent.which == 0) {
                VAREvent& event = m_events.emplace_back();
                m_itemClass = &event.m_nClassID;
                m_itemTrack = &event.m_nTrackID;
                m_itemRegions = &event.m_vecRegions;
            } else {
                VARTrackRegions& track = m_tracks.emplace_back();
                m_itemClass = &track.m_nClassID;
                m_itemTrack = &track.m_nTrackID;
                m_itemRegions = &track.m_vecRegions;
            }
            Push(Frame::Track, parent.which);
            return true;
        }
        break;
    case Frame::Track:
        if (!object && slot == 2) {
            Push(Frame::TrackRegions);
            return true;
        }
        break;
    case Frame::Lines:
        if (object) {
            m_hasIndex = m_hasFirstLine = m_countsRead = false;
            m_statesMark = m_states[parent.which].size();
            m_eventsMark = m_lineEvents[parent.which].size();
            m_countsMark = m_classCounts.size();
            Push(Frame::Line, parent.which);
            return true;
        }
        break;
    case Frame::Line:
        if (object) {
            break;
        }
        if (slot == 1) {
            if (parent.which == 0) {
                m_countsRead = true;
                Push(Frame::Counts);
            } else {
                Push(Frame::GroupLines);
            }
            return true;
        }
        if (slot == 2 || slot == 3) {
            Push(slot == 2 ? Frame::States : Frame::LineEvents, parent.which);
            return true;
        }
        break;
    case Frame::GroupLines:
        // A list or object first: the group has no first line.
        parent.seen = 1;
        break;
    case Frame::Counts:
    case Frame::States:
    case Frame::LineEvents:
    case Frame::Levels:
        if (object) {
            StartLeaf();
            Push(parent.frame == Frame::Counts       ? Frame::Count
                 : parent.frame == Frame::States     ? Frame::State
                 : parent.frame == Frame::LineEvents ? Frame::LineEvent
                                                     : Frame::WaterLevel,
                 parent.which);
            return true;
        }
        break;
    case Frame::Crowds:
        if (object) {
            StartLeaf();
            m_crowd.m_vecBoxes.clear();
            m_crowdBoxes = false;
            Push(Frame::Crowd);
            return true;
        }
        break;
    case Frame::Crowd:
        if (!object && slot == 5) {
            m_crowdBoxes = true;
            Push(Frame::CrowdBoxes);
            return true;
        }
        break;
    case Frame::CrowdBoxes:
        if (object) {
            m_box = {};
            Push(Frame::CrowdBox);
            return true;
        }
        break;
    default:
        break;
    }
    Push(Frame::Skip);
    return true;
}

inline bool VAROwnReader::OnEnd()
{
    const Level& level = m_levels[m_depth];
    switch (level.frame) {
    case Frame::Object:
        EndElement();
        break;
    case Frame::Box:
        m_box.ApplyTo(m_object->m_rcBox);
        break;
    case Frame::Colors:
        if (level.seen == 1 && m_colorZero) {
            // [0] alone means no colour.
            m_object->m_vecColors.clear();
        }
        break;
    case Frame::Track:
        if (level.which == 0) {
            m_events.back().m_vecRegionStages.assign(m_events.back().m_vecRegions.size(), 0);
        }
        break;
    case Frame::Line:
        EndLine(level.which);
        break;
    case Frame::Count:
        if (Ints(7u)) {
            m_classCounts.push_back(PendingClassCount{m_int[0], VARLineCount{m_int[1], m_int[2]}});
        }
        break;
    case Frame::State:
        // A line's entry needs "ccw", a group's "ec".
        if (Ints(level.which == 0 ? 5u : 9u) && (m_isString & 2u) != 0) {
            m_states[level.which].push_back(
                PendingState{m_int[0], VARLineState(m_text[1]), level.which == 0 ? m_int[2] : 0, false});
        }
        break;
    case Frame::LineEvent:
        // A line's event also needs "d".
        if (Ints(3u) && (level.which != 0 || (m_isString & 4u) != 0)) {
            m_lineEvents[level.which].push_back(PendingLineEvent{m_int[0], m_int[1], 0, false});
        }
        break;
    case Frame::Crowd:
        if (Ints(15u) && (m_isReal & 16u) != 0 && m_crowdBoxes) {
            m_crowd.m_nRegion = m_int[0];
            m_crowd.m_nStage = m_int[1];
            m_crowd.m_nCount = m_int[2];
            m_crowd.m_nEvent = m_int[3];
            m_crowd.m_fDensity = varjson::ToFloat(m_number[4]);
            m_crowds.push_back(m_crowd);
        }
        break;
    case Frame::CrowdBox: {
        RECT rect;
        m_box.ApplyTo(rect);
        m_crowd.m_vecBoxes.push_back(rect);
        break;
    }
    case Frame::WaterLevel:
        if (Ints(7u) && (m_isReal & 8u) != 0) {
            m_waterLevels.push_back(VARWaterLevel{m_int[0], m_int[1], varjson::ToFloat(m_number[3]), m_int[2]});
        }
        break;
    default:
        break;
    }
    --m_depth;
    return true;
}

void VAROwnReader::StartElement()
{
    m_object = &m_objects.emplace_back();
    m_scores.Clear();
    m_box = {};
    m_face = m_plate = false;
    m_detailRead = 0;
}

void VAROwnReader::EndElement()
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

// A line needs its index, a group its index and a first line that is an integer; the events of either name that
// line. Of one that lacks them nothing counts.
void VAROwnReader::EndLine(uint8_t which)
{
    const bool valid = which == 0 ? m_hasIndex : m_hasIndex && m_hasFirstLine;
    for (size_t i = m_statesMark; i < m_states[which].size(); ++i) {
        m_states[which][i].dropped = !valid;
    }
    const int32_t line = which == 0 ? m_lineIndex : m_firstLine;
    for (size_t i = m_eventsMark; i < m_lineEvents[which].size(); ++i) {
        m_lineEvents[which][i].line = line;
        m_lineEvents[which][i].dropped = !valid;
    }
    if (!valid) {
        return;
    }
    if (m_countsRead) {
        m_lineCounts.push_back(
            PendingLineCounts{line, static_cast<uint32_t>(m_countsMark), static_cast<uint32_t>(m_classCounts.size())});
    }
}

void VAROwnReader::Fill(CVAR& record)
{
    if (m_header & (1u << kType)) {
        record.SetType(std::string(m_strings[kType]));
    }
    if (m_header & (1u << kWidth)) {
        record.SetWidth(m_ints[kWidth]);
    }
    if (m_header & (1u << kHeight)) {
        record.SetHeight(m_ints[kHeight]);
    }
    if (m_header & (1u << kChannel)) {
        record.SetChannel(m_ints[kChannel]);
    }
    if (m_header & (1u << kTime)) {
        record.SetTime(std::string(m_strings[kTime]));
    }
    if (m_header & (1u << kStartTime)) {
        record.SetStartTime(std::string(m_strings[kStartTime]));
    }
    if (m_header & (1u << kEndTime)) {
        record.SetEndTime(std::string(m_strings[kEndTime]));
    }
    if (m_header & (1u << kGap)) {
        record.SetGap(m_ints[kGap]);
    }
    // Objects after the frame size, which their small-object class rule reads, and before the lines and groups,
    // which look them up by track; "N" before the lists that add events.
    if (m_listsRead & 1u) {
        const SmallObjectClassRule rule = GetSmallObjectClassRule();
        for (VARObject& object : m_objects) {
            RemapSmallObjectClass(&record, object, rule);
        }
        record.SetObjects(std::move(m_objects), true);
    }
    if (m_listsRead & 2u) {
        record.SetEvents(std::move(m_events));
    }
    if (m_listsRead & 4u) {
        record.SetTrackRegions(std::move(m_tracks));
    }
    for (const PendingLineCounts& line : m_lineCounts) {
        VARClassLineCounts counts;
        for (uint32_t i = line.first; i < line.end; ++i) {
            counts[m_classCounts[i].classID] = m_classCounts[i].count;
        }
        record.SetLineCounts(line.line, std::move(counts));
    }
    for (int which = 0; which < 2; ++which) {
        for (const PendingState& state : m_states[which]) {
            if (state.dropped) {
                continue;
            }
            if (VARObject* object = record.MutableObjectByTrackID(state.trackID)) {
                object->m_nLineState = state.state;
                if (which == 0) {
                    object->m_nLineDirection = state.direction;
                }
            }
        }
        for (const PendingLineEvent& event : m_lineEvents[which]) {
            if (!event.dropped) {
                VARAddLineEvent(record.Events(), event.classID, event.trackID, event.line);
            }
        }
    }
    for (VARCrowdDensity& crowd : m_crowds) {
        if (crowd.m_nEvent != 0) {
            VARAddRegionEvent(record, crowd.m_nRegion, crowd.m_nStage);
        }
        record.Crowds().push_back(std::move(crowd));
    }
    for (const VARWaterLevel& level : m_waterLevels) {
        if (level.m_nEvent != 0) {
            VARAddRegionEvent(record, level.m_nRegion, level.m_nStage);
        }
        record.WaterLevels().push_back(level);
    }
}

}  // namespace

bool CVARSerializer::Deserialize(char* text, int32_t length, CVAR& record)
{
    if (text == nullptr) {
        return false;
    }
    VAROwnReader reader;
    if (!varserializer::ParseMessageWith(text, length, record, "CVARSerializer::Deserialize",
                                         [&reader](char* rest) { return varjson::ParseEvents(rest, reader); })) {
        return false;
    }
    reader.Fill(record);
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
