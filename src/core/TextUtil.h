#pragma once
// Text helpers: formatting, the code-page edge, case folding, and the XML, JSON and URL escapes.
// Texts inside the program are UTF-8 std::string.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A new printf-formatted text. Pass outside text as an argument ("%s"), never as the format.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The installation's 8-bit code page (949, "euc-kr" on the wire) is used only at the edges that demand it:
// peers, stored files, byte counts and the string cipher's plain texts.
// Lenient forms, as the system conversions behave: bytes that do not decode become U+FFFD, characters that
// code page 949 cannot hold become '?'. An empty text comes back empty.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
// Strict forms: false, with `out` emptied, when any byte sequence cannot be converted.
bool ConvertAnsiToUtf8(std::string_view text, std::string& out);
bool ConvertUtf8ToAnsi(std::string_view text, std::string& out);
bool IsValidUtf8(std::string_view text);

// ASCII case folding; the bytes of multibyte UTF-8 characters are left as they are.
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Position of `what` in `text` from `from` on, compared without ASCII case; npos when absent.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0);

// The five XML entities: " & ' < > <-> &quot; &amp; &apos; &lt; &gt;. Unescaping is one pass, so
// "&amp;lt;" becomes "&lt;", never "<".
std::string EscapeXmlText(std::string_view text);
std::string UnescapeXmlText(std::string_view text);

// A JSON string body: \b \t \n \f \r \" \/ \\, and every other byte below 0x20 as \u00XX.
std::string EscapeJsonText(std::string_view text);

// Percent-encoding with lower-case hex digits of the text's bytes; letters, digits, "-", "_", "." and "~"
// stay, a blank becomes "+".
std::string UrlEncodeText(std::string_view text);

// Bytes as hex text, two digits a byte ("%02X" with `upperCase`, "%02x" otherwise).
std::string BytesToHexText(std::string_view bytes, bool upperCase);
// Hex text (either case) back to bytes; false, with `bytes` emptied, for an odd length or a non-hex digit.
bool HexTextToBytes(std::string_view text, std::string& bytes);

// A text of the language files with values put in: each "%s" or "%d" takes the next value (none left: nothing),
// "%%" is one "%", any other "%" stays as written. Such a text is never handed to printf, since a file may
// hold conversions its caller did not expect.
std::string FillTextPlaceholders(std::string_view pattern, const std::vector<std::string>& values);

// A copy without the characters \ / : * ? " < > | that a file name cannot hold.
std::string RemoveInvalidFileNameChars(std::string_view text);

// A decimal integer that is the whole text (blanks, tabs and line ends around it allowed, a sign in front
// allowed) and lies within [min, max]: numbers from peers and files are read this way, so that "200junk"
// or a value past the range is no number rather than a wrapped or cut one.
bool ParseWholeNumber(std::string_view text, int64_t& value, int64_t min, int64_t max);
