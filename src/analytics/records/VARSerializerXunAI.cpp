#include "analytics/records/VARSerializerXunAI.h"

#include "analytics/records/VARJson.h"
#include "analytics/records/VARSerializer.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using varjson::Value;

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
    // Every object names its colours: the name is lowered once (ASCII letters only) into a buffer as long as the
    // longest entry, then compared plainly; a longer name is none of them.
    constexpr size_t kLongest = [] {
        size_t longest = 0;
        for (const Entry& entry : kColors) {
            longest = std::max(longest, entry.name.size());
        }
        return longest;
    }();
    char lower[kLongest];
    if (name.size() > kLongest) {
        return 0;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lower, name.size());
    for (const Entry& entry : kColors) {
        if (entry.name == key) {
            return entry.code;
        }
    }
    return 0;
}

namespace {

// The keys a "DO" element and an "N" element share: box, classes (mapped), scores and track; `found`
// holds the element's members under XunAIObjectKeys.
constexpr std::string_view kXunAIObjectKeys[] = {"b", "o", "c", "tid", "rid", "evt", "clr"};

void XunAIReadObject(const Value* (&found)[std::size(kXunAIObjectKeys)], VARObject& object)
{
    using namespace varjson;
    if (const Value* box = AsObject(found[0])) {
        ReadBox(*box, object.m_rcBox);
    }
    ReadClasses(found[1], found[2], object.m_vecClasses, XunAIClassToClassID);
    AsInt(found[3], object.m_nTrackID);
}

// The colour of the first element of a colour list, when that is a name.
bool XunAIFirstColor(const Value* list, int32_t& code)
{
    if (list == nullptr || list->Empty() || !(*list)[0].IsString()) {
        return false;
    }
    code = XunAIColorCode(varjson::StringOf((*list)[0]));
    return true;
}

// "clr": the whole-body colour alone, else the top colour and the bottom colour, the bottom one always
// second (a 0 before it when there is no top).
void XunAIReadColors(const Value& colors, VARObject& object)
{
    static constexpr std::string_view kKeys[] = {"w", "t", "b"};
    const Value* found[3];
    varjson::FindMembers(colors, kKeys, found);
    int32_t code;
    if (const Value* whole = varjson::AsArray(found[0])) {
        if (XunAIFirstColor(whole, code)) {
            object.m_vecColors.assign(1, code);
        }
        return;
    }
    if (XunAIFirstColor(varjson::AsArray(found[1]), code)) {
        object.m_vecColors.push_back(code);
    }
    if (XunAIFirstColor(varjson::AsArray(found[2]), code)) {
        if (object.m_vecColors.empty()) {
            object.m_vecColors.push_back(0);
        }
        object.m_vecColors.push_back(code);
    }
}

// A region and event name met for a (class, track); one flat list, sorted stably by (class, track), keeps each
// pair's entries in arrival order without a map node and a list per pair.
struct XunAIRegionEntry {
    int32_t classID;
    int32_t trackID;
    int32_t region;
    std::string_view name;
};

// Sorts by (class, track), equal pairs kept in arrival order. A message has a few regions: they are sorted where
// they stand, without the buffer std::stable_sort takes from the heap; a long list goes to std::stable_sort.
void XunAIStableSort(std::vector<XunAIRegionEntry>& regions)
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

}  // namespace

bool CVARSerializerXunAI::Deserialize(char* text, int32_t length, CVAR& record, std::vector<std::string>& names)
{
    if (text == nullptr) {
        return false;
    }
    varjson::Document document;
    if (!varserializer::ParseMessage(text, length, record, document, "CVARSerializerXunAI::Deserialize")) {
        return false;
    }
    using namespace varjson;
    static constexpr std::string_view kKeys[] = {"T", "w", "h", "C", "S", "DO", "N"};
    const Value* found[std::size(kKeys)];
    FindMembers(document.Root(), kKeys, found);
    ReadRecordHeader(found, record);
    if (const Value* list = AsFilledArray(found[5])) {
        std::vector<VARObject> objects;
        objects.reserve(list->Size());
        for (const Value& item : list->GetArray()) {
            if (item.IsObject()) {
                const Value* members[std::size(kXunAIObjectKeys)];
                FindMembers(item, kXunAIObjectKeys, members);
                XunAIReadObject(members, objects.emplace_back());
            }
        }
        record.SetObjects(std::move(objects), true);
    }
    const Value* list = AsFilledArray(found[6]);
    if (list == nullptr) {
        return true;
    }
    std::vector<VARObject> objects;
    objects.reserve(list->Size());
    std::vector<XunAIRegionEntry> regions;
    regions.reserve(list->Size());
    for (const Value& item : list->GetArray()) {
        if (!item.IsObject()) {
            continue;
        }
        const Value* members[std::size(kXunAIObjectKeys)];
        FindMembers(item, kXunAIObjectKeys, members);
        VARObject& object = objects.emplace_back();
        XunAIReadObject(members, object);
        int32_t region = -1;
        const bool hasRegion = AsInt(members[4], region);
        if (hasRegion) {
            object.m_vecRegions.push_back(region);
        }
        std::string_view name;
        AsString(members[5], name);
        if (const Value* colors = AsObject(members[6])) {
            XunAIReadColors(*colors, object);
        }
        // An object without a class has no class to group by.
        if (hasRegion && region >= 0 && !object.m_vecClasses.empty()) {
            regions.push_back({object.m_vecClasses.front().m_nClassID, object.m_nTrackID, region, name});
        }
    }
    record.SetObjects(std::move(objects), true);
    // One event per (class, track), in ascending order, with its regions in arrival order.
    XunAIStableSort(regions);
    std::vector<VAREvent> events;
    events.reserve(regions.size());
    for (size_t first = 0; first < regions.size();) {
        size_t end = first;
        while (end < regions.size() && regions[end].classID == regions[first].classID &&
               regions[end].trackID == regions[first].trackID) {
            ++end;
        }
        VAREvent& event = events.emplace_back();
        event.m_nClassID = regions[first].classID;
        event.m_nTrackID = regions[first].trackID;
        event.m_vecRegions.reserve(end - first);
        std::string_view eventName;
        for (size_t i = first; i < end; ++i) {
            event.m_vecRegions.push_back(regions[i].region);
            if (regions[i].region > 0 && !regions[i].name.empty()) {
                eventName = regions[i].name;
            }
        }
        event.m_vecRegionStages.assign(event.m_vecRegions.size(), 0);
        names.emplace_back(eventName);
        first = end;
    }
    record.SetEvents(std::move(events));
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
