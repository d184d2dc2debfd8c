#pragma once
// An XML document held as flat key paths: every element is a token whose key is its parent's key followed by
// "$name$" (the root is "$Root$", so "$Result$$Code$" names Code inside Result) and whose value is the
// element's own text. Elements whose tag is in the caller's repeat list are numbered per parent from 1,
// "$name%n$", and their count is kept under the unnumbered key. Attributes become keys like child elements
// ("$Root$$attr$"), in document order before the children. Keys compare exactly, case included; a missing key
// reads as "".
//
// Reading goes through ParseXmlText (core/XmlParse.h): at most kMaxSettingsFileSize bytes, no document type
// declaration (so no declared entity), no network access. The declared encoding is honoured ("euc-kr" is read as
// code page 949, its superset) and a document without a declaration that is not UTF-8 is read as code page 949. Writing gives UTF-8 with a declaration.

#include "core/FileUtil.h"
#include "core/TokenList.h"

#include <map>
#include <string>
#include <vector>

class CXmlCfg : public CTokenList {
public:
    CXmlCfg() = default;

    // Replaces the content with the document in `xml` (its bytes as received or stored). False, with a log
    // line, when there is no root element ("ERROR - Not found tag name from xml.") or the text is refused (over
    // the bound, with a document type declaration, or not well-formed: "ERROR - Error raised when tokenize
    // xml.", then a line saying why).
    bool ToCfg(const std::string& xml, const std::vector<std::string>& repeatTags = {});
    // Remembers the path, then reads (ReadSmallFile: a regular file of at most kMaxSettingsFileSize) and
    // parses the file. False when it cannot be read (logged as `need` says) or parsed; `read`, when given, tells
    // which.
    bool ToCfgCore(const std::string& path, const std::vector<std::string>& repeatTags = {},
                   SmallFileRead* read = nullptr, FileNeed need = FileNeed::Required);

    // Writes the tokens in list order as indented XML to the path, or to the remembered path when it is empty.
    // The file is replaced whole, never left half-written. False (logged) when it cannot be written.
    bool ToXml2(const std::string& path = "");
    // The tokens as indented XML text without the declaration: one element per token in token order, nested by
    // key path, named by the path's last segment with the repeat number dropped, a tab per level, each line
    // ended with "\r\n".
    std::string BuildXmlText() const;
    // The text of the file ToXml2 writes: the UTF-8 declaration, then BuildXmlText.
    std::string BuildXmlFileText() const;

    // The repeat count kept under an unnumbered key, 0 when none. Setting one creates it when absent.
    int GetItemCount(const std::string& key) const;
    void SetItemCount(const std::string& key, int count);

    // A token's value; for a key that only holds a repeat count, the count as decimal text; else "".
    using CTokenList::GetValue;
    const std::string& GetValue(const std::string& key) const;

    // The path ToCfgCore read from (and ToXml2 writes to by default).
    const std::string& GetFilePath() const { return m_filePath; }
    void SetFilePath(const std::string& path) { m_filePath = path; }

    // Empties tokens and repeat counts (CTokenList::RemoveAll keeps the counts).
    void Clear();

private:
    struct ItemCount {
        int count = 0;
        std::string text;
    };
    std::map<std::string, ItemCount> m_itemCounts;
    std::string m_filePath;
};
