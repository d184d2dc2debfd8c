#include "recorder/XunDataBase.h"

#include "core/XmlCfg.h"
#include "entity/ColumnValue.h"
#include "entity/KeyPath.h"

std::string XunItemPath(const std::string& path, const char* element, int number)
{
    return path + MakeIndexedKeyPath(element, number);
}

void XunCfgReadInt(const CXmlCfg& doc, const std::string& path, const char* name, XunInt& value)
{
    value = CColumnValue::ParseInt(doc.GetValue(path, name));
}

void XunCfgReadText(const CXmlCfg& doc, const std::string& path, const char* name, XunText& value)
{
    value = doc.GetValue(path, name);
}

void XunCfgWriteInt(CXmlCfg& doc, const std::string& path, const char* name, XunInt value)
{
    doc.Add(AppendKeyPath(path, name), CColumnValue::FormatInt(value));
}

void XunCfgWriteText(CXmlCfg& doc, const std::string& path, const char* name, const XunText& value)
{
    doc.Add(AppendKeyPath(path, name), value);
}
