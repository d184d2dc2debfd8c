#pragma once
// An XML document held as key paths: every element is a token whose key is its parent's key followed by
// "$name$" (the root is "$Root$", so "$Result$$Code$" names Code inside Result) and whose value is the
// element's own text. Elements whose tag is in the caller's repeat list are numbered per parent from 1,
// "$name%n$", and their count is kept under the unnumbered key. Attributes become keys like child elements
// ("$Root$$attr$"), in document order before the children. Keys compare exactly, case included; a missing key
// reads as "".
//
// Reading goes through ParseXmlText (core/XmlParse.h): at most kMaxSettingsFileSize bytes within the parse's
// bounds of elements, attributes and depth, no document type declaration (so no declared entity), no network
// access; a key costs its own name, not its whole path, so a document takes memory in proportion to its text. The
// declared encoding is honoured ("euc-kr" is read as
// code page 949, its superset) and a document without a declaration that is not UTF-8 is read as code page 949. Writing gives UTF-8 with a declaration.

#include "core/FileUtil.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

struct _xmlNode;

class CXmlCfg {
public:
    CXmlCfg() = default;

    // Replaces the content with the document in `xml` (its bytes as received or stored). False, with a log
    // line, when there is no root element ("ERROR - Not found tag name from xml.") or the text is refused (over
    // the bound, with a document type declaration, past the parse's bounds or not well-formed: "ERROR - Error
    // raised when tokenize xml.", then a line saying why).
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

    // Appends a token and points the lookup of the key at it; an older token with the same key stays in the
    // list. Returns 1.
    int Add(const std::string& key, const std::string& value);
    // When a token with that key path exists, replaces its value in place. Otherwise adds a token with an empty
    // value for every missing ancestor of the "$a$$b$$c$" path ("$a$", then "$a$$b$"), then the path itself.
    // Returns true.
    bool SetValue(const std::string& path, const std::string& value);

    // A token's value; for a key that only holds a repeat count, the count as decimal text; else "".
    const std::string& GetValue(const std::string& key) const;
    // The value under path + "$" + name + "$", or path + name when the name begins with "$".
    const std::string& GetValue(const std::string& path, const std::string& name) const;
    // A token's value only (a repeat count is none); "" when the key has no token.
    const std::string& GetTokenValue(const std::string& key) const;
    bool Exists(const std::string& key) const;

    // The repeat count kept under an unnumbered key, 0 when none. Setting one creates it when absent.
    int GetItemCount(const std::string& key) const;
    void SetItemCount(const std::string& key, int count);

    int GetCount() const { return static_cast<int>(m_tokens.size()); }
    // Token key and value by index; "" outside the list.
    std::string GetName(int index) const;
    const std::string& GetValueAt(int index) const;

    // The path ToCfgCore read from (and ToXml2 writes to by default).
    const std::string& GetFilePath() const { return m_filePath; }
    void SetFilePath(const std::string& path) { m_filePath = path; }

    // Drops the tokens; the repeat counts stay.
    void RemoveAll();
    // Empties tokens and repeat counts.
    void Clear();

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // One key path, kept as its last segment under its parent's path, so that a key costs its own name however
    // deep it lies: the text a document takes grows with the document, not with its depth times its size. A key
    // that is no "$..$" path is one segment of its own.
    struct PathNode {
        uint32_t parent = kNone;
        bool path = true;  // a "$segment$" under its parent; false: a key that is no key path
        std::string segment;
        uint32_t latestToken = kNone;  // the token the lookup gives
        int count = 0;                 // the repeat count kept under this key
        bool hasCount = false;
        std::string countText;
    };
    struct Token {
        uint32_t node;
        std::string value;
    };

    // The node of the key, kNone when there is none (or `create` it, with its ancestors).
    uint32_t FindNode(const std::string& key) const;
    uint32_t MakeNode(const std::string& key);
    uint32_t Child(uint32_t parent, const std::string& segment) const;
    uint32_t MakeChild(uint32_t parent, const std::string& segment, bool path = true);
    uint32_t AddToken(uint32_t node, std::string value);
    std::string KeyOf(uint32_t node) const;
    // The nodes from the outermost ancestor down to the node itself.
    std::vector<uint32_t> ChainOf(uint32_t node) const;
    bool IsAncestor(uint32_t ancestor, uint32_t node) const;
    // The element's tokens under the parent's node: its text, its attributes, then its children.
    void ReadElement(const _xmlNode* element, uint32_t parent, const std::vector<std::string>& repeatTags);

    std::deque<PathNode> m_nodes;
    // Parent number (4 bytes) and segment, or a key that is no path behind a marker byte, to the node.
    std::unordered_map<std::string, uint32_t> m_index;
    std::vector<Token> m_tokens;
    std::string m_filePath;
};
