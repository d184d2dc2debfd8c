#pragma once
// XML front end of the key/value tree: writes a serialisable object as tab-indented XML with CR LF line
// ends, and reads XML back into a tree through ParseXmlText (core/XmlParse.h): bounded, no document type
// declaration, no network access.

#include "core/FileUtil.h"

#include <cstddef>
#include <string>
#include <string_view>

class CSerializable;
class CSerializationInfo;

// The encoding a written document declares.
enum XmlEncoding : int {
    kXmlNoDeclaredEncoding = 0,  // no encoding attribute; the text is UTF-8
    kXmlUsAscii = 1,             // "US-ASCII"
    kXmlUtf8 = 2,                // "UTF-8"
    kXmlUtf16 = 3,               // "UTF-16"
    // any other value: "Windows-1252"
};

class CXmlSerializer {
public:
    // "<?xml version=\"1.0\"" + (for a non-zero encoding) " encoding=\"%s\"" + "?>\r\n", then the tree the
    // object writes into a fresh node named after it: every node with values or children as an element
    // on lines of its own indented by one tab per depth, each value as "<key>value</key>" one tab deeper,
    // children after the values; a node with neither writes nothing. The text is UTF-8 whatever the
    // declaration says; only ToXmlFile writes the declared encoding.
    static std::string ToXml(const CSerializable& object, int encoding = kXmlNoDeclaredEncoding);
    // Writes ToXml's text to the file in the declared encoding, creating or replacing it. Characters the
    // encoding cannot hold are written as character references.
    static bool ToXmlFile(const std::string& path, const CSerializable& object,
                          int encoding = kXmlNoDeclaredEncoding);

    // Reads the text into a tree from its root element and hands the root to the object's Deserialize;
    // false, the object untouched, when the text does not parse (over kMaxSettingsFileSize bytes, with a
    // document type declaration, or not well-formed) or has no root element. Element names
    // are lower-cased; an element without child elements becomes a value of its parent (its text, the
    // entities decoded once); an element with child elements becomes a node, the first one the parent's
    // child and later ones its siblings in document order; attributes and the text of elements that have
    // child elements are dropped.
    static bool FromXml(const std::string& text, CSerializable& object);
    // The same for a file (ReadSmallFile: a regular file of at most kMaxSettingsFileSize); here an element
    // without text stores no value. `read`, when given, tells whether the file was read (false then means
    // it did not parse) or why not.
    static bool FromXmlFile(const std::string& path, CSerializable& object, SmallFileRead* read = nullptr,
                            FileNeed need = FileNeed::Required);
    // Reads the text into the tree rooted at `root` without calling anyone; false when it does not parse.
    static bool ReadTree(const std::string& text, CSerializationInfo& root, bool keepEmptyValues = true);
    // ReadTree (empty values kept) with the caller's bound, saying why a text is refused: a text over
    // `maxSize` bytes is refused before parsing, and a document type declaration ends the parse before its
    // internal subset is read, so no entity is ever declared, expanded or fetched, and no DTD is loaded.
    // False with `error` saying why (`what` names the text there, e.g. "metadata"), `root` then in
    // an unspecified state, for such a text, an empty one, or one that is not well-formed XML (an
    // undeclared entity reference among others).
    static bool ReadUntrustedTree(std::string_view text, CSerializationInfo& root, size_t maxSize,
                                  const char* what, std::string& error);
};
