#include "core/XmlParse.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <mutex>

namespace {

// libxml2 wants its global state set up once, before threads parse at the same time.
void InitXmlParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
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
