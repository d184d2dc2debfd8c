#include "entity/XmlSerializer.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/ReplacingFile.h"
#include "core/TextUtil.h"
#include "core/XmlParse.h"
#include "entity/Serializable.h"
#include "entity/SerializationInfo.h"

#include <libxml/tree.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* XmlEncodingName(int encoding)
{
    switch (encoding) {
    case kXmlNoDeclaredEncoding:
        return nullptr;
    case kXmlUsAscii:
        return "US-ASCII";
    case kXmlUtf8:
        return "UTF-8";
    case kXmlUtf16:
        return "UTF-16";
    default:
        return "Windows-1252";
    }
}

// The five entities, and what XML 1.0 cannot carry as plain text: a CR is kept as a character reference
// (parsers fold a raw one into LF) and the other control characters, which no XML 1.0 document can hold,
// are left out.
std::string XmlEscapeValue(const std::string& text)
{
    std::string escaped = EscapeXmlText(text);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "&#13;";
        } else if (byte < 0x20 && c != '\t' && c != '\n') {
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

void XmlWriteNodes(const CSerializationInfo* node, int depth, std::string& out)
{
    for (; node != nullptr; node = node->GetNext()) {
        const CSerializationInfo* child = node->GetFirstChild();
        if (node->GetValueCount() == 0 && child == nullptr) {
            continue;
        }
        std::string indent(static_cast<size_t>(depth), '\t');
        out += indent + "<" + node->GetName() + ">\r\n";
        for (int i = 0; i < node->GetValueCount(); ++i) {
            const std::string& key = node->GetValueKey(i);
            out += indent + "\t<" + key + ">" + XmlEscapeValue(node->GetValueText(i)) + "</" + key + ">\r\n";
        }
        XmlWriteNodes(child, depth + 1, out);
        out += indent + "</" + node->GetName() + ">\r\n";
    }
}

// The next code point of UTF-8 text; an invalid sequence gives U+FFFD and one byte.
char32_t XmlNextCodePoint(const std::string& text, size_t& i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + static_cast<size_t>(k)) & 0x3F);
    }
    i += static_cast<size_t>(length);
    return cp;
}

// UTF-8 text as bytes of the declared encoding.
std::string XmlEncodeDocument(const std::string& text, int encoding)
{
    if (encoding == kXmlNoDeclaredEncoding || encoding == kXmlUtf8) {
        return text;
    }
    std::string out;
    if (encoding == kXmlUtf16) {
        out = "\xFF\xFE";  // little-endian byte order mark
        auto put = [&](char32_t unit) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>((unit >> 8) & 0xFF);
        };
        for (size_t i = 0; i < text.size();) {
            char32_t cp = XmlNextCodePoint(text, i);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                put(0xD800 + (cp >> 10));
                put(0xDC00 + (cp & 0x3FF));
            } else {
                put(cp);
            }
        }
        return out;
    }
    // US-ASCII and Windows-1252: ASCII bytes, everything else as character references.
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        out += "&#" + std::to_string(static_cast<uint32_t>(XmlNextCodePoint(text, i))) + ";";
    }
    return out;
}

bool XmlHasElementChildren(const xmlNode* element)
{
    for (const xmlNode* c = element->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            return true;
        }
    }
    return false;
}

// The element's own text.
std::string XmlElementText(const xmlNode* element)
{
    std::string text;
    for (const xmlNode* c = element->children; c != nullptr; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr) {
            text += reinterpret_cast<const char*>(c->content);
        }
    }
    return text;
}

std::string XmlElementName(const xmlNode* element)
{
    return LowerText(reinterpret_cast<const char*>(element->name));
}

void XmlReadElement(const xmlNode* element, CSerializationInfo& node, bool keepEmptyValues)
{
    node.SetName(XmlElementName(element));
    CSerializationInfo* lastChild = nullptr;
    for (const xmlNode* c = element->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (XmlHasElementChildren(c)) {
            lastChild = lastChild == nullptr ? node.GetChild() : lastChild->AddListItem();
            XmlReadElement(c, *lastChild, keepEmptyValues);
            continue;
        }
        std::string text = XmlElementText(c);
        if (text.empty() && !keepEmptyValues) {
            continue;
        }
        node.AddValue(XmlElementName(c), std::move(text));
    }
}

const xmlNode* XmlNamedRoot(const xmlDoc& doc)
{
    const xmlNode* element = xmlDocGetRootElement(&doc);
    return element == nullptr || element->name == nullptr || element->name[0] == '\0' ? nullptr : element;
}

}  // namespace

std::string CXmlSerializer::ToXml(const CSerializable& object, int encoding)
{
    CSerializationInfo root(object.GetName());
    object.Serialize(root);
    std::string text = "<?xml version=\"1.0\"";
    if (const char* name = XmlEncodingName(encoding)) {
        text += " encoding=\"";
        text += name;
        text += "\"";
    }
    text += "?>\r\n";
    XmlWriteNodes(&root, 0, text);
    return text;
}

bool CXmlSerializer::ToXmlFile(const std::string& path, const CSerializable& object, int encoding)
{
    int error = 0;
    if (!CReplacingFile::Replace(path, XmlEncodeDocument(ToXml(object, encoding), encoding),
                                 CReplacingFile::Access::Kept, &error)) {
        WriteLogLevel(ZEM_LOG_SITE("CXmlSerializer::ToXmlFile"), 1,
                      "ERROR - Error raised when write to '%s' file. (%s)\r\n", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

bool CXmlSerializer::ReadTree(const std::string& text, CSerializationInfo& root, bool keepEmptyValues)
{
    XmlParseOutcome outcome;
    XmlDocPtr doc = ParseXmlText(text, kMaxSettingsFileSize, nullptr, outcome);
    const xmlNode* element = doc ? XmlNamedRoot(*doc) : nullptr;
    if (element == nullptr) {
        return false;
    }
    XmlReadElement(element, root, keepEmptyValues);
    return true;
}

bool CXmlSerializer::ReadUntrustedTree(std::string_view text, CSerializationInfo& root, size_t maxSize,
                                       const char* what, std::string& error)
{
    XmlParseOutcome outcome;
    XmlDocPtr doc = ParseXmlText(text, maxSize, nullptr, outcome);
    switch (outcome.refusal) {
    case XmlRefusal::Oversize:
        error = FormatText("%s text of %zu bytes is over the limit of %zu", what, text.size(), maxSize);
        return false;
    case XmlRefusal::Empty:
        error = FormatText("empty %s text", what);
        return false;
    case XmlRefusal::DocumentType:
        error = FormatText("document type declarations are not accepted in %s", what);
        return false;
    case XmlRefusal::OverBounds:
        error = FormatText("%s text past the bounds of a document, line %d: %s", what, outcome.line,
                           outcome.message.c_str());
        return false;
    case XmlRefusal::NotWellFormed:
        error = outcome.message.empty()
                    ? std::string("not well-formed XML")
                    : FormatText("not well-formed XML, line %d: %s", outcome.line, outcome.message.c_str());
        return false;
    case XmlRefusal::None:
        break;
    }
    const xmlNode* element = XmlNamedRoot(*doc);
    if (element == nullptr) {
        error = "no root element";
        return false;
    }
    XmlReadElement(element, root, true);
    return true;
}

bool CXmlSerializer::FromXml(const std::string& text, CSerializable& object)
{
    CSerializationInfo root;
    if (!ReadTree(text, root, true)) {
        return false;
    }
    object.Deserialize(root);
    return true;
}

bool CXmlSerializer::FromXmlFile(const std::string& path, CSerializable& object, SmallFileRead* read, FileNeed need)
{
    std::string text;
    std::string why;
    const SmallFileRead outcome = ReadSmallFile(path, text, kMaxSettingsFileSize, true, nullptr, &why);
    if (read != nullptr) {
        *read = outcome;
    }
    if (outcome == SmallFileRead::Missing && need == FileNeed::Optional) {
        WriteLog(ZEM_LOG_SITE("CXmlSerializer::FromXmlFile"),
                 "INFO - File(Path: %s) is not present: its defaults stand.\n", path.c_str());
        return false;
    }
    if (outcome != SmallFileRead::Read) {
        WriteLogLevel(ZEM_LOG_SITE("CXmlSerializer::FromXmlFile"), 1, "ERROR - Can't open file(Path: %s, %s)\n",
                      path.c_str(), why.c_str());
        return false;
    }
    CSerializationInfo root;
    if (!ReadTree(text, root, false)) {
        WriteLogLevel(ZEM_LOG_SITE("CXmlSerializer::FromXmlFile"), 1,
                      "ERROR - Error raised when parse '%s' xml.\r\n", path.c_str());
        return false;
    }
    object.Deserialize(root);
    return true;
}
