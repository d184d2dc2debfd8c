#pragma once
// The field kinds of the recorder's status records, and the convention every record follows when it writes
// itself into a key/value tree and reads itself back:
//   - writing adds each field under its PascalCase key: whole numbers "%d" (Int) or "%u" (UInt, an int32 the
//     recorder counts unsigned), 64-bit numbers as decimal text, floating-point numbers "%g", flags "1" or "0",
//     texts unchanged;
//   - reading looks each field up under the lower-case form of its key (the XML reader lower-cases element
//     names); numbers read like atoi/atof (leading number, else 0), a flag is set only by the text "1", a
//     missing key gives 0, 0.0, false or "".
//
// A record lists its fields once, as an X-macro F(kind, Key), and expands that list into its members, its
// Get<Key>/Set<Key> pairs, its writer, its reader and its comparison with the macros below.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CSerializationInfo;

using XunText = std::string;
using XunInt = int32_t;
using XunUInt = int32_t;
using XunInt64 = int64_t;
using XunFloat = float;
using XunFlag = bool;
// A flag kept as a number (0 or 1), for records whose accessors take an int.
using XunIntFlag = int32_t;

void XunWriteText(CSerializationInfo& node, const char* key, const XunText& value);
void XunWriteInt(CSerializationInfo& node, const char* key, XunInt value);
void XunWriteUInt(CSerializationInfo& node, const char* key, XunUInt value);
void XunWriteInt64(CSerializationInfo& node, const char* key, XunInt64 value);
void XunWriteFloat(CSerializationInfo& node, const char* key, XunFloat value);
void XunWriteFlag(CSerializationInfo& node, const char* key, XunFlag value);
void XunWriteIntFlag(CSerializationInfo& node, const char* key, XunIntFlag value);

// `key` is the PascalCase key; the value is looked up under its lower-case form.
void XunReadText(const CSerializationInfo& node, const char* key, XunText& value);
void XunReadInt(const CSerializationInfo& node, const char* key, XunInt& value);
void XunReadUInt(const CSerializationInfo& node, const char* key, XunUInt& value);
void XunReadInt64(const CSerializationInfo& node, const char* key, XunInt64& value);
void XunReadFloat(const CSerializationInfo& node, const char* key, XunFloat& value);
void XunReadFlag(const CSerializationInfo& node, const char* key, XunFlag& value);
void XunReadIntFlag(const CSerializationInfo& node, const char* key, XunIntFlag& value);

// The node's name equals the element name, letter case aside.
bool XunIsElement(const CSerializationInfo& node, const char* element);

// A recorder's channel list text ("1,2,,5,") as numbers: empty pieces skipped, every other piece read like
// atoi (a piece that is no number gives 0), duplicates kept, in text order.
std::vector<int32_t> ParseXunChannelList(const std::string& text);

#define ZEM_XUN_FIELD_MEMBER(kind, key) Xun##kind m_##key{};
#define ZEM_XUN_FIELD_ACCESSORS(kind, key)             \
    Xun##kind Get##key() const { return m_##key; }     \
    void Set##key(Xun##kind value) { m_##key = std::move(value); }
#define ZEM_XUN_FIELD_WRITE(kind, key) XunWrite##kind(node, #key, m_##key);
#define ZEM_XUN_FIELD_READ(kind, key) XunRead##kind(node, #key, m_##key);
#define ZEM_XUN_FIELD_EQUAL(kind, key) &&m_##key == other.m_##key

// A record that is one element of plain fields: its declarations (in the class's public part; Deserialize
// reads nothing from a node of another name) ...
#define ZEM_XUN_FLAT_RECORD_DECLARATIONS(Class, element)                       \
    static constexpr const char* kElement = element;                           \
    std::string GetName() const override { return kElement; }                 \
    void Serialize(CSerializationInfo& node) const override;                   \
    void Deserialize(const CSerializationInfo& node) override;                 \
    bool operator==(const Class& other) const;

// ... and their definitions from the record's field list.
#define ZEM_XUN_FLAT_RECORD_METHODS(Class, FIELDS)                              \
    void Class::Serialize(CSerializationInfo& node) const                      \
    {                                                                          \
        node.SetName(kElement);                                                \
        FIELDS(ZEM_XUN_FIELD_WRITE)                                            \
    }                                                                          \
    void Class::Deserialize(const CSerializationInfo& node)                    \
    {                                                                          \
        if (XunIsElement(node, kElement)) {                                    \
            FIELDS(ZEM_XUN_FIELD_READ)                                         \
        }                                                                      \
    }                                                                          \
    bool Class::operator==(const Class& other) const                           \
    {                                                                          \
        return true FIELDS(ZEM_XUN_FIELD_EQUAL);                               \
    }
