#include "core/TextUtil.h"

#include "core/Log.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iconv.h>
#include <vector>

std::string FormatTextV(const char* format, va_list args)
{
    if (!format) {
        return {};
    }
    char small[256];
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) {
        return {};
    }
    if (size_t(needed) < sizeof small) {
        return std::string(small, size_t(needed));
    }
    std::string text(size_t(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(needed));
    return text;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

namespace {

constexpr const char* kTextAnsiCodePage = "CP949";

// Length of the UTF-8 sequence a lead byte starts (1 for a stray byte, so that a bad byte is skipped alone).
size_t TextUtf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead <= 0xEF ? 3 : 1;
    }
    if (lead >= 0xC2) {
        return 2;
    }
    return 1;
}

// Converts with iconv. With a replacement, an unconvertible sequence is replaced and skipped (the whole UTF-8
// sequence when converting from UTF-8, one byte otherwise); without one, the conversion fails.
bool TextConvert(const char* to, const char* from, std::string_view in, std::string& out, const char* replacement)
{
    out.clear();
    if (in.empty()) {
        return true;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        WriteLogLevel(ZEM_LOG_SITE("TextConvert"), 1, "ERROR - No conversion from %s to %s.\r\n", from, to);
        return false;
    }
    const bool fromUtf8 = std::string_view(from) == "UTF-8";
    std::vector<char> buffer(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer.data(), buffer.size() - dstLeft);
        if (rc != size_t(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        if (!replacement) {
            ok = false;
            break;
        }
        size_t skip = fromUtf8 ? TextUtf8SequenceLength(static_cast<unsigned char>(*src)) : 1;
        if (skip > srcLeft) {
            skip = srcLeft;
        }
        out.append(replacement);
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer.data(), buffer.size() - dstLeft);
    iconv_close(cd);
    if (!ok) {
        out.clear();
    }
    return ok;
}

char TextLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char TextUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

}  // namespace

std::string AnsiToUtf8(std::string_view text)
{
    std::string out;
    TextConvert("UTF-8", kTextAnsiCodePage, text, out, "\xEF\xBF\xBD");
    return out;
}

std::string Utf8ToAnsi(std::string_view text)
{
    std::string out;
    TextConvert(kTextAnsiCodePage, "UTF-8", text, out, "?");
    return out;
}

bool ConvertAnsiToUtf8(std::string_view text, std::string& out)
{
    return TextConvert("UTF-8", kTextAnsiCodePage, text, out, nullptr);
}

bool ConvertUtf8ToAnsi(std::string_view text, std::string& out)
{
    return TextConvert(kTextAnsiCodePage, "UTF-8", text, out, nullptr);
}

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = TextUtf8SequenceLength(c);
        if (length == 1 || i + length > text.size()) {
            return false;
        }
        auto second = static_cast<unsigned char>(text[i + 1]);
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F)) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string LowerText(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = TextLowerAscii(c);
    }
    return out;
}

std::string UpperText(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = TextUpperAscii(c);
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (TextLowerAscii(a[i]) != TextLowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t from)
{
    if (from > text.size() || what.size() > text.size() - from) {
        return std::string_view::npos;
    }
    for (size_t i = from; i + what.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, what.size()), what)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string EscapeXmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string UnescapeXmlText(std::string_view text)
{
    static constexpr struct {
        std::string_view entity;
        char character;
    } kEntities[] = {{"&quot;", '"'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : kEntities) {
                if (text.compare(i, e.entity.size(), e.entity) == 0) {
                    out += e.character;
                    i += e.entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

std::string EscapeJsonText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += code;
            } else {
                out += c;
            }
            break;
        }
    }
    return out;
}

std::string UrlEncodeText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string FillTextPlaceholders(std::string_view pattern, const std::vector<std::string>& values)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char kind = pattern[i + 1];
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (kind == 's' || kind == 'd') {
                if (next < values.size()) {
                    out += values[next++];
                }
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string RemoveInvalidFileNameChars(std::string_view text)
{
    static constexpr std::string_view kInvalid = "\\/:*?\"<>|";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (kInvalid.find(c) == std::string_view::npos) {
            out += c;
        }
    }
    return out;
}

std::string BytesToHexText(std::string_view bytes, bool upperCase)
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

namespace {

int TextHexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool HexTextToBytes(std::string_view text, std::string& bytes)
{
    bytes.clear();
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = TextHexDigitValue(text[i]);
        int low = TextHexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            bytes.clear();
            return false;
        }
        bytes += char((high << 4) | low);
    }
    return true;
}

bool ParseWholeNumber(std::string_view text, int64_t& value, int64_t min, int64_t max)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return false;
    }
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') {
            return false;
        }
    }
    int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < min || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}
