#pragma once
// The one parse of XML text (libxml2) that every reader goes through. What it reads may come from outside (a
// peer's reply, a file another program may have written), so only plain XML of bounded size passes: a text over
// the bound is refused before parsing, and so is one with more elements, more attributes in one element or
// deeper nesting than the bounds below (found by a scan of the text that costs its length: the library's own work
// grows with the square of an element's attributes); a document type declaration ends the parse before its
// internal subset is read, so no entity is ever declared, expanded or fetched, and no DTD is loaded. No network
// access; the library writes nothing to standard error.

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// What a document may hold: elements in all, attributes of one element, elements open at once (the root is the
// first level; the library's own limit).
constexpr size_t kMaxXmlElements = 500000;
constexpr size_t kMaxXmlAttributes = 256;
constexpr size_t kMaxXmlDepth = 257;

enum class XmlRefusal {
    None,
    Oversize,       // over the bound, or more than libxml2 takes
    Empty,          // no text at all
    DocumentType,   // a document type declaration
    NotWellFormed,  // an undeclared entity reference among others
    OverBounds,     // more elements, attributes of one element or depth than the bounds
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
