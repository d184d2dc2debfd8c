#include "core/XmlParse.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdint>
#include <mutex>

namespace {

// Errors the library raises without a parser at hand (a failed conversion of the input's encoding among them)
// go to its generic handler, stderr by default: here they go nowhere (the parser's own errors are kept below).
void XmlIgnoreGenericError(void*, const char*, ...) {}

// libxml2 wants its global state set up once, before threads parse at the same time. Its handlers are kept per
// thread: the default for new threads is set once, each parsing thread's own at each parse.
void InitXmlParser()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlThrDefSetGenericErrorFunc(nullptr, XmlIgnoreGenericError);
    });
    xmlSetGenericErrorFunc(nullptr, XmlIgnoreGenericError);
}

// The text's characters as the scan reads them: bytes, or the code units of a text in UTF-16 or UTF-32 (by its
// byte order mark or its first character, "<"), so that the markup characters are found whatever the encoding.
class XmlUnits {
public:
    explicit XmlUnits(std::string_view text) : m_text(text)
    {
        const auto starts = [&](std::string_view head) { return text.substr(0, head.size()) == head; };
        using namespace std::string_view_literals;
        if (starts("\x00\x00\xFE\xFF"sv) || starts("\x00\x00\x00<"sv)) {
            m_width = 4;
            m_bigEndian = true;
        } else if (starts("\xFF\xFE\x00\x00"sv) || starts("<\x00\x00\x00"sv)) {
            m_width = 4;
        } else if (starts("\xFE\xFF"sv) || starts("\x00<"sv)) {
            m_width = 2;
            m_bigEndian = true;
        } else if (starts("\xFF\xFE"sv) || starts("<\x00"sv)) {
            m_width = 2;
        }
    }
    size_t Count() const { return m_text.size() / m_width; }
    // The unit's value; any unit above 127 reads as 128 (no markup character).
    uint32_t operator[](size_t at) const
    {
        uint32_t value = 0;
        for (size_t k = 0; k < m_width; ++k) {
            const auto byte = static_cast<unsigned char>(m_text[at * m_width + (m_bigEndian ? k : m_width - 1 - k)]);
            value = (value << 8) | byte;
        }
        return value < 128 ? value : 128;
    }

private:
    std::string_view m_text;
    size_t m_width = 1;
    bool m_bigEndian = false;
};

// Scans the text for the bounds: false, with `outcome` telling where and what, for a text past one. Markup is
// followed as far as counting needs (comments, character data sections, processing instructions and quoted
// attribute values are passed over whole); a text that is not well-formed is left to the parser.
bool XmlWithinBounds(std::string_view text, XmlParseOutcome& outcome)
{
    const XmlUnits units(text);
    const size_t count = units.Count();
    const auto at = [&](size_t i, char c) { return i < count && units[i] == static_cast<uint32_t>(c); };
    const auto startsAt = [&](size_t i, std::string_view word) {
        for (size_t k = 0; k < word.size(); ++k) {
            if (!at(i + k, word[k])) {
                return false;
            }
        }
        return true;
    };
    int line = 1;
    // The next unit past `word` from i on (counting lines), or count when there is none.
    const auto skipPast = [&](size_t i, std::string_view word) {
        for (; i < count; ++i) {
            if (startsAt(i, word)) {
                return i + word.size();
            }
            if (units[i] == '\n') {
                ++line;
            }
        }
        return count;
    };
    const auto refuse = [&](std::string message) {
        outcome.refusal = XmlRefusal::OverBounds;
        outcome.line = line;
        outcome.errorCode = 0;
        outcome.message = std::move(message);
        return false;
    };
    size_t elements = 0;
    size_t depth = 0;
    for (size_t i = 0; i < count;) {
        const uint32_t c = units[i];
        if (c == '\n') {
            ++line;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        if (startsAt(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsAt(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsAt(i, "<!")) {
            // A document type declaration: the parser refuses it before anything it declares is read.
            return true;
        } else if (at(i + 1, '?')) {
            i = skipPast(i + 2, "?>");
        } else if (at(i + 1, '/')) {
            depth = depth > 0 ? depth - 1 : 0;
            i = skipPast(i + 2, ">");
        } else {
            if (++elements > kMaxXmlElements) {
                return refuse("more than " + std::to_string(kMaxXmlElements) + " elements");
            }
            // Each attribute has one quoted value, and quotes stand nowhere else in a start tag.
            size_t attributes = 0;
            uint32_t quote = 0;
            uint32_t last = 0;
            for (++i; i < count; ++i) {
                const uint32_t u = units[i];
                if (u == '\n') {
                    ++line;
                }
                if (quote != 0) {
                    if (u == quote) {
                        quote = 0;
                    }
                } else if (u == '"' || u == '\'') {
                    quote = u;
                    if (++attributes > kMaxXmlAttributes) {
                        return refuse("an element with more than " + std::to_string(kMaxXmlAttributes) +
                                      " attributes");
                    }
                } else if (u == '>' || u == '<') {
                    break;
                } else if (u != ' ' && u != '\t' && u != '\r' && u != '\n') {
                    last = u;
                }
            }
            if (at(i, '>')) {
                ++i;
            }
            if (last != '/' && ++depth > kMaxXmlDepth) {
                return refuse("elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels");
            }
        }
    }
    return true;
}

struct XmlParserCtxtFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

XmlParseOutcome& XmlOutcomeOf(void* context)
{
    return *static_cast<XmlParseOutcome*>(static_cast<xmlParserCtxt*>(context)->_private);
}

// Called before the internal subset is read: stopping here means no entity is ever declared.
void XmlRefuseInternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxt*>(context);
    XmlParseOutcome& outcome = XmlOutcomeOf(context);
    outcome.refusal = XmlRefusal::DocumentType;
    outcome.line = parser->input != nullptr ? parser->input->line : 0;
    outcome.errorCode = 0;
    outcome.message = "document type declarations are not accepted";
    xmlStopParser(parser);
}

void XmlKeepFirstError(void* context, xmlErrorPtr error)
{
    XmlParseOutcome& outcome = XmlOutcomeOf(context);
    if (error == nullptr || error->level < XML_ERR_ERROR || outcome.refusal == XmlRefusal::DocumentType ||
        !outcome.message.empty()) {
        return;
    }
    std::string message = error->message != nullptr ? error->message : "unknown error";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    outcome.line = error->line;
    outcome.errorCode = error->code;
    outcome.message = std::move(message);
}

}  // namespace

XmlDocPtr ParseXmlText(std::string_view text, size_t maxSize, const char* encoding, XmlParseOutcome& outcome)
{
    outcome = XmlParseOutcome();
    if (text.size() > maxSize || text.size() > static_cast<size_t>(INT_MAX)) {
        outcome.refusal = XmlRefusal::Oversize;
        return nullptr;
    }
    if (text.empty()) {
        outcome.refusal = XmlRefusal::Empty;
        return nullptr;
    }
    if (!XmlWithinBounds(text, outcome)) {
        return nullptr;
    }
    InitXmlParser();
    std::unique_ptr<xmlParserCtxt, XmlParserCtxtFree> context(xmlNewParserCtxt());
    if (!context || context->sax == nullptr) {
        outcome.refusal = XmlRefusal::NotWellFormed;
        return nullptr;
    }
    context->_private = &outcome;
    context->sax->serror = XmlKeepFirstError;
    context->sax->internalSubset = XmlRefuseInternalSubset;
    const int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDocPtr doc(xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, encoding,
                                    options));
    if (outcome.refusal == XmlRefusal::DocumentType) {
        return nullptr;
    }
    if (!doc) {
        outcome.refusal = XmlRefusal::NotWellFormed;
    }
    return doc;
}
