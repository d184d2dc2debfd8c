#include "recorder/XunRecordFields.h"

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"

namespace {

// The first value under the lower-case key; "" when there is none.
std::string XunFieldText(const CSerializationInfo& node, const char* key)
{
    return node.GetTextValue(LowerText(key));
}

}  // namespace

void XunWriteText(CSerializationInfo& node, const char* key, const XunText& value)
{
    node.AddValue(key, value);
}

void XunWriteInt(CSerializationInfo& node, const char* key, XunInt value)
{
    node.AddIntValue(key, value);
}

void XunWriteUInt(CSerializationInfo& node, const char* key, XunUInt value)
{
    node.AddUIntValue(key, static_cast<uint32_t>(value));
}

void XunWriteInt64(CSerializationInfo& node, const char* key, XunInt64 value)
{
    node.AddInt64Value(key, value);
}

void XunWriteFloat(CSerializationInfo& node, const char* key, XunFloat value)
{
    node.AddFloatValue(key, value);
}

void XunWriteFlag(CSerializationInfo& node, const char* key, XunFlag value)
{
    node.AddValue(key, value ? "1" : "0");
}

void XunWriteIntFlag(CSerializationInfo& node, const char* key, XunIntFlag value)
{
    node.AddValue(key, value != 0 ? "1" : "0");
}

void XunReadText(const CSerializationInfo& node, const char* key, XunText& value)
{
    value = XunFieldText(node, key);
}

void XunReadInt(const CSerializationInfo& node, const char* key, XunInt& value)
{
    value = CColumnValue::ParseInt(XunFieldText(node, key));
}

void XunReadUInt(const CSerializationInfo& node, const char* key, XunUInt& value)
{
    // Read back as it was written ("%u"), so that a negative value survives a round trip.
    value = static_cast<XunUInt>(CColumnValue::ParseUInt(XunFieldText(node, key)));
}

void XunReadInt64(const CSerializationInfo& node, const char* key, XunInt64& value)
{
    value = CColumnValue::ParseInt64(XunFieldText(node, key));
}

void XunReadFloat(const CSerializationInfo& node, const char* key, XunFloat& value)
{
    value = CColumnValue::ParseFloat(XunFieldText(node, key));
}

void XunReadFlag(const CSerializationInfo& node, const char* key, XunFlag& value)
{
    value = XunFieldText(node, key) == "1";
}

void XunReadIntFlag(const CSerializationInfo& node, const char* key, XunIntFlag& value)
{
    value = XunFieldText(node, key) == "1" ? 1 : 0;
}

bool XunIsElement(const CSerializationInfo& node, const char* element)
{
    return EqualsNoCase(node.GetName(), element);
}

std::vector<int32_t> ParseXunChannelList(const std::string& text)
{
    return CColumnValue::ParseIntList(text, ",");
}
