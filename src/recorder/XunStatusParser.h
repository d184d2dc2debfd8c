#pragma once
// Readers of what a recorder sends on a status connection: the head of the reply or of a part of the
// multipart stream, and the XML document a part carries. Both take outside bytes: they are strict about
// lengths and bounded in size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CSerializable;

// The multipart boundary line of the status stream.
inline constexpr std::string_view kXunBoundary = "--1234567890";
// The largest part (or reply body) accepted; a peer announcing more is refused.
inline constexpr int64_t kXunMaxPartSize = 4 * 1024 * 1024;

struct XunStatusHead {
    // The HTTP status, or 200 for a part boundary.
    int status = 0;
    bool boundary = false;
    // 0 when the head names none.
    int64_t contentLength = 0;
};

// Reads a head (up to its blank line). Its first line is either a status line, whose second blank-separated
// token must be a three-digit status, or the single token "--1234567890" exactly. False with the reason in
// `error` for a head without a line, an empty first line, another single token, a status that is no
// three-digit number, a Content-Length (any letter case) that is not a plain decimal number or is given twice
// with different values, or one above kXunMaxPartSize.
bool ParseXunStatusHead(std::string_view head, XunStatusHead& out, std::string& error);

// Reads a part's XML text into the record (its Deserialize on the root element). Only plain XML of at most
// kXunMaxPartSize bytes passes: no document type declaration, no entity declared, expanded or fetched. False,
// the record untouched, with the reason in `error`, for any other text.
bool ReadXunDocument(std::string_view text, CSerializable& record, std::string& error);
