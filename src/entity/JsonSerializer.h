#pragma once
// JSON front end (jsoncpp): entities, entity lists and schemas as the management server sends them, and
// the key/value tree as JSON members.
//
// Forms:
//   entity  {"no":"1","name":"Gate",...}  member names are column names in any case; values are strings
//           (numbers, true/false and null are taken as their text, "1"/"0" and "")
//   list    [entity, entity, ...]
//   schema  {"adaptertype":"MARIADB","name":"zem","tables":[{"name":"TBL_Camera","columns":[
//            {"field":"no","type":"int(11)","null":"NO","key":"PRI","extra":"auto_increment"},...]},...]}
//   value   {"Value":"57"}

#include "entity/EntityTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CDBSchema;
class CSerializable;
class CSerializationInfo;
namespace Json {
class Value;
}

class CJsonSerializer {
public:
    // The entities of one list (all the pages of a streamed list together) may take this much memory, about: each
    // entity's object with its columns, and its texts too long to be kept inside a column. A list whose entities
    // would take more is refused with a line, whatever the size of its text: a row that names its key alone takes
    // some two hundred times its text as an entity.
    static constexpr size_t kMaxListEntityBytes = size_t{128} << 20;
    // A text read through a document tree (a list not in the common form, an array of flat objects; a schema, an
    // entity, an object), which takes some twenty times the text, is read only up to this size: a longer one is
    // refused with a line.
    static constexpr size_t kMaxTreeBytes = size_t{4} << 20;
    // A text read through a document tree nests at most this deep (the root is level 1): a deeper one is refused
    // with a line, as any text the reader cannot read.
    static constexpr int kMaxTreeDepth = 1000;

    enum class ListRead {
        Read,      // the entities were read
        NotFlat,   // not the common form: Deserialize reads it (with its lines)
        TooLarge,  // its entities would pass kMaxListEntityBytes: refused, with a line
    };

    // Where the entities of one list read in pieces (the pages of a streamed list) are counted: the read of a
    // piece hands it, row by row, what the piece's entities take so far, and stops (TooLarge) at a false answer.
    // Several threads may ask at once.
    class ListRoom {
    public:
        virtual ~ListRoom() = default;
        virtual bool Take(size_t pieceBytes) = 0;
    };

    // The one reader of JSON text into a document tree, for every text from outside: a text longer than
    // kMaxTreeBytes, nested deeper than kMaxTreeDepth or not JSON is refused with a log line (`function` its call
    // site, `what` what the text was to be: "a database schema", ...), nothing thrown, the root left as it was.
    static bool ReadTree(const std::string& json, Json::Value& root, const char* function, const std::string& what);
    // A value of such a tree that is to be a whole number within [min, max], sent as a JSON number (a real that is
    // whole, 100000.0, among them) or as its text (peers write either): false for any other value, a fraction, or
    // one past the range, nothing thrown.
    static bool ReadWholeNumber(const Json::Value& value, int64_t& number, int64_t min, int64_t max);

    // Each Deserialize returns false, after a log line, when the text does not parse, has another form or is
    // longer than kMaxTreeBytes (or deeper than kMaxTreeDepth) where it is read through a tree; the output is
    // then left as it was.

    // Replaces the schema's type, name and tables.
    static bool Deserialize(const std::string& json, CDBSchema& schema);
    // Entities made by the table name through the entity factory and read by their Deserialize from the
    // members (names in any case), so a column the text lacks is read as empty (0 or "") just as from
    // XML; the maps file them by key, a later one of the same key replacing the earlier. A list whose entities
    // would take more than kMaxListEntityBytes, or one not in the common form longer than kMaxTreeBytes, is refused.
    static bool Deserialize(const std::string& json, const std::string& tableName, EntityMap& entities);
    static bool Deserialize(const std::string& json, const std::string& tableName, EntityMap64& entities);
    // The list form also gives what the entities read take, about (`entityBytes`), and reads its rows within the
    // room of the list they are a piece of, when given.
    static bool Deserialize(const std::string& json, const std::string& tableName, EntityList& entities,
                            size_t* entityBytes = nullptr, ListRoom* room = nullptr);
    static bool Deserialize(const std::string& json, const std::string& tableName, EntityPtr& entity);
    // The common form of a list alone (an array of flat objects) into the entities, as Deserialize reads it,
    // and without a log line but for a list too large read without a room (with one, the caller knows whether
    // the list passed its bound): NotFlat, the entities untouched, for any other text, which Deserialize then
    // reads (with its lines). `entityBytes`, when given, gets what the entities read take, about. Several
    // threads may read at once.
    static ListRead DeserializeFlatList(const std::string& json, const std::string& tableName, EntityList& entities,
                                        size_t* entityBytes = nullptr, ListRoom* room = nullptr);
    // kMaxListEntityBytes, or the bound a test set in its place.
    static size_t ListEntityBound();
    // The line of a list refused because its entities would take more than ListEntityBound().
    static void LogListTooLarge(const std::string& tableName, const char* function);
    // The text of the "Value" member; "" when it is absent.
    static bool Deserialize(const std::string& json, std::string& value);
    // Reads a JSON object into a tree named after the object (member names in lower case, members holding
    // objects as children, arrays of objects as siblings of one name) and hands it to the object's
    // Deserialize; false, the object untouched, when the text is not a JSON object (or is longer than
    // kMaxTreeBytes).
    static bool FromJson(const std::string& json, CSerializable& object);

    // The members of the node's JSON object, without the braces: its values first ("key":"text"; a key
    // with several values as an array of texts), then its children ("name":{...}; siblings of one name as
    // an array of objects). Nodes with neither values nor children are left out.
    static std::string WriteInfo(const CSerializationInfo& node);
    // "{" + the members "\"%s\":\"%s\"" in ascending name order, escaped, joined by "," + "}".
    static bool Serialize(const std::map<std::string, std::string>& members, std::string& json);
    // The object as one JSON object: "{" + WriteInfo of the tree it writes + "}".
    static std::string ToJson(const CSerializable& object);
    // The schema in the form Deserialize reads.
    static std::string ToJson(const CDBSchema& schema);
    // A text as a quoted JSON string.
    static std::string QuoteText(const std::string& text);
};
