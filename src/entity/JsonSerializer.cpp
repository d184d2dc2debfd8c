#include "entity/JsonSerializer.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "entity/DBEntity.h"
#include "entity/DBSchema.h"
#include "entity/EntityFactory.h"
#include "entity/SerializationInfo.h"

#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool JsonParse(const std::string& json, Json::Value& root, const char* function)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors)) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - Error raised when parse json text. %s\r\n", errors.c_str());
        return false;
    }
    return true;
}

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
    if (!JsonParse(json, root, function)) {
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

// Entities of the table from an array of objects, or none when the text has another form.
bool JsonReadEntities(const std::string& json, const std::string& tableName, EntityList& out, const char* function)
{
    Json::Value root;
    if (!JsonParse(json, root, function)) {
        return false;
    }
    if (!root.isArray()) {
        JsonLogForm(function, "a list of entities");
        return false;
    }
    EntityList entities;
    entities.reserve(root.size());
    for (const Json::Value& item : root) {
        if (!item.isObject()) {
            JsonLogForm(function, "a list of entities");
            return false;
        }
        EntityPtr entity = JsonReadEntity(item, tableName, function);
        if (!entity) {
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
    if (!JsonReadEntities(json, tableName, list, "CJsonSerializer::Deserialize")) {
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

bool CJsonSerializer::Deserialize(const std::string& json, const std::string& tableName, EntityList& entities)
{
    EntityList list;
    if (!JsonReadEntities(json, tableName, list, "CJsonSerializer::Deserialize")) {
        return false;
    }
    entities.insert(entities.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    return true;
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
