#include "device/VDLMetaXml.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/XmlParserInit.h"
#include "entity/SerializationInfo.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <vector>

namespace {

// One open element. It becomes a node of the tree when its first child element starts; until then its
// text is gathered, to become a value of its parent when it ends.
struct VDLMetaOpenElement {
    std::string name;
    std::string text;
    CSerializationInfo* node = nullptr;
    CSerializationInfo* lastChild = nullptr;
};

struct VDLMetaSaxState {
    xmlParserCtxtPtr context = nullptr;
    CSerializationInfo* root = nullptr;
    std::vector<VDLMetaOpenElement> open;
    bool declaresDocumentType = false;
    std::string firstError;
};

VDLMetaSaxState& VDLMetaState(void* user)
{
    return *static_cast<VDLMetaSaxState*>(user);
}

// Makes the innermost open element a node of its parent (the root element is one from the start).
void VDLMetaMakeNode(VDLMetaSaxState& state)
{
    VDLMetaOpenElement& element = state.open.back();
    if (element.node != nullptr) {
        return;
    }
    VDLMetaOpenElement& parent = state.open[state.open.size() - 2];
    element.node = parent.lastChild == nullptr ? parent.node->GetChild() : parent.lastChild->AddListItem();
    parent.lastChild = element.node;
    element.node->SetName(element.name);
    element.text.clear();
}

void VDLMetaStartElement(void* user, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                         int, int, const xmlChar**)
{
    VDLMetaSaxState& state = VDLMetaState(user);
    VDLMetaOpenElement element;
    element.name = LowerText(reinterpret_cast<const char*>(localName));
    if (state.open.empty()) {
        element.node = state.root;
        element.node->SetName(element.name);
        state.open.push_back(std::move(element));
        return;
    }
    VDLMetaMakeNode(state);
    state.open.push_back(std::move(element));
}

void VDLMetaEndElement(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
{
    VDLMetaSaxState& state = VDLMetaState(user);
    if (state.open.empty()) {
        return;
    }
    VDLMetaOpenElement element = std::move(state.open.back());
    state.open.pop_back();
    if (element.node == nullptr && !state.open.empty()) {
        state.open.back().node->AddValue(element.name, std::move(element.text));
    }
}

void VDLMetaCharacters(void* user, const xmlChar* text, int length)
{
    VDLMetaSaxState& state = VDLMetaState(user);
    if (!state.open.empty() && state.open.back().node == nullptr && length > 0) {
        state.open.back().text.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    }
}

// A document type declaration ends the parse before its internal subset is read: no entity is declared.
void VDLMetaInternalSubset(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
{
    VDLMetaSaxState& state = VDLMetaState(user);
    state.declaresDocumentType = true;
    xmlStopParser(state.context);
}

void VDLMetaStructuredError(void* user, xmlErrorPtr error)
{
    VDLMetaSaxState& state = VDLMetaState(user);
    if (error == nullptr || error->level < XML_ERR_ERROR || !state.firstError.empty()) {
        return;
    }
    std::string message = error->message != nullptr ? error->message : "unknown error";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    state.firstError = FormatText("line %d: %s", error->line, message.c_str());
}

struct VDLMetaContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

bool ReadVDLMetaTree(std::string_view text, CSerializationInfo& root, std::string& error)
{
    if (text.size() > kVDLMetaMaxXmlSize) {
        error = FormatText("metadata text of %zu bytes is over the limit of %zu", text.size(), kVDLMetaMaxXmlSize);
        return false;
    }
    if (text.empty()) {
        error = "empty metadata text";
        return false;
    }
    InitXmlParser();
    std::unique_ptr<xmlParserCtxt, VDLMetaContextFree> context(
        xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size())));
    if (!context || context->sax == nullptr) {
        error = "no XML parser";
        return false;
    }
    // Only the callbacks below: no document is built, no DTD or entity is loaded, nothing is printed.
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = VDLMetaStartElement;
    handler.endElementNs = VDLMetaEndElement;
    handler.characters = VDLMetaCharacters;
    handler.ignorableWhitespace = VDLMetaCharacters;
    handler.cdataBlock = VDLMetaCharacters;
    handler.internalSubset = VDLMetaInternalSubset;
    handler.serror = VDLMetaStructuredError;
    *context->sax = handler;
    VDLMetaSaxState state;
    state.context = context.get();
    state.root = &root;
    context->userData = &state;
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);

    xmlParseDocument(context.get());
    if (state.declaresDocumentType) {
        error = "document type declarations are not accepted in metadata";
        return false;
    }
    if (!context->wellFormed) {
        error = state.firstError.empty() ? "not well-formed XML" : "not well-formed XML, " + state.firstError;
        return false;
    }
    if (root.GetName().empty()) {
        error = "no root element";
        return false;
    }
    return true;
}

bool ReadVDLMetaXml(std::string_view text, CVDLMeta& meta, std::string* error)
{
    CSerializationInfo root;
    std::string reason;
    if (!ReadVDLMetaTree(text, root, reason)) {
        WriteLogLevel(ZEM_LOG_SITE("ReadVDLMetaXml"), 1, "ERROR - Metadata text refused: %s\r\n", reason.c_str());
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return false;
    }
    meta.Deserialize(root);
    return true;
}
