#pragma once
// Reading of the metadata text a device sends (a "Meta" record as XML). The text comes from a camera,
// so only plain XML of bounded size is accepted: no document type declaration, hence no entity is ever
// declared, expanded or fetched, and no DTD is loaded.

#include "device/meta/VDLMeta.h"

#include <cstddef>
#include <string>
#include <string_view>

class CSerializationInfo;

// The largest metadata text accepted, the size the RTP receiver assembles at most.
inline constexpr size_t kVDLMetaMaxXmlSize = 128 * 1024;

// Reads the text into the tree rooted at `root` with CXmlSerializer::ReadUntrustedTree, capped at
// kVDLMetaMaxXmlSize bytes: the form of CXmlSerializer::FromXml, in UTF-8 whatever encoding the document
// declares. Returns false with `error` saying why, `root` then in an unspecified state, for a text over the
// cap, a document type declaration, or text that is not well-formed XML (an undeclared entity reference
// among others).
bool ReadVDLMetaTree(std::string_view text, CSerializationInfo& root, std::string& error);

// Reads the text into `meta` through its Deserialize. False, `meta` untouched, with a log line and the
// reason in `error` when given, for any text ReadVDLMetaTree refuses.
bool ReadVDLMetaXml(std::string_view text, CVDLMeta& meta, std::string* error = nullptr);
