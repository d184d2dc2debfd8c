#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).

#include <cstddef>
#include <string>
#include <string_view>

std::string Base64Encode(const void* data, size_t length);
std::string Base64Encode(std::string_view bytes);

// Decodes into `bytes`. False, with `bytes` emptied, for an empty text or one that is not Base64. Blanks and
// line breaks are skipped; the "=" padding may be left off.
bool Base64Decode(std::string_view text, std::string& bytes);
