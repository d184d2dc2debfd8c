#include "ui/windows/ShortcutInfo.h"

#include <array>
#include <cctype>
#include <strings.h>

namespace shortcut_info_detail {

struct KeyName {
    int32_t code;
    const char* name;
};

// In the order KeyNameToCode tries them (the first match wins).
constexpr std::array<KeyName, 52> kKeyNames = {{
    {96, "Num 0"}, {97, "Num 1"}, {98, "Num 2"}, {99, "Num 3"}, {100, "Num 4"}, {101, "Num 5"},
    {102, "Num 6"}, {103, "Num 7"}, {104, "Num 8"}, {105, "Num 9"}, {110, "Num ."}, {111, "Num /"},
    {106, "Num *"}, {109, "Num -"}, {107, "Num +"}, {33, "PgUp"}, {34, "PgDn"}, {36, "Home"}, {35, "End"},
    {45, "Ins"}, {46, "Del"}, {38, "Up"}, {40, "Down"}, {37, "Left"}, {39, "Right"}, {13, "Return"},
    {9, "Tab"}, {186, ";"}, {187, "="}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "`"},
    {219, "["}, {220, "\\"}, {221, "]"}, {222, "'"}, {8, "Backspace"}, {32, "Space"}, {112, "F1"},
    {113, "F2"}, {114, "F3"}, {115, "F4"}, {116, "F5"}, {117, "F6"}, {118, "F7"}, {119, "F8"},
    {120, "F9"}, {121, "F10"}, {122, "F11"}, {123, "F12"},
}};

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace shortcut_info_detail

CShortcutInfo::CShortcutInfo(int32_t category, const std::string& keyText) : m_category(category)
{
    FromText(keyText);
}

bool CShortcutInfo::operator==(const CShortcutInfo& other) const
{
    return m_category == other.m_category && m_ctrl == other.m_ctrl && m_alt == other.m_alt &&
           m_key == other.m_key;
}

bool CShortcutInfo::Less(const CShortcutInfo& other) const
{
    if (m_key != other.m_key) {
        return m_key < other.m_key;
    }
    if (m_category != other.m_category) {
        return m_category < other.m_category;
    }
    if (m_ctrl != other.m_ctrl) {
        return m_ctrl < other.m_ctrl;
    }
    return m_alt < other.m_alt;
}

std::string CShortcutInfo::ToText() const
{
    std::string text;
    if (m_ctrl != 0) {
        text = "Ctrl";
    }
    if (m_alt != 0) {
        if (!text.empty()) {
            text += "+";
        }
        text += "Alt";
    }
    if (!text.empty()) {
        text += "+";
    }
    return text + KeyCodeToName(m_key);
}

void CShortcutInfo::FromText(const std::string& text)
{
    auto apply = [this](const std::string& raw) {
        const std::string token = shortcut_info_detail::Trim(raw);
        if (strcasecmp(token.c_str(), "Ctrl") == 0) {
            m_ctrl = 1;
        } else if (strcasecmp(token.c_str(), "Alt") == 0) {
            m_alt = 1;
        } else {
            m_key = KeyNameToCode(token);
        }
    };
    std::string token;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && i + 1 < text.size()) {
            apply(token);
            token.clear();
        } else {
            token += text[i];
        }
    }
    apply(token);
}

std::string CShortcutInfo::KeyCodeToName(int32_t code)
{
    if (code == 0) {
        return {};
    }
    for (const auto& entry : shortcut_info_detail::kKeyNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return std::string(1, static_cast<char>(code));
}

int32_t CShortcutInfo::KeyNameToCode(const std::string& name)
{
    if (name.empty()) {
        return 0;
    }
    for (const auto& entry : shortcut_info_detail::kKeyNames) {
        if (strcasecmp(entry.name, name.c_str()) == 0) {
            return entry.code;
        }
    }
    return std::toupper(static_cast<unsigned char>(name[0]));
}
