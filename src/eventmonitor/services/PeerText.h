#pragma once
// Text a peer sent, made fit for a log line or a message box: at most `limit` bytes (the length of the
// whole said after a cut), control characters and bytes that are not UTF-8 shown as '?', so that a reply
// can neither fill the log nor send the terminal that reads it escape sequences.

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kPeerTextLimit = 300;

std::string PeerTextForLog(std::string_view text, size_t limit = kPeerTextLimit);
