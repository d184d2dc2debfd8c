#include "core/XmlCfg.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/ReplacingFile.h"
#include "core/TextUtil.h"
#include "core/XmlParse.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace {

// The encoding named in the XML declaration at the start of the text, "" when there is none.
std::string XmlDeclaredEncoding(const std::string& xml)
{
    std::string_view head(xml.data(), std::min<size_t>(xml.size(), 200));
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        head.remove_prefix(3);
    }
    if (head.substr(0, 5) != "<?xml") {
        return {};
    }
    head = head.substr(0, head.find("?>"));
    size_t pos = head.find("encoding");
    if (pos == std::string_view::npos) {
        return {};
    }
    pos = head.find_first_of("\"'", pos);
    if (pos == std::string_view::npos) {
        return {};
    }
    size_t end = head.find(head[pos], pos + 1);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(head.substr(pos + 1, end - pos - 1));
}

// The encoding to read with instead of the declared one: code page 949 for the Korean names (it is a superset
// of EUC-KR, and peers that declare "euc-kr" send it), and for undeclared text that is not UTF-8.
const char* XmlReadEncoding(const std::string& xml)
{
    std::string declared = LowerText(XmlDeclaredEncoding(xml));
    if (declared == "euc-kr" || declared == "euckr" || declared == "ks_c_5601-1987" || declared == "cp949" ||
        declared == "uhc" || declared == "windows-949") {
        return "CP949";
    }
    if (declared.empty() && !IsValidUtf8(xml)) {
        return "CP949";
    }
    return nullptr;
}

std::string XmlNodeName(const xmlNode* node)
{
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix) {
        name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
    }
    return name;
}

bool XmlIsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string XmlTrimBlank(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Turns an element tree into tokens.
class XmlTokenizer {
public:
    XmlTokenizer(CXmlCfg& cfg, const std::vector<std::string>& repeatTags) : m_cfg(cfg), m_repeatTags(repeatTags) {}

    void Element(const xmlNode* element, const std::string& parentPath)
    {
        std::string name = XmlNodeName(element);
        std::string path;
        if (std::find(m_repeatTags.begin(), m_repeatTags.end(), name) != m_repeatTags.end()) {
            std::string plain = FormatText("%s$%s$", parentPath.c_str(), name.c_str());
            int number = ++m_counters[plain];
            m_cfg.SetItemCount(plain, number);
            path = FormatText("%s$%s%%%d$", parentPath.c_str(), name.c_str(), number);
        } else {
            path = FormatText("%s$%s$", parentPath.c_str(), name.c_str());
        }

        std::string text;
        bool hasElements = false;
        for (const xmlNode* child = element->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                if (child->content) {
                    text += reinterpret_cast<const char*>(child->content);
                }
            } else if (child->type == XML_ELEMENT_NODE) {
                hasElements = true;
            }
        }
        // The line breaks and indentation around child elements are layout, not value.
        m_cfg.Add(path, hasElements ? XmlTrimBlank(text) : text);

        for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
            std::string value;
            for (const xmlNode* part = attr->children; part; part = part->next) {
                if (part->type == XML_TEXT_NODE && part->content) {
                    value += reinterpret_cast<const char*>(part->content);
                }
            }
            std::string attrName = reinterpret_cast<const char*>(attr->name);
            if (attr->ns && attr->ns->prefix) {
                attrName = std::string(reinterpret_cast<const char*>(attr->ns->prefix)) + ":" + attrName;
            }
            m_cfg.Add(FormatText("%s$%s$", path.c_str(), attrName.c_str()), value);
        }

        for (const xmlNode* child = element->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                Element(child, path);
            }
        }
    }

private:
    CXmlCfg& m_cfg;
    const std::vector<std::string>& m_repeatTags;
    std::map<std::string, int> m_counters;
};

// The segments of a key path "$a$$b%2$$c$" ("a", "b%2", "c"); empty for a text that is not a key path.
std::vector<std::string> XmlPathSegments(const std::string& path)
{
    std::vector<std::string> segments;
    if (path.size() < 3 || path.front() != '$' || path.back() != '$') {
        return {};
    }
    size_t pos = 0;
    while (pos < path.size()) {
        if (path[pos] != '$') {
            return {};
        }
        size_t end = path.find('$', pos + 1);
        if (end == std::string::npos || end == pos + 1) {
            return {};
        }
        segments.push_back(path.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return segments;
}

std::string XmlElementName(const std::string& segment)
{
    return segment.substr(0, segment.find('%'));
}

// Element text: the five entities, and CR as a character reference so that it survives the parser's line-end
// normalisation.
std::string XmlEscapeValue(const std::string& value)
{
    std::string escaped = EscapeXmlText(value);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        if (c == '\r') {
            out += "&#13;";
        } else {
            out += c;
        }
    }
    return out;
}

bool XmlIsChildPath(const std::string& path, const std::string& parent)
{
    return path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 && path[parent.size()] == '$';
}

}  // namespace

bool CXmlCfg::ToCfg(const std::string& xml, const std::vector<std::string>& repeatTags)
{
    Clear();
    XmlParseOutcome outcome;
    // The settings files are bounded so already, and no reply read here comes near it.
    XmlDocPtr doc = ParseXmlText(xml, kMaxSettingsFileSize, XmlReadEncoding(xml), outcome);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        const bool refused = outcome.refusal == XmlRefusal::Oversize || outcome.refusal == XmlRefusal::DocumentType;
        if (!refused && (XmlIsBlank(xml) || outcome.errorCode == XML_ERR_DOCUMENT_EMPTY || doc)) {
            WriteLogLevel(ZEM_LOG_SITE("CXmlCfg::ToCfg"), 1, "ERROR - Not found tag name from xml.\r\n");
            return false;
        }
        WriteLogLevel(ZEM_LOG_SITE("CXmlCfg::ToCfg"), 1, "ERROR - Error raised when tokenize xml.\r\n");
        if (outcome.refusal == XmlRefusal::Oversize) {
            WriteLogLevel(ZEM_LOG_SITE("CXmlCfg::ToCfg"), 1,
                          "ERROR - XML text of %zu bytes is over the limit of %zu.\r\n", xml.size(),
                          kMaxSettingsFileSize);
        } else if (!outcome.message.empty()) {
            WriteLogLevel(ZEM_LOG_SITE("CXmlCfg::ToCfg"), 1, "ERROR - XML line %d: %s\r\n", outcome.line,
                          outcome.message.c_str());
        }
        return false;
    }
    XmlTokenizer(*this, repeatTags).Element(root, "");
    return true;
}

bool CXmlCfg::ToCfgCore(const std::string& path, const std::vector<std::string>& repeatTags, SmallFileRead* read,
                        FileNeed need)
{
    m_filePath = path;
    WriteLog(ZEM_LOG_SITE("CXmlCfg::ToCfgCore"), "INFO - Try parse '%s' xml.\r\n", path.c_str());
    std::string xml;
    std::string why;
    const SmallFileRead outcome = ReadSmallFile(path, xml, kMaxSettingsFileSize, true, nullptr, &why);
    if (read != nullptr) {
        *read = outcome;
    }
    if (outcome != SmallFileRead::Read) {
        Clear();
        if (outcome == SmallFileRead::Missing && need == FileNeed::Optional) {
            WriteLog(ZEM_LOG_SITE("CXmlCfg::ToCfgCore"), "INFO - '%s' xml is not present: its defaults stand.\r\n",
                     path.c_str());
            return false;
        }
        WriteLogLevel(ZEM_LOG_SITE("CXmlCfg::ToCfgCore"), 1, "ERROR - Error raised when read '%s' xml. (%s)\r\n",
                      path.c_str(), why.c_str());
        return false;
    }
    return ToCfg(xml, repeatTags);
}

std::string CXmlCfg::BuildXmlText() const
{
    struct Open {
        std::string path;
        std::string name;
    };
    std::vector<Open> open;
    std::string out;
    auto closeTop = [&] {
        out.append(open.size() - 1, '\t');
        out += "</" + open.back().name + ">\r\n";
        open.pop_back();
    };
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        const std::string& path = GetName(i);
        std::vector<std::string> segments = XmlPathSegments(path);
        if (segments.empty()) {
            continue;
        }
        while (!open.empty() && !XmlIsChildPath(path, open.back().path)) {
            closeTop();
        }
        // Ancestors without a token of their own are opened here.
        std::string ancestor;
        for (size_t k = 0; k + 1 < segments.size(); ++k) {
            ancestor += "$" + segments[k] + "$";
            if (k < open.size()) {
                continue;
            }
            out.append(open.size(), '\t');
            out += "<" + XmlElementName(segments[k]) + ">\r\n";
            open.push_back({ancestor, XmlElementName(segments[k])});
        }
        std::string name = XmlElementName(segments.back());
        out.append(open.size(), '\t');
        out += "<" + name + ">" + XmlEscapeValue(GetValueAt(i));
        bool hasChildren = i + 1 < count && XmlIsChildPath(GetName(i + 1), path);
        if (hasChildren) {
            out += "\r\n";
            open.push_back({path, name});
        } else {
            out += "</" + name + ">\r\n";
        }
    }
    while (!open.empty()) {
        closeTop();
    }
    return out;
}

std::string CXmlCfg::BuildXmlFileText() const
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + BuildXmlText();
}

bool CXmlCfg::ToXml2(const std::string& path)
{
    const std::string target = path.empty() ? m_filePath : path;
    int error = ENOENT;
    if (target.empty() || !CReplacingFile::Replace(target, BuildXmlFileText(), CReplacingFile::Access::Kept, &error)) {
        WriteLogLevel(ZEM_LOG_SITE("CXmlCfg::ToXml2"), 1, "ERROR - Error raised when write to '%s' file. (%s)\r\n",
                      target.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

int CXmlCfg::GetItemCount(const std::string& key) const
{
    auto it = m_itemCounts.find(key);
    return it == m_itemCounts.end() ? 0 : it->second.count;
}

void CXmlCfg::SetItemCount(const std::string& key, int count)
{
    ItemCount& item = m_itemCounts[key];
    item.count = count;
    item.text = std::to_string(count);
}

const std::string& CXmlCfg::GetValue(const std::string& key) const
{
    if (!Exists(key)) {
        auto it = m_itemCounts.find(key);
        if (it != m_itemCounts.end()) {
            return it->second.text;
        }
    }
    return CTokenList::GetValue(key);
}

void CXmlCfg::Clear()
{
    RemoveAll();
    m_itemCounts.clear();
}
