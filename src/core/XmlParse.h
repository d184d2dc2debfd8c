#pragma once
// The one parse of XML text (libxml2) that every reader goes through. What it reads may come from outside (a
// peer's reply, a file another program may have written), so only plain XML of bounded size passes: a text over
// the bound is refused before parsing, and a document type declaration ends the parse before its internal subset
// is read, so no entity is ever declared, expanded or fetched, and no DTD is loaded. No network access; errors
// stay out of stderr.

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

enum class XmlRefusal {
    None,
    Oversize,       // over the bound, or more than libxml2 takes
    Empty,          // no text at all
    DocumentType,   // a document type declaration
    NotWellFormed,  // an undeclared entity reference among others
};

struct XmlParseOutcome {
    XmlRefusal refusal = XmlRefusal::None;
    // Of the first error (or of the document type declaration): where, libxml2's code, and what, without line end.
    int line = 0;
    int errorCode = 0;
    std::string message;
};

// The document of a well-formed `text` of at most `maxSize` bytes without a document type declaration; null
// otherwise, `outcome` telling why. `encoding`, when given, is what the text is read in whatever it declares.
XmlDocPtr ParseXmlText(std::string_view text, size_t maxSize, const char* encoding, XmlParseOutcome& outcome);
