#include "entity/JsonSerializer.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "entity/DBEntity.h"
#include "entity/ColumnIndex.h"
#include "entity/DBSchema.h"
#include "entity/EntityFactory.h"
#include "entity/JsonListScan.h"
#include "entity/KeyValueData.h"
#include "entity/SerializationInfo.h"

#include <json/json.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string_view>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

void JsonLogForm(const char* function, const char* what)
{
    WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1, "ERROR - The json text is not %s.\r\n", what);
}

std::string JsonWrite(const Json::Value& value)
{
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return b;
    }();
    return Json::writeString(builder, value);
}

// A text whose root is an object.
bool JsonParseObject(const std::string& json, Json::Value& root, const char* function, const char* what)
{
    if (!CJsonSerializer::ReadTree(json, root, function, what)) {
        return false;
    }
    if (!root.isObject()) {
        JsonLogForm(function, what);
        return false;
    }
    return true;
}

// A member value as the text a column takes.
std::string JsonValueText(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return {};
    case Json::stringValue:
        return value.asString();
    case Json::booleanValue:
        return value.asBool() ? "1" : "0";
    case Json::intValue:
        return std::to_string(value.asLargestInt());
    case Json::uintValue:
        return std::to_string(value.asLargestUInt());
    case Json::realValue: {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), value.asDouble());
        return std::string(buffer, result.ptr);
    }
    default:
        return JsonWrite(value);
    }
}

// Every member of an object under its lower-case name.
CKeyValueData JsonObjectRecord(const Json::Value& object)
{
    CKeyValueData record;
    for (auto it = object.begin(); it != object.end(); ++it) {
        record.Add(LowerText(it.name()), JsonValueText(*it));
    }
    return record;
}

// An object as a tree node, the way the XML reader builds one: member names in lower case, members
// holding objects as child nodes (an array of objects as siblings), arrays of texts as repeated values.
void JsonReadNode(const Json::Value& object, CSerializationInfo& node)
{
    CSerializationInfo* lastChild = nullptr;
    auto addChild = [&](const std::string& name, const Json::Value& value) {
        lastChild = lastChild == nullptr ? node.GetChild() : lastChild->AddListItem();
        lastChild->SetName(name);
        JsonReadNode(value, *lastChild);
    };
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::string name = LowerText(it.name());
        if (it->isObject()) {
            addChild(name, *it);
        } else if (it->isArray()) {
            for (const Json::Value& item : *it) {
                if (item.isObject()) {
                    addChild(name, item);
                } else {
                    node.AddValue(name, JsonValueText(item));
                }
            }
        } else {
            node.AddValue(name, JsonValueText(*it));
        }
    }
}

// A new entity of the table read from an object through its own Deserialize, so a column the text lacks
// is read as empty, as from XML.
EntityPtr JsonReadEntity(const Json::Value& object, const std::string& tableName, const char* function)
{
    EntityPtr entity = CreateEntity(tableName);
    if (!entity) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1, "ERROR - Not registered entity(%s).\r\n",
                      tableName.c_str());
        return nullptr;
    }
    CSerializationInfo node(tableName);
    JsonReadNode(object, node);
    entity->Deserialize(node);
    return entity;
}

// What one entity of these columns takes, about, before its texts: the object (its base and each column's member)
// with the allocation that holds it and its place in a list or map.
size_t JsonEntityBytes(const std::vector<CColumnValue>& columns)
{
    size_t bytes = sizeof(CDBEntity) + 64;
    for (const CColumnValue& column : columns) {
        switch (column.GetKind()) {
        case kColumnInt:
        case kColumnBool:
        case kColumnUInt:
        case kColumnFloat:
            bytes += 4;
            break;
        case kColumnDouble:
        case kColumnInt64:
            bytes += 8;
            break;
        default:
            bytes += sizeof(std::string);
            break;
        }
    }
    return bytes;
}

// What a column's text takes beyond its member: nothing while it fits inside the string, else its allocation.
size_t JsonTextBytes(size_t length)
{
    return length < sizeof(std::string) / 2 ? 0 : length + 17;
}

std::atomic<size_t> g_listEntityBoundForTest{0};

// Entity lists are most of what the management server sends (a large site's camera list runs to megabytes): the
// common form, an array of flat objects, is read in one pass of an event reader (the quick one of JsonListScan.h,
// else RapidJSON's over a copy of the text it decodes in place), straight into the entities, without a document
// tree. (In place, RapidJSON's reader never uses its own stack, which does pointer arithmetic on a null pointer
// before its first allocation.) It gives exactly the entities the tree reader gives: members in the order of
// their names, a later member of one name replacing an earlier one, numbers as the tree reader writes them. Any
// other form, or a text it refuses, goes to the tree reader, which decides and logs as always.
class JsonListReader {
public:
    JsonListReader(const std::string& tableName, CJsonSerializer::ListRoom* room) : m_table(tableName), m_room(room)
    {
    }

    bool Null() { return Scalar(std::string_view()); }
    bool Bool(bool b) { return Scalar(b ? std::string_view("1") : std::string_view("0")); }
    // Numbers come as their text (kParseNumbersAsStringsFlag).
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool)
    {
        const std::string_view raw(s, n);
        // An integer of up to 18 digits is its own text, but for "-0" (JSON allows no leading zeros or "+").
        const size_t digits = raw.size() - (raw.front() == '-' ? 1 : 0);
        if (digits <= 18 && raw != "-0" && raw.find_first_of(".eE") == std::string_view::npos) {
            return Scalar(raw);
        }
        std::string text;
        if (!NumberText(raw, text)) {
            return false;
        }
        m_numbers.push_back(std::move(text));
        return Scalar(m_numbers.back());
    }
    bool String(const char* s, rapidjson::SizeType n, bool) { return Scalar(std::string_view(s, n)); }
    bool Key(const char* s, rapidjson::SizeType n, bool)
    {
        if (m_depth != 2) {
            return false;
        }
        m_members.push_back(Member{std::string_view(s, n), static_cast<uint32_t>(m_values.size()), 0});
        return true;
    }
    bool StartObject()
    {
        // Only the row objects of the list: a nested object goes to the tree reader.
        if (m_depth != 1) {
            return false;
        }
        m_depth = 2;
        m_members.clear();
        m_values.clear();
        m_numbers.clear();
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        m_depth = 1;
        return EmitRow();
    }
    bool StartArray()
    {
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        // An array of values as a member: each value is one value of the member's name.
        if (m_depth == 2 && !m_members.empty() && !m_inMemberArray) {
            m_inMemberArray = true;
            return true;
        }
        return false;
    }
    bool EndArray(rapidjson::SizeType)
    {
        if (m_inMemberArray) {
            m_inMemberArray = false;
            return true;
        }
        m_depth = 0;
        m_done = true;
        return true;
    }

    bool Done() const { return m_done; }
    EntityList& Entities() { return m_entities; }
    // What the entities read take, about; whether the list stopped because they would take too much.
    size_t EntityBytes() const { return m_bytes; }
    bool TooLarge() const { return m_tooLarge; }

private:
    struct Member {
        std::string_view name;
        uint32_t first;  // its values in m_values
        uint32_t count;
    };

    bool Scalar(std::string_view text)
    {
        if (m_depth != 2 || m_members.empty()) {
            return false;  // a value in the list itself, not in a row
        }
        m_values.push_back(text);
        ++m_members.back().count;
        return true;
    }

    // The text the tree reader makes of a number: an integer in 64 bits as itself, anything else (a fraction,
    // an exponent, an integer too large) as the shortest text of its double.
    static bool NumberText(std::string_view raw, std::string& out)
    {
        const char* first = raw.data();
        const char* last = first + raw.size();
        if (raw.find_first_of(".eE+") == std::string_view::npos) {
            if (raw.front() == '-') {
                int64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    out = std::to_string(value);
                    return true;
                }
            } else {
                uint64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    out = std::to_string(value);
                    return true;
                }
            }
        }
        double value = 0;
        const auto parsed = std::from_chars(first, last, value);
        if (parsed.ec != std::errc() || parsed.ptr != last) {
            return false;
        }
        char buffer[64];
        const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
        out.assign(buffer, written.ptr);
        return true;
    }

    bool EmitRow()
    {
        if (m_creator == nullptr) {
            m_creator = FindEntityCreator(m_table);
        }
        EntityPtr entity = m_creator != nullptr ? m_creator() : nullptr;
        if (!entity) {
            return false;  // the tree reader logs it
        }
        if (!FillColumns(*entity)) {
            FillThroughNode(*entity);
        }
        // A row may name few of its columns: the entity takes its whole object all the same.
        size_t bytes = m_rowBytes;
        for (std::string_view value : m_values) {
            bytes += JsonTextBytes(value.size());
        }
        m_bytes += bytes;
        if (m_bytes > m_bound || (m_room != nullptr && !m_room->Take(m_bytes))) {
            m_tooLarge = true;
            return false;
        }
        m_entities.push_back(std::move(entity));
        return true;
    }

    // What the entity's Deserialize reads from the node the tree reader builds, without the node: each column
    // (by its lower-case name) takes the first value of the member of its name, the last member of one exact
    // name winning; an absent column reads as empty. False, with nothing done, when two members of a row
    // differ only in case (their order decides there: the node path takes it).
    bool FillColumns(CDBEntity& entity)
    {
        if (!m_columnsKnown) {
            // Every entity of a table has the same columns.
            const std::vector<CColumnValue> columns = entity.GetColumnValues();
            for (size_t position = 0; position < columns.size(); ++position) {
                // A repeated name names the later column, as in a record filled one column at a time.
                m_columnIndex[LowerText(columns[position].GetName())] = static_cast<int>(position);
            }
            // The class's own index when it has one of exactly these columns: its SetColumnValues then takes
            // the row place by place.
            const CKeyValueData::KeyIndex* shared = FindColumnIndex(m_table);
            m_keys = shared != nullptr && *shared == m_columnIndex ? shared : &m_columnIndex;
            m_texts.resize(columns.size());
            m_columnMember.resize(columns.size());
            m_rowBytes = JsonEntityBytes(columns);
            m_columnsKnown = true;
        }
        // Rows of a list mostly name their members alike, in the same order: such a row takes each column from
        // the member at the same place as the last row planned did (the same names win).
        bool same = m_planMembers == m_members.size();
        for (size_t i = 0; same && i < m_members.size(); ++i) {
            same = std::string_view(m_memberName[i]) == m_members[i].name;
        }
        if (!same && !PlanColumns()) {
            return false;
        }
        for (size_t c = 0; c < m_texts.size(); ++c) {
            const int m = m_columnMember[c];
            const Member* member = m >= 0 ? &m_members[static_cast<size_t>(m)] : nullptr;
            m_texts[c] = member != nullptr && member->count != 0 ? m_values[member->first] : std::string_view();
        }
        // The texts straight from the page when the class takes them by place; otherwise a record of copies.
        if (m_keys != &m_columnIndex && entity.SetColumnTexts(m_texts.data(), m_texts.size())) {
            return true;
        }
        m_row.assign(m_texts.begin(), m_texts.end());
        entity.SetColumnValues(CKeyValueData(*m_keys, m_row));
        return true;
    }

    // Which member gives each column its value in this row (m_columnMember), remembered for the rows after it
    // that name the same members in the same order; false, with no plan kept, when two members differ only in
    // case.
    bool PlanColumns()
    {
        m_planMembers = kNoPlan;
        std::fill(m_columnMember.begin(), m_columnMember.end(), -1);
        if (m_memberColumn.size() < m_members.size()) {
            m_memberName.resize(m_members.size());
            m_memberColumn.resize(m_members.size(), kUnknownColumn);
        }
        for (size_t i = 0; i < m_members.size(); ++i) {
            const Member& member = m_members[i];
            if (m_memberColumn[i] == kUnknownColumn || std::string_view(m_memberName[i]) != member.name) {
                m_memberName[i].assign(member.name);
                const auto found = m_columnIndex.find(LowerText(member.name));
                m_memberColumn[i] = found == m_columnIndex.end() ? -1 : found->second;
            }
            const int column = m_memberColumn[i];
            if (column < 0) {
                continue;
            }
            // A later member of the same exact name wins the column.
            int& winner = m_columnMember[static_cast<size_t>(column)];
            if (winner >= 0 && m_members[static_cast<size_t>(winner)].name != member.name) {
                return false;
            }
            winner = static_cast<int>(i);
        }
        m_planMembers = m_members.size();
        return true;
    }

    // The general way: the node the tree reader would build, read by the entity itself.
    void FillThroughNode(CDBEntity& entity)
    {
        // Names in order, the last member of a name winning, as the tree reader's object keeps them.
        std::stable_sort(m_members.begin(), m_members.end(),
                         [](const Member& a, const Member& b) { return a.name < b.name; });
        CSerializationInfo node(m_table);
        for (size_t i = 0; i < m_members.size(); ++i) {
            if (i + 1 < m_members.size() && m_members[i + 1].name == m_members[i].name) {
                continue;
            }
            const std::string name = LowerText(m_members[i].name);
            for (uint32_t k = 0; k < m_members[i].count; ++k) {
                node.AddValue(name, std::string(m_values[m_members[i].first + k]));
            }
        }
        entity.Deserialize(node);
        // The member order the next row's lookups remember is gone.
        std::fill(m_memberColumn.begin(), m_memberColumn.end(), kUnknownColumn);
        m_planMembers = kNoPlan;
    }

    const std::string& m_table;
    EntityCreator m_creator = nullptr;
    EntityList m_entities;
    std::vector<Member> m_members;
    std::vector<std::string_view> m_values;
    std::deque<std::string> m_numbers;  // texts of numbers rewritten; a deque keeps them in place
    // The columns of the table's entities: lower-case name to position, and one row of values for them (views
    // of the page, copied into m_row only for a class that needs a record).
    bool m_columnsKnown = false;
    CKeyValueData::KeyIndex m_columnIndex;
    const CKeyValueData::KeyIndex* m_keys = &m_columnIndex;  // m_columnIndex or the class's equal one
    std::vector<std::string_view> m_texts;
    std::vector<std::string> m_row;
    // The members of the last row by position, and the column each one names (-1: none).
    static constexpr int kUnknownColumn = -2;
    std::vector<std::string> m_memberName;
    std::vector<int> m_memberColumn;
    // The member (place in the row) that gives each column its value, -1 for none, planned for a row of
    // m_planMembers members named as m_memberName.
    static constexpr size_t kNoPlan = ~size_t{0};
    std::vector<int> m_columnMember;
    size_t m_planMembers = kNoPlan;
    int m_depth = 0;
    bool m_inMemberArray = false;
    bool m_done = false;
    const size_t m_bound = CJsonSerializer::ListEntityBound();
    CJsonSerializer::ListRoom* const m_room;  // of the list this one is a piece of; none
    size_t m_rowBytes = 0;  // of an entity of the table, before its texts
    size_t m_bytes = 0;     // of the entities read
    bool m_tooLarge = false;
};

// One in-place pass of the reader over the text into the handler. Flattened: every step of the parse is
// inlined into this one call per page (left to itself, the compiler kept the reader's per-character steps,
// string scanning and white-space skipping, out of line, a call for every token).
__attribute__((flatten)) bool JsonParseInPlace(char* text, JsonListReader& handler)
{
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(text);
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseCommentsFlag | rapidjson::kParseStopWhenDoneFlag;
    return !reader.Parse<kFlags>(stream, handler).IsError() && handler.Done();
}

std::atomic<bool> g_jsonListScan{true};

// The quick reader over the text into the handler, flattened for the same reason as JsonParseInPlace.
__attribute__((flatten)) JsonListScan JsonScanEntities(const std::string& json, JsonListReader& handler, size_t& used)
{
    return JsonScanFlatList(json.data(), json.size(), handler, used);
}

// The fast path of JsonReadEntities; NotFlat: the tree reader reads the text. The list's common form is read
// straight from the text; any other form goes to RapidJSON's reader with a fresh handler.
CJsonSerializer::ListRead JsonReadFlatEntities(const std::string& json, const std::string& tableName, EntityList& out,
                                               size_t& entityBytes, CJsonSerializer::ListRoom* room)
{
    using ListRead = CJsonSerializer::ListRead;
    if (g_jsonListScan.load(std::memory_order_relaxed)) {
        JsonListReader handler(tableName, room);
        size_t used = 0;
        switch (JsonScanEntities(json, handler, used)) {
        case JsonListScan::Read:
            // A zero byte after the list sends the text to the tree reader, as below.
            if (json.find('\0', used) != std::string::npos || !handler.Done()) {
                return ListRead::NotFlat;
            }
            out = std::move(handler.Entities());
            entityBytes = handler.EntityBytes();
            return ListRead::Read;
        case JsonListScan::Refused:
            // RapidJSON's reader would stop at the same event: the handler refused it (for the tree reader), or
            // the entities would take too much.
            return handler.TooLarge() ? ListRead::TooLarge : ListRead::NotFlat;
        case JsonListScan::NotMine:
            break;
        }
    }
    // The in-place reader stops at a zero byte, which the tree reader may read past.
    if (json.find('\0') != std::string::npos) {
        return ListRead::NotFlat;
    }
    // One copy for the reader to write into, kept for the thread's next page.
    thread_local std::string copy;
    copy.assign(json);
    JsonListReader handler(tableName, room);
    const bool read = JsonParseInPlace(copy.data(), handler);
    if (copy.capacity() > (size_t{8} << 20)) {
        std::string().swap(copy);
    }
    if (!read) {
        return handler.TooLarge() ? ListRead::TooLarge : ListRead::NotFlat;
    }
    out = std::move(handler.Entities());
    entityBytes = handler.EntityBytes();
    return ListRead::Read;
}

// What the entity read from the object takes, about: the entity's object (`rowBytes`, found from the first one)
// and its long texts.
size_t JsonTreeEntityBytes(const CDBEntity& entity, const Json::Value& object, size_t& rowBytes)
{
    if (rowBytes == 0) {
        rowBytes = JsonEntityBytes(entity.GetColumnValues());
    }
    size_t bytes = rowBytes;
    for (const Json::Value& member : object) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (member.isString() && member.getString(&begin, &end)) {
            bytes += JsonTextBytes(static_cast<size_t>(end - begin));
        }
    }
    return bytes;
}

// Entities of the table from an array of objects, or none when the text has another form or they would take too
// much.
bool JsonReadEntities(const std::string& json, const std::string& tableName, EntityList& out, const char* function,
                      size_t& entityBytes, CJsonSerializer::ListRoom* room)
{
    entityBytes = 0;
    switch (JsonReadFlatEntities(json, tableName, out, entityBytes, room)) {
    case CJsonSerializer::ListRead::Read:
        return true;
    case CJsonSerializer::ListRead::TooLarge:
        CJsonSerializer::LogListTooLarge(tableName, function);
        return false;
    case CJsonSerializer::ListRead::NotFlat:
        break;
    }
    // Not an array of flat objects: read through a tree.
    Json::Value root;
    if (!CJsonSerializer::ReadTree(json, root, function, "a '" + tableName + "' list")) {
        return false;
    }
    if (!root.isArray()) {
        JsonLogForm(function, "a list of entities");
        return false;
    }
    EntityList entities;
    entities.reserve(root.size());
    size_t rowBytes = 0;
    for (const Json::Value& item : root) {
        if (!item.isObject()) {
            JsonLogForm(function, "a list of entities");
            return false;
        }
        EntityPtr entity = JsonReadEntity(item, tableName, function);
        if (!entity) {
            return false;
        }
        entityBytes += JsonTreeEntityBytes(*entity, item, rowBytes);
        if (entityBytes > CJsonSerializer::ListEntityBound() || (room != nullptr && !room->Take(entityBytes))) {
            CJsonSerializer::LogListTooLarge(tableName, function);
            return false;
        }
        entities.push_back(std::move(entity));
    }
    out = std::move(entities);
    return true;
}

// Entities of the table filed by the key the function gives, a later one replacing an earlier one.
template <class Map, class KeyOf>
bool JsonReadEntityMap(const std::string& json, const std::string& tableName, Map& entities, KeyOf keyOf)
{
    EntityList list;
    size_t entityBytes = 0;
    if (!JsonReadEntities(json, tableName, list, "CJsonSerializer::Deserialize", entityBytes, nullptr)) {
        return false;
    }
    for (EntityPtr& entity : list) {
        auto key = keyOf(*entity);
        entities[key] = std::move(entity);
    }
    return true;
}

void JsonWriteMembers(const CSerializationInfo& node, std::string& out);

void JsonAppendMember(std::string& out, const std::string& name, const std::string& value)
{
    if (!out.empty()) {
        out += ',';
    }
    out += CJsonSerializer::QuoteText(name);
    out += ':';
    out += value;
}

std::string JsonNodeObject(const CSerializationInfo& node)
{
    std::string members;
    JsonWriteMembers(node, members);
    return "{" + members + "}";
}

// Items grouped by name in the order of their first appearance: a name with one item becomes a member
// holding it, a name with several a member holding their array.
template <class Item, class Write>
void JsonAppendGrouped(std::string& out, const std::vector<std::pair<std::string, Item>>& items, Write write)
{
    std::vector<std::pair<std::string, std::vector<Item>>> groups;
    for (const auto& entry : items) {
        const std::string& name = entry.first;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.first == name; });
        if (it == groups.end()) {
            groups.push_back({name, {entry.second}});
        } else {
            it->second.push_back(entry.second);
        }
    }
    for (const auto& [name, group] : groups) {
        if (group.size() == 1) {
            JsonAppendMember(out, name, write(group[0]));
            continue;
        }
        std::string array = "[";
        for (size_t k = 0; k < group.size(); ++k) {
            array += (k == 0 ? "" : ",") + write(group[k]);
        }
        JsonAppendMember(out, name, array + "]");
    }
}

void JsonWriteMembers(const CSerializationInfo& node, std::string& out)
{
    std::vector<std::pair<std::string, int>> values;
    for (int i = 0; i < node.GetValueCount(); ++i) {
        values.emplace_back(node.GetValueKey(i), i);
    }
    JsonAppendGrouped(out, values, [&](int i) { return CJsonSerializer::QuoteText(node.GetValueText(i)); });
    std::vector<std::pair<std::string, const CSerializationInfo*>> children;
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (child->GetValueCount() != 0 || child->GetFirstChild() != nullptr) {
            children.emplace_back(child->GetName(), child);
        }
    }
    JsonAppendGrouped(out, children, [](const CSerializationInfo* child) { return JsonNodeObject(*child); });
}

// A member of an object found by its name in any case; none when absent.
const Json::Value* JsonMember(const Json::Value& object, const std::string& lowerName)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (LowerText(it.name()) == lowerName) {
            return &*it;
        }
    }
    return nullptr;
}

}  // namespace

void JsonSetListEntityBoundForTest(size_t bytes)
{
    g_listEntityBoundForTest.store(bytes, std::memory_order_relaxed);
}

void JsonUseListScan(bool use)
{
    g_jsonListScan.store(use, std::memory_order_relaxed);
}

bool CJsonSerializer::ReadTree(const std::string& json, Json::Value& root, const char* function,
                               const std::string& what)
{
    // The tree takes some twenty times the text (a member of a few bytes becomes a map node, a value and a string
    // of its own).
    if (json.size() > kMaxTreeBytes) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - A json text of %zu bytes for %s is refused: a document tree is read only up to %zu "
                      "MiB.\r\n",
                      json.size(), what.c_str(), kMaxTreeBytes >> 20);
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kMaxTreeDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value read;
    std::string errors;
    bool parsed = false;
    // The reader throws where it gives up rather than fails (nesting past its limit, memory): a text it gives
    // up on is refused like one it cannot parse, and no exception leaves a reader of outside input.
    try {
        parsed = reader->parse(json.data(), json.data() + json.size(), &read, &errors);
    } catch (const std::exception& e) {
        errors = e.what();
    }
    if (!parsed) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - Error raised when parse json text. %s\r\n", errors.c_str());
        return false;
    }
    root.swap(read);
    return true;
}

bool CJsonSerializer::ReadWholeNumber(const Json::Value& value, int64_t& number, int64_t min, int64_t max)
{
    // Read as text: jsoncpp's asInt() throws on a number past int, and a boolean is no number here.
    if (!value.isString() && !value.isNumeric()) {
        return false;
    }
    // A real that is a whole number (100000.0) is one: its text form would be "1e+05".
    if (value.type() == Json::realValue) {
        const double real = value.asDouble();
        constexpr double kTwoTo63 = 9223372036854775808.0;
        if (!std::isfinite(real) || real != std::trunc(real) || real < -kTwoTo63 || real >= kTwoTo63) {
            return false;
        }
        const auto whole = static_cast<int64_t>(real);
        if (whole < min || whole > max) {
            return false;
        }
        number = whole;
        return true;
    }
    return ParseWholeNumber(JsonValueText(value), number, min, max);
}

size_t CJsonSerializer::ListEntityBound()
{
    const size_t forTest = g_listEntityBoundForTest.load(std::memory_order_relaxed);
    return forTest != 0 ? forTest : kMaxListEntityBytes;
}

void CJsonSerializer::LogListTooLarge(const std::string& tableName, const char* function)
{
    WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                  "ERROR - The entities of a '%s' list would take more than %zu MiB: the list is refused.\r\n",
                  tableName.c_str(), ListEntityBound() >> 20);
}

std::string CJsonSerializer::QuoteText(const std::string& text)
{
    return JsonWrite(Json::Value(text));
}

bool CJsonSerializer::Deserialize(const std::string& json, CDBSchema& schema)
{
    const char* function = "CJsonSerializer::Deserialize";
    Json::Value root;
    if (!JsonParseObject(json, root, function, "a database schema")) {
        return false;
    }
    const Json::Value* tables = JsonMember(root, "tables");
    if (tables != nullptr && !tables->isNull() && !tables->isArray()) {
        JsonLogForm(function, "a database schema");
        return false;
    }
    // Read everything first, so a text of the wrong form leaves the schema as it was.
    std::vector<std::pair<std::string, std::vector<CKeyValueData>>> read;
    if (tables != nullptr && tables->isArray()) {
        for (const Json::Value& table : *tables) {
            const Json::Value* name = table.isObject() ? JsonMember(table, "name") : nullptr;
            const Json::Value* columns = table.isObject() ? JsonMember(table, "columns") : nullptr;
            if (name == nullptr || (columns != nullptr && !columns->isArray())) {
                JsonLogForm(function, "a database schema");
                return false;
            }
            std::vector<CKeyValueData> records;
            if (columns != nullptr) {
                for (const Json::Value& column : *columns) {
                    if (!column.isObject()) {
                        JsonLogForm(function, "a database schema");
                        return false;
                    }
                    records.push_back(JsonObjectRecord(column));
                }
            }
            read.emplace_back(JsonValueText(*name), std::move(records));
        }
    }
    const Json::Value* type = JsonMember(root, "adaptertype");
    const Json::Value* name = JsonMember(root, "name");
    schema.Clear();
    schema.SetAdapterType(type != nullptr ? JsonValueText(*type) : std::string());
    schema.SetName(name != nullptr ? JsonValueText(*name) : std::string());
    for (const auto& [tableName, records] : read) {
        std::shared_ptr<CDBTableSchema> table = schema.AddTable(tableName);
        CScopedLock lock(table->GetLock());
        for (const CKeyValueData& record : records) {
            table->AddColumn(record);
        }
    }
    return true;
}

bool CJsonSerializer::Deserialize(const std::string& json, const std::string& tableName, EntityMap& entities)
{
    return JsonReadEntityMap(json, tableName, entities, [](const CDBEntity& e) { return e.GetKey(); });
}

bool CJsonSerializer::Deserialize(const std::string& json, const std::string& tableName, EntityMap64& entities)
{
    return JsonReadEntityMap(json, tableName, entities, [](const CDBEntity& e) { return e.GetKey64(); });
}

bool CJsonSerializer::Deserialize(const std::string& json, const std::string& tableName, EntityList& entities,
                                  size_t* entityBytes, ListRoom* room)
{
    EntityList list;
    size_t bytes = 0;
    if (!JsonReadEntities(json, tableName, list, "CJsonSerializer::Deserialize", bytes, room)) {
        return false;
    }
    entities.insert(entities.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    if (entityBytes != nullptr) {
        *entityBytes = bytes;
    }
    return true;
}

CJsonSerializer::ListRead CJsonSerializer::DeserializeFlatList(const std::string& json, const std::string& tableName,
                                                               EntityList& entities, size_t* entityBytes,
                                                               ListRoom* room)
{
    EntityList list;
    size_t bytes = 0;
    const ListRead read = JsonReadFlatEntities(json, tableName, list, bytes, room);
    if (read == ListRead::TooLarge && room == nullptr) {
        CJsonSerializer::LogListTooLarge(tableName, "CJsonSerializer::DeserializeFlatList");
    }
    if (read != ListRead::Read) {
        return read;
    }
    entities.insert(entities.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    if (entityBytes != nullptr) {
        *entityBytes = bytes;
    }
    return read;
}

bool CJsonSerializer::Deserialize(const std::string& json, const std::string& tableName, EntityPtr& entity)
{
    const char* function = "CJsonSerializer::Deserialize";
    Json::Value root;
    if (!JsonParseObject(json, root, function, "an entity")) {
        return false;
    }
    EntityPtr created = JsonReadEntity(root, tableName, function);
    if (!created) {
        return false;
    }
    entity = std::move(created);
    return true;
}

bool CJsonSerializer::Deserialize(const std::string& json, std::string& value)
{
    const char* function = "CJsonSerializer::Deserialize";
    Json::Value root;
    if (!JsonParseObject(json, root, function, "an object")) {
        return false;
    }
    value = root.isMember("Value") ? JsonValueText(root["Value"]) : std::string();
    return true;
}

bool CJsonSerializer::FromJson(const std::string& json, CSerializable& object)
{
    Json::Value root;
    if (!JsonParseObject(json, root, "CJsonSerializer::FromJson", "an object")) {
        return false;
    }
    CSerializationInfo node(object.GetName());
    JsonReadNode(root, node);
    object.Deserialize(node);
    return true;
}

std::string CJsonSerializer::WriteInfo(const CSerializationInfo& node)
{
    std::string members;
    JsonWriteMembers(node, members);
    return members;
}

bool CJsonSerializer::Serialize(const std::map<std::string, std::string>& members, std::string& json)
{
    json = "{";
    bool first = true;
    for (const auto& [name, text] : members) {
        if (!first) {
            json += ',';
        }
        first = false;
        json += QuoteText(name) + ":" + QuoteText(text);
    }
    json += "}";
    return true;
}

std::string CJsonSerializer::ToJson(const CSerializable& object)
{
    CSerializationInfo root(object.GetName());
    object.Serialize(root);
    return "{" + WriteInfo(root) + "}";
}

std::string CJsonSerializer::ToJson(const CDBSchema& schema)
{
    Json::Value root(Json::objectValue);
    root["adaptertype"] = schema.GetAdapterType();
    root["name"] = schema.GetName();
    Json::Value& tables = root["tables"] = Json::Value(Json::arrayValue);
    for (const auto& table : schema.GetTables()) {
        Json::Value item(Json::objectValue);
        item["name"] = table->GetName();
        Json::Value& columns = item["columns"] = Json::Value(Json::arrayValue);
        for (const std::string& columnName : table->GetColumnNames()) {
            std::optional<CDBColumnSchema> column = table->GetColumn(columnName);
            if (!column) {
                continue;
            }
            Json::Value c(Json::objectValue);
            c["field"] = column->name;
            c["type"] = column->type;
            c["null"] = column->nullable ? "YES" : "NO";
            c["key"] = column->primary ? "PRI" : "";
            c["extra"] = column->autoIncrement ? "auto_increment" : "";
            columns.append(c);
        }
        tables.append(item);
    }
    return JsonWrite(root);
}
