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

// Calls `segment` with each segment of a key path "$a$$b%2$$c$" ("a", "b%2", "c") until it returns false; false
// for a text that is no key path (then nothing is called).
template <typename Segment>
bool XmlForEachSegment(const std::string& path, Segment segment)
{
    if (path.size() < 3 || path.front() != '$' || path.back() != '$') {
        return false;
    }
    for (size_t pos = 0; pos < path.size();) {
        const size_t end = path.find('$', pos + 1);
        if (path[pos] != '$' || end == std::string::npos || end == pos + 1) {
            return false;
        }
        pos = end + 1;
    }
    for (size_t pos = 0; pos < path.size();) {
        const size_t end = path.find('$', pos + 1);
        if (!segment(std::string_view(path).substr(pos + 1, end - pos - 1))) {
            break;
        }
        pos = end + 1;
    }
    return true;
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

}  // namespace

bool CXmlCfg::ToCfg(const std::string& xml, const std::vector<std::string>& repeatTags)
{
    Clear();
    XmlParseOutcome outcome;
    // The settings files are bounded so already, and no reply read here comes near it.
    XmlDocPtr doc = ParseXmlText(xml, kMaxSettingsFileSize, XmlReadEncoding(xml), outcome);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        const bool refused = outcome.refusal == XmlRefusal::Oversize || outcome.refusal == XmlRefusal::DocumentType ||
                             outcome.refusal == XmlRefusal::OverBounds;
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
    ReadElement(root, kNone, repeatTags);
    return true;
}

void CXmlCfg::ReadElement(const _xmlNode* element, uint32_t parent, const std::vector<std::string>& repeatTags)
{
    const std::string name = XmlNodeName(element);
    uint32_t node = kNone;
    if (std::find(repeatTags.begin(), repeatTags.end(), name) != repeatTags.end()) {
        // Numbered per parent from 1, the count kept under the unnumbered key.
        const uint32_t plain = MakeChild(parent, name);
        const int number = m_nodes[plain].count + 1;
        PathNode& counted = m_nodes[plain];
        counted.count = number;
        counted.hasCount = true;
        counted.countText = std::to_string(number);
        node = MakeChild(parent, name + "%" + std::to_string(number));
    } else {
        node = MakeChild(parent, name);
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
    AddToken(node, hasElements ? XmlTrimBlank(text) : std::move(text));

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
        AddToken(MakeChild(node, attrName), std::move(value));
    }

    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            ReadElement(child, node, repeatTags);
        }
    }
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
    // The elements open, outermost first: each the child of the one before.
    std::vector<uint32_t> open;
    std::string out;
    auto closeTop = [&] {
        out.append(open.size() - 1, '\t');
        out += "</" + XmlElementName(m_nodes[open.back()].segment) + ">\r\n";
        open.pop_back();
    };
    const size_t count = m_tokens.size();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t node = m_tokens[i].node;
        const std::vector<uint32_t> chain = ChainOf(node);
        if (chain.empty()) {
            continue;  // a key that is no key path
        }
        while (!open.empty() && !(open.size() < chain.size() && chain[open.size() - 1] == open.back())) {
            closeTop();
        }
        // Ancestors without a token of their own are opened here.
        for (size_t k = open.size(); k + 1 < chain.size(); ++k) {
            out.append(open.size(), '\t');
            out += "<" + XmlElementName(m_nodes[chain[k]].segment) + ">\r\n";
            open.push_back(chain[k]);
        }
        const std::string name = XmlElementName(m_nodes[node].segment);
        out.append(open.size(), '\t');
        out += "<" + name + ">" + XmlEscapeValue(m_tokens[i].value);
        const bool hasChildren = i + 1 < count && IsAncestor(node, m_tokens[i + 1].node);
        if (hasChildren) {
            out += "\r\n";
            open.push_back(node);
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

namespace {

const std::string g_xmlCfgEmpty;

// The index's key of a child: its parent's number, then its segment.
std::string XmlChildKey(uint32_t parent, std::string_view segment)
{
    std::string key(sizeof parent, '\0');
    std::memcpy(key.data(), &parent, sizeof parent);
    key.append(segment);
    return key;
}

// The parent number of a key that is no key path: none is ever made.
constexpr uint32_t kXmlRawKey = UINT32_MAX - 1;

}  // namespace

uint32_t CXmlCfg::Child(uint32_t parent, const std::string& segment) const
{
    const auto found = m_index.find(XmlChildKey(parent, segment));
    return found == m_index.end() ? kNone : found->second;
}

uint32_t CXmlCfg::MakeChild(uint32_t parent, const std::string& segment, bool path)
{
    const auto [it, made] =
        m_index.try_emplace(XmlChildKey(path ? parent : kXmlRawKey, segment), static_cast<uint32_t>(m_nodes.size()));
    if (made) {
        PathNode& node = m_nodes.emplace_back();
        node.parent = path ? parent : kNone;
        node.path = path;
        node.segment = segment;
    }
    return it->second;
}

uint32_t CXmlCfg::FindNode(const std::string& key) const
{
    uint32_t node = kNone;
    bool found = true;
    std::string segment;
    const bool path = XmlForEachSegment(key, [&](std::string_view piece) {
        segment.assign(piece);
        node = Child(node, segment);
        found = node != kNone;
        return found;
    });
    if (!path) {
        return Child(kXmlRawKey, key);
    }
    return found ? node : kNone;
}

uint32_t CXmlCfg::MakeNode(const std::string& key)
{
    uint32_t node = kNone;
    std::string segment;
    const bool path = XmlForEachSegment(key, [&](std::string_view piece) {
        segment.assign(piece);
        node = MakeChild(node, segment);
        return true;
    });
    return path ? node : MakeChild(kNone, key, false);
}

uint32_t CXmlCfg::AddToken(uint32_t node, std::string value)
{
    const uint32_t index = static_cast<uint32_t>(m_tokens.size());
    m_tokens.push_back({node, std::move(value)});
    m_nodes[node].latestToken = index;
    return index;
}

std::vector<uint32_t> CXmlCfg::ChainOf(uint32_t node) const
{
    std::vector<uint32_t> chain;
    if (!m_nodes[node].path) {
        return chain;
    }
    for (uint32_t at = node; at != kNone; at = m_nodes[at].parent) {
        chain.push_back(at);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

bool CXmlCfg::IsAncestor(uint32_t ancestor, uint32_t node) const
{
    if (!m_nodes[node].path) {
        return false;
    }
    for (uint32_t at = m_nodes[node].parent; at != kNone; at = m_nodes[at].parent) {
        if (at == ancestor) {
            return true;
        }
    }
    return false;
}

std::string CXmlCfg::KeyOf(uint32_t node) const
{
    if (!m_nodes[node].path) {
        return m_nodes[node].segment;
    }
    std::string key;
    for (uint32_t at : ChainOf(node)) {
        key += '$';
        key += m_nodes[at].segment;
        key += '$';
    }
    return key;
}

int CXmlCfg::Add(const std::string& key, const std::string& value)
{
    AddToken(MakeNode(key), value);
    return 1;
}

bool CXmlCfg::SetValue(const std::string& path, const std::string& value)
{
    const uint32_t found = FindNode(path);
    if (found != kNone && m_nodes[found].latestToken != kNone) {
        m_tokens[m_nodes[found].latestToken].value = value;
        return true;
    }
    // Every piece between dollar signs but the last names an ancestor ("$a$", "$a$$b$").
    std::vector<std::string> pieces;
    for (size_t pos = 0; pos < path.size();) {
        const size_t end = std::min(path.find('$', pos), path.size());
        if (end > pos) {
            pieces.push_back(path.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    uint32_t ancestor = kNone;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        ancestor = MakeChild(ancestor, pieces[i]);
        if (m_nodes[ancestor].latestToken == kNone) {
            AddToken(ancestor, std::string());
        }
    }
    AddToken(MakeNode(path), value);
    return true;
}

bool CXmlCfg::Exists(const std::string& key) const
{
    const uint32_t node = FindNode(key);
    return node != kNone && m_nodes[node].latestToken != kNone;
}

std::string CXmlCfg::GetName(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return {};
    }
    return KeyOf(m_tokens[static_cast<size_t>(index)].node);
}

const std::string& CXmlCfg::GetValueAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return g_xmlCfgEmpty;
    }
    return m_tokens[static_cast<size_t>(index)].value;
}

int CXmlCfg::GetItemCount(const std::string& key) const
{
    const uint32_t node = FindNode(key);
    return node == kNone ? 0 : m_nodes[node].count;
}

void CXmlCfg::SetItemCount(const std::string& key, int count)
{
    PathNode& node = m_nodes[MakeNode(key)];
    node.count = count;
    node.hasCount = true;
    node.countText = std::to_string(count);
}

const std::string& CXmlCfg::GetValue(const std::string& key) const
{
    const uint32_t node = FindNode(key);
    if (node == kNone) {
        return g_xmlCfgEmpty;
    }
    const PathNode& found = m_nodes[node];
    if (found.latestToken != kNone) {
        return m_tokens[found.latestToken].value;
    }
    return found.hasCount ? found.countText : g_xmlCfgEmpty;
}

const std::string& CXmlCfg::GetTokenValue(const std::string& key) const
{
    const uint32_t node = FindNode(key);
    return node == kNone || m_nodes[node].latestToken == kNone ? g_xmlCfgEmpty
                                                                : m_tokens[m_nodes[node].latestToken].value;
}

const std::string& CXmlCfg::GetValue(const std::string& path, const std::string& name) const
{
    if (!name.empty() && name[0] == '$') {
        return GetValue(path + name);
    }
    return GetValue(path + "$" + name + "$");
}

void CXmlCfg::RemoveAll()
{
    m_tokens.clear();
    for (PathNode& node : m_nodes) {
        node.latestToken = kNone;
    }
}

void CXmlCfg::Clear()
{
    m_tokens.clear();
    m_nodes.clear();
    m_index.clear();
}
