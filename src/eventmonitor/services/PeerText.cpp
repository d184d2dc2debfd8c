// Peer text for the log.

#include "eventmonitor/services/PeerText.h"

#include "core/TextUtil.h"

std::string PeerTextForLog(std::string_view text, size_t limit)
{
    const std::string_view kept = text.substr(0, limit);
    std::string out;
    out.reserve(kept.size() + 24);
    for (size_t i = 0; i < kept.size();) {
        const unsigned char c = static_cast<unsigned char>(kept[i]);
        if (c < 0x80) {
            out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence is kept; anything else (a stray byte, a sequence the cut broke) is one '?'.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const std::string_view sequence = kept.substr(i, length);
        // C1 controls (U+0080 to U+009F) are terminal escapes too.
        const bool control = length == 2 && c == 0xC2 && sequence.size() == 2 &&
                             static_cast<unsigned char>(sequence[1]) < 0xA0;
        if (length > 1 && !control && sequence.size() == length && IsValidUtf8(sequence)) {
            out += sequence;
            i += length;
        } else {
            out += '?';
            i += control ? 2 : 1;
        }
    }
    if (text.size() > limit) {
        out += FormatText("...(%zu bytes)", text.size());
    }
    return out;
}
