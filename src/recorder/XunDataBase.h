#pragma once
// The recorder records read from and written to the flat key paths of a CXmlCfg document ("$Event$$AlarmIn$
// $AlarmInItem%1$$DwellTime$"), and the helpers their members share.

#include "recorder/XunRecordFields.h"

#include <string>

class CXmlCfg;

class CXunDataBase {
public:
    // Reads the record under the path; `number` above 0 is the record's repeat number (its element keyed
    // "$Element%n$"), 0 or less means not numbered. Reading never fails: missing members get 0 or "".
    virtual void LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number) = 0;
    // Adds the record's keys to the document.
    virtual void SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const = 0;
    virtual ~CXunDataBase() = default;
};

// A list of such records kept by key.
class CXunDataListBase {
public:
    // Replaces the list by the items of the document.
    virtual void LoadFromCfg(const CXmlCfg& doc) = 0;
    // Replaces the document's contents by the list.
    virtual void SaveToCfg(CXmlCfg& doc) const = 0;
    // The list as XML text (CXmlCfg::BuildXmlText of a document it was saved into).
    virtual std::string ToXmlText() const = 0;
    virtual ~CXunDataListBase() = default;
};

// The path of an item: the given path followed by "$element%n$" (n above 0) or "$element$".
std::string XunItemPath(const std::string& path, const char* element, int number);

// A member under "<path>$<name>$": numbers read from a non-empty text like atoi, else 0; texts as stored,
// "" when missing.
void XunCfgReadInt(const CXmlCfg& doc, const std::string& path, const char* name, XunInt& value);
void XunCfgReadText(const CXmlCfg& doc, const std::string& path, const char* name, XunText& value);
// Adds the member as a token: numbers as decimal text, texts as they are.
void XunCfgWriteInt(CXmlCfg& doc, const std::string& path, const char* name, XunInt value);
void XunCfgWriteText(CXmlCfg& doc, const std::string& path, const char* name, const XunText& value);

// Members of such records as X-macro lists F(kind, Name, initial value).
#define ZEM_XUN_CFG_MEMBER(kind, name, initial) Xun##kind m_##name{initial};
#define ZEM_XUN_CFG_ACCESSORS(kind, name, initial) ZEM_XUN_FIELD_ACCESSORS(kind, name)
#define ZEM_XUN_CFG_LOAD(kind, name, initial) XunCfgRead##kind(doc, itemPath, #name, m_##name);
#define ZEM_XUN_CFG_SAVE(kind, name, initial) XunCfgWrite##kind(doc, itemPath, #name, m_##name);
#define ZEM_XUN_CFG_EQUAL(kind, name, initial) &&m_##name == other.m_##name

// LoadFromCfg and SaveToCfg of an item that keeps its members, in list order, under
// "<path>$<element>%<number>$" (an item entry with an empty value written first).
#define ZEM_XUN_CFG_ITEM_METHODS(Class, element, FIELDS)                                  \
    void Class::LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number)      \
    {                                                                                    \
        const std::string itemPath = XunItemPath(path, element, number);                 \
        FIELDS(ZEM_XUN_CFG_LOAD)                                                         \
    }                                                                                    \
    void Class::SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const       \
    {                                                                                    \
        const std::string itemPath = XunItemPath(path, element, number);                 \
        doc.Add(itemPath, "");                                                           \
        FIELDS(ZEM_XUN_CFG_SAVE)                                                         \
    }
