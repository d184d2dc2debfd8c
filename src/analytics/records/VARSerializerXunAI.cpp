#include "analytics/records/VARSerializerXunAI.h"

#include "analytics/records/VARJson.h"
#include "analytics/records/VARSerializer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

int32_t XunAIClassToClassID(int32_t code)
{
    switch (code) {
    case 10:
        return 2002;
    case 50:
    case 51:
        return 2003;
    case 70:
        return 2004;
    default:
        return -1;
    }
}

namespace {

// A name of at most 7 bytes, lowered (ASCII letters only), with its length in the low byte.
constexpr uint64_t XunAIPackName(std::string_view name)
{
    uint64_t packed = name.size();
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        packed |= uint64_t(static_cast<uint8_t>(lower)) << (8 * (i + 1));
    }
    return packed;
}

}  // namespace

int32_t XunAIColorCode(std::string_view name)
{
    struct Entry {
        std::string_view name;
        int32_t code;
    };
    static constexpr Entry kColors[] = {
        {"black", 1}, {"gray", 2},  {"white", 3},  {"red", 4},    {"orange", 5},  {"yellow", 6},   {"green", 7},
        {"blue", 8},  {"navy", 9},  {"purple", 10}, {"pink", 101}, {"brown", 102}, {"beige", 103},
    };
    // Every object names its colours: a name of at most 6 bytes is lowered (ASCII letters only) and packed with
    // its length into one integer, compared with the entries packed alike; a longer name is none of them.
    constexpr size_t kLongest = 6;
    static constexpr auto kPacked = [] {
        std::array<uint64_t, std::size(kColors)> packed{};
        for (size_t i = 0; i < std::size(kColors); ++i) {
            packed[i] = XunAIPackName(kColors[i].name);
        }
        return packed;
    }();
    static_assert([] {
        for (const Entry& entry : kColors) {
            if (entry.name.size() > kLongest) {
                return false;
            }
        }
        return true;
    }());
    if (name.size() > kLongest) {
        return 0;
    }
    const uint64_t packed = XunAIPackName(name);
    for (size_t i = 0; i < std::size(kColors); ++i) {
        if (kPacked[i] == packed) {
            return kColors[i].code;
        }
    }
    return 0;
}

namespace {

// A region and event name met for a (class, track); one flat list, sorted stably by (class, track), keeps each
// pair's entries in arrival order without a map node and a list per pair.
struct XunAIRegionEntry {
    int32_t classID;
    int32_t trackID;
    int32_t region;
    std::string_view name;
};

using XunAIRegionList = VARList<XunAIRegionEntry, 16>;

// Sorts by (class, track), equal pairs kept in arrival order. A message has a few regions: they are sorted where
// they stand, without the buffer std::stable_sort takes from the heap; a long list goes to std::stable_sort.
void XunAIStableSort(XunAIRegionList& regions)
{
    const auto before = [](const XunAIRegionEntry& a, const XunAIRegionEntry& b) {
        return a.classID != b.classID ? a.classID < b.classID : a.trackID < b.trackID;
    };
    if (regions.size() > 32) {
        std::stable_sort(regions.begin(), regions.end(), before);
        return;
    }
    for (size_t i = 1; i < regions.size(); ++i) {
        const XunAIRegionEntry entry = regions[i];
        size_t j = i;
        for (; j > 0 && before(entry, regions[j - 1]); --j) {
            regions[j] = regions[j - 1];
        }
        regions[j] = entry;
    }
}

// Reads a message from the parser's events straight into the record's lists, without a document: every value
// goes to the field it fills as it is met. The rules are those of a reader looking members up by key: the first
// member of each key counts and later ones are skipped, a member of the wrong type is ignored, and what needs two
// members (scores on classes, a box's sides, a colour list's choice) is settled when its element ends.
// Keys of the top level: T w h C S DO N; of an object: b o c tid rid evt clr; of a box: l t w h; of "clr": w t b.
class XunAIReader : public varjson::EventReader<XunAIReader> {
public:
    __attribute__((always_inline)) bool OnKey(std::string_view key);
    __attribute__((always_inline)) bool OnScalar(const varjson::EventScalar& x);
    __attribute__((always_inline)) bool OnStart(bool object);
    __attribute__((always_inline)) bool OnEnd();

    // After a whole parse: what was read, into the record and the event names.
    void Fill(CVAR& record, std::vector<std::string>& names);

private:
    enum class Frame : uint8_t { Top, List, Object, Box, Classes, Scores, Colors, ColorList, Skip };
    enum TopSlot : int8_t { kType, kWidth, kHeight, kChannel, kTime, kObjects, kRegionObjects };
    enum ObjectSlot : int8_t { kBox, kClasses, kScores, kTrack, kRegion, kEvent, kColors };
    enum ColorSlot : int8_t { kWhole, kTop, kBottom };
    static constexpr int8_t kNone = -1;

    struct Level {
        Frame frame;
        int8_t which;       // List and Object: 0 "DO", 1 "N"; ColorList: its colour slot
        uint16_t seen = 0;  // keys met, by slot (objects); 1 once an element was met (lists)
        uint8_t next = 0;   // the slot after the last key met
    };

    void Push(Frame frame, int8_t which) { m_levels[m_depth - 1] = Level{frame, which}; }
    // The slot of the next member's value in the current object, kNone for a key it does not read or has met.
    template <size_t N>
    int8_t Slot(std::string_view key, const std::string_view (&keys)[N])
    {
        Level& level = m_levels[m_depth - 1];
        return static_cast<int8_t>(varjson::KeySlot(key, keys, level.seen, level.next));
    }
    void EndElement();

    static constexpr std::string_view kTopKeys[] = {"T", "w", "h", "C", "S", "DO", "N"};
    static constexpr std::string_view kObjectKeys[] = {"b", "o", "c", "tid", "rid", "evt", "clr"};
    static constexpr std::string_view kColorKeys[] = {"w", "t", "b"};

    // Nesting deeper than this fails the parse, as the document readers' parse does.
    static constexpr int kMaxDepth = varjson::Document::kMaxDepth;
    Level m_levels[kMaxDepth];
    int m_depth = 0;
    int8_t m_slot = kNone;  // of the value after the last key

    // The top level.
    std::string_view m_type, m_time;
    int32_t m_width = 0, m_height = 0, m_channel = 0;
    uint8_t m_header = 0;  // the header fields read, by slot
    std::vector<VARObject> m_lists[2];
    bool m_filled[2] = {false, false};  // the list was an array with at least one element

    // The element being read, and what it settles at its end.
    VARObject* m_object = nullptr;
    varjson::EventScores m_scores;
    varjson::EventBox m_box;
    int32_t m_region = -1;
    bool m_hasRegion = false;
    std::string_view m_eventName;
    bool m_wholeList = false;      // "clr" has a "w" list
    int32_t m_colorCode[3] = {};   // of each colour slot's first element, when a name
    uint8_t m_colorRead = 0;
    XunAIRegionList m_regions;
};

inline bool XunAIReader::OnKey(std::string_view key)
{
    switch (m_levels[m_depth - 1].frame) {
    case Frame::Top:
        m_slot = Slot(key, kTopKeys);
        break;
    case Frame::Object:
        m_slot = Slot(key, kObjectKeys);
        // A "DO" element reads its box, classes, scores and track only.
        if (m_levels[m_depth - 1].which == 0 && m_slot > kTrack) {
            m_slot = kNone;
        }
        break;
    case Frame::Box:
        m_slot = Slot(key, varjson::kBoxKeys);
        break;
    case Frame::Colors:
        m_slot = Slot(key, kColorKeys);
        break;
    default:
        m_slot = kNone;
        break;
    }
    return true;
}

inline bool XunAIReader::OnScalar(const varjson::EventScalar& x)
{
    if (m_depth == 0) {
        return true;
    }
    Level& level = m_levels[m_depth - 1];
    switch (level.frame) {
    case Frame::Top:
        if (m_slot == kType || m_slot == kTime) {
            if (x.isString) {
                (m_slot == kType ? m_type : m_time) = x.s;
                m_header |= static_cast<uint8_t>(1u << m_slot);
            }
        } else if (m_slot >= kWidth && m_slot <= kChannel && x.isInt) {
            (m_slot == kWidth ? m_width : m_slot == kHeight ? m_height : m_channel) = x.i;
            m_header |= static_cast<uint8_t>(1u << m_slot);
        }
        break;
    case Frame::List:
        level.seen = 1;
        break;
    case Frame::Object:
        if (m_slot == kTrack) {
            if (x.isInt) {
                m_object->m_nTrackID = x.i;
            }
        } else if (m_slot == kRegion) {
            if (x.isInt) {
                m_hasRegion = true;
                m_region = x.i;
                m_object->m_vecRegions.push_back(x.i);
            }
        } else if (m_slot == kEvent) {
            if (x.isString) {
                m_eventName = x.s;
            }
        }
        break;
    case Frame::Box:
        if (m_slot != kNone && x.isInt) {
            m_box.Take(m_slot, x.i);
        }
        break;
    case Frame::Classes:
        if (x.isInt) {
            m_object->m_vecClasses.push_back(VARClassScore{XunAIClassToClassID(x.i), 0});
        }
        break;
    case Frame::Scores:
        if (x.isReal) {
            m_scores.Take(x.d, level.which != 0, m_object->m_vecClasses);
        }
        break;
    case Frame::ColorList:
        if (level.seen == 0 && x.isString) {
            m_colorCode[level.which] = XunAIColorCode(x.s);
            m_colorRead |= static_cast<uint8_t>(1u << level.which);
        }
        level.seen = 1;
        break;
    default:
        break;
    }
    return true;
}

inline bool XunAIReader::OnStart(bool object)
{
    if (m_depth == kMaxDepth) {
        return false;
    }
    ++m_depth;
    if (m_depth == 1) {
        Push(object ? Frame::Top : Frame::Skip, 0);
        return true;
    }
    Level& parent = m_levels[m_depth - 2];
    const int8_t slot = m_slot;
    m_slot = kNone;
    switch (parent.frame) {
    case Frame::Top:
        if (!object && (slot == kObjects || slot == kRegionObjects)) {
            const int8_t which = slot == kObjects ? 0 : 1;
            m_lists[which].reserve(16);
            Push(Frame::List, which);
            return true;
        }
        break;
    case Frame::List:
        parent.seen = 1;
        if (object) {
            m_object = &m_lists[parent.which].emplace_back();
            m_scores.Clear();
            m_box = {};
            m_hasRegion = false;
            m_region = -1;
            m_eventName = {};
            m_wholeList = false;
            m_colorRead = 0;
            Push(Frame::Object, parent.which);
            return true;
        }
        break;
    case Frame::Object:
        if (object && slot == kBox) {
            Push(Frame::Box, 0);
            return true;
        }
        if (!object && slot == kClasses) {
            Push(Frame::Classes, 0);
            return true;
        }
        if (!object && slot == kScores) {
            // Whether the classes were read before the scores.
            Push(Frame::Scores, (parent.seen & (1u << kClasses)) != 0 ? 1 : 0);
            return true;
        }
        if (object && slot == kColors) {
            Push(Frame::Colors, 0);
            return true;
        }
        break;
    case Frame::Colors:
        if (!object && slot != kNone) {
            if (slot == kWhole) {
                m_wholeList = true;
            }
            Push(Frame::ColorList, slot);
            return true;
        }
        break;
    case Frame::ColorList:
        parent.seen = 1;
        break;
    default:
        break;
    }
    Push(Frame::Skip, 0);
    return true;
}

inline bool XunAIReader::OnEnd()
{
    const Level& level = m_levels[m_depth - 1];
    if (level.frame == Frame::Object) {
        EndElement();
    } else if (level.frame == Frame::Box) {
        m_box.ApplyTo(m_object->m_rcBox);
    } else if (level.frame == Frame::List) {
        m_filled[level.which] = m_filled[level.which] || level.seen != 0;
    }
    --m_depth;
    return true;
}

void XunAIReader::EndElement()
{
    VARObject& object = *m_object;
    m_scores.ApplyTo(object.m_vecClasses);
    // "clr": the whole-body colour alone, else the top colour and the bottom colour, the bottom one always
    // second (a 0 before it when there is no top).
    if (m_wholeList) {
        if (m_colorRead & (1u << kWhole)) {
            object.m_vecColors.assign(1, m_colorCode[kWhole]);
        }
    } else {
        if (m_colorRead & (1u << kTop)) {
            object.m_vecColors.push_back(m_colorCode[kTop]);
        }
        if (m_colorRead & (1u << kBottom)) {
            if (object.m_vecColors.empty()) {
                object.m_vecColors.push_back(0);
            }
            object.m_vecColors.push_back(m_colorCode[kBottom]);
        }
    }
    // An object without a class has no class to group by.
    if (m_hasRegion && m_region >= 0 && !object.m_vecClasses.empty()) {
        m_regions.push_back({object.m_vecClasses.front().m_nClassID, object.m_nTrackID, m_region, m_eventName});
    }
}

void XunAIReader::Fill(CVAR& record, std::vector<std::string>& names)
{
    if (m_header & (1u << kType)) {
        record.SetType(std::string(m_type));
    }
    if (m_header & (1u << kWidth)) {
        record.SetWidth(m_width);
    }
    if (m_header & (1u << kHeight)) {
        record.SetHeight(m_height);
    }
    if (m_header & (1u << kChannel)) {
        record.SetChannel(m_channel);
    }
    if (m_header & (1u << kTime)) {
        record.SetTime(std::string(m_time));
    }
    if (m_filled[0]) {
        record.SetObjects(std::move(m_lists[0]), true);
    }
    if (!m_filled[1]) {
        return;
    }
    record.SetObjects(std::move(m_lists[1]), true);
    // One event per (class, track), in ascending order, with its regions in arrival order.
    XunAIStableSort(m_regions);
    std::vector<VAREvent> events;
    events.reserve(m_regions.size());
    for (size_t first = 0; first < m_regions.size();) {
        size_t end = first;
        while (end < m_regions.size() && m_regions[end].classID == m_regions[first].classID &&
               m_regions[end].trackID == m_regions[first].trackID) {
            ++end;
        }
        VAREvent& event = events.emplace_back();
        event.m_nClassID = m_regions[first].classID;
        event.m_nTrackID = m_regions[first].trackID;
        event.m_vecRegions.reserve(end - first);
        std::string_view eventName;
        for (size_t i = first; i < end; ++i) {
            event.m_vecRegions.push_back(m_regions[i].region);
            if (m_regions[i].region > 0 && !m_regions[i].name.empty()) {
                eventName = m_regions[i].name;
            }
        }
        event.m_vecRegionStages.assign(event.m_vecRegions.size(), 0);
        names.emplace_back(eventName);
        first = end;
    }
    record.SetEvents(std::move(events));
}

}  // namespace

bool CVARSerializerXunAI::Deserialize(char* text, int32_t length, CVAR& record, std::vector<std::string>& names)
{
    if (text == nullptr) {
        return false;
    }
    XunAIReader reader;
    if (!varserializer::ParseMessageWith(text, length, record, "CVARSerializerXunAI::Deserialize",
                                         [&reader](char* rest) { return varjson::ParseEvents(rest, reader); })) {
        return false;
    }
    reader.Fill(record, names);
    return true;
}

int32_t CVARSerializerXunAI::GetMessageType(const char* text)
{
    return varserializer::GetMessageType(text, false);
}

bool CVARSerializerXunAI::SplitImage(char* text, int32_t length, CVAR& record)
{
    return varserializer::SplitImage(text, length, record);
}
