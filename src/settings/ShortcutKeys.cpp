#include "settings/ShortcutKeys.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace shortcut_keys_detail {

struct NamedCode {
    int32_t code;
    const char* name;
};

constexpr NamedCode kSingleNames[] = {
    {8, "BACKSPACE"}, {9, "TAB"},       {13, "RETURN"},      {20, "CAPSLOCK"}, {27, "ESC"},        {32, "SPACE"},
    {33, "PAGEUP"},   {34, "PAGEDOWN"}, {35, "END"},         {36, "HOME"},     {37, "LEFT"},       {38, "UP"},
    {39, "RIGHT"},    {40, "DOWN"},     {44, "PRINTSCREEN"}, {45, "INSERT"},   {46, "DELETE"},     {106, "*"},
    {107, "+"},       {109, "-"},       {110, "."},          {111, "/"},       {144, "NUMBERLOCK"}, {145, "SCROLLLOCK"},
    {186, ";"},       {187, "="},       {188, ","},          {190, "."},       {191, "/"},         {192, "`"},
    {219, "["},       {220, "\\"},      {221, "]"},          {222, "'"},       {254, "."},         {255, "/"},
};

struct ParseRow {
    std::vector<std::string> names;
    uint8_t code;
};

// The containment tests of KeyNameToCode, in their order.
const std::vector<ParseRow>& ParseRows()
{
    static const std::vector<ParseRow> rows = [] {
        std::vector<ParseRow> list = {
            {{"ESCAPE", "ESC"}, 27}, {{"TAB"}, 9},         {{"RETURN"}, 13},         {{"CAPSLOCK"}, 20},
            {{"BACKSPACE"}, 8},      {{"SPACE"}, 32},      {{"PAGEUP", "PGUP"}, 33}, {{"PAGEDOWN", "PGDN"}, 34},
            {{"END"}, 35},           {{"HOME"}, 36},       {{"LEFT"}, 37},           {{"RIGHT"}, 39},
            {{"UP"}, 38},            {{"DOWN"}, 40},       {{"PRINTSCREEN"}, 44},    {{"INSERT", "INS"}, 45},
            {{"DELETE", "DEL"}, 46},
        };
        for (int n = 0; n <= 9; ++n) {
            list.push_back({{"NUMPAD" + std::to_string(n), "NUM" + std::to_string(n)}, static_cast<uint8_t>(96 + n)});
        }
        list.insert(list.end(), {{{"*"}, 106}, {{"+"}, 107}, {{"-"}, 109}, {{"."}, 254}, {{"/"}, 255},
                                 {{"F10"}, 121}, {{"F11"}, 122}, {{"F12"}, 123}});
        for (int n = 1; n <= 9; ++n) {
            list.push_back({{"F" + std::to_string(n)}, static_cast<uint8_t>(111 + n)});
        }
        list.insert(list.end(), {{{"NUMBERLOCK", "NUMLOCK"}, 144}, {{"SCROLLLOCK"}, 145}, {{";"}, 186}, {{"="}, 187},
                                 {{","}, 188}, {{"`"}, 192}, {{"["}, 219}, {{"]"}, 221}, {{"'"}, 222}, {{"\\"}, 220}});
        for (char c = '0'; c <= '9'; ++c) {
            list.push_back({{std::string(1, c)}, static_cast<uint8_t>(c)});
        }
        for (char c = 'A'; c <= 'Z'; ++c) {
            list.push_back({{std::string(1, c)}, static_cast<uint8_t>(c)});
        }
        return list;
    }();
    return rows;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace shortcut_keys_detail

std::string KeyCodeToName(int32_t code)
{
    const int32_t key = ((code % 256) + 256) % 256;
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        return std::string(1, static_cast<char>(key));
    }
    if (key >= 96 && key <= 105) {
        return "NUMPAD" + std::to_string(key - 96);
    }
    if (key >= 112 && key <= 123) {
        return "F" + std::to_string(key - 111);
    }
    for (const auto& entry : shortcut_keys_detail::kSingleNames) {
        if (entry.code == key) {
            return entry.name;
        }
    }
    return {};
}

std::string ShortcutKeyToText(uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t code)
{
    std::string text;
    if (ctrl != 0) {
        text += "CTRL+";
    }
    if (alt != 0) {
        text += "ALT+";
    }
    if (shift != 0) {
        text += "SHIFT+";
    }
    return text + KeyCodeToName(code);
}

bool ShortcutTextToKey(const std::string& text, uint8_t* ctrl, uint8_t* alt, uint8_t* shift, uint8_t* code)
{
    if (ctrl == nullptr || alt == nullptr || shift == nullptr || code == nullptr || text.empty()) {
        return false;
    }
    std::string compact;
    for (const char c : text) {
        if (c != ' ' && c != '\t') {
            compact += c;
        }
    }
    compact = shortcut_keys_detail::Upper(compact);
    *ctrl = compact.find("CTRL") != std::string::npos ? 1 : 0;
    *alt = compact.find("ALT") != std::string::npos ? 1 : 0;
    *shift = compact.find("SHIFT") != std::string::npos ? 1 : 0;
    *code = KeyNameToCode(compact);
    return true;
}

uint8_t KeyNameToCode(const std::string& text)
{
    if (text.empty()) {
        return 0;
    }
    std::string token;
    const bool endsInDoublePlus = text.size() >= 2 && text.compare(text.size() - 2, 2, "++") == 0;
    if (endsInDoublePlus || text == "+") {
        token = "+";
    } else {
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = text.find('+', start);
            const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!piece.empty()) {
                token = piece;
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        if (token.empty()) {
            return 0;
        }
    }
    token = shortcut_keys_detail::Upper(token);
    for (const auto& row : shortcut_keys_detail::ParseRows()) {
        for (const auto& name : row.names) {
            if (token.find(name) != std::string::npos) {
                return row.code;
            }
        }
    }
    return 0;
}
