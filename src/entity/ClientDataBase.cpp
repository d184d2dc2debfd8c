#include "entity/ClientDataBase.h"

#include "core/StrList.h"

#include <cctype>

namespace {

// Leading blanks skipped, an optional sign, then the digits up to the first other character.
uint16_t ClientDataBaseNumber(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        if (value > 0xFFFFFFFF) {
            break;
        }
        ++at;
    }
    return static_cast<uint16_t>(negative ? -value : value);
}

}  // namespace

bool CClientDataBase::ParseDateRange(std::string_view text, SystemTime& out)
{
    CStrList parts;
    if (parts.Split(std::string(text), " ") != 2) {
        return false;
    }
    CStrList date;
    CStrList time;
    if (date.Split(parts[0], "-") != 3 || time.Split(parts[1], ":") != 3) {
        return false;
    }
    out.wYear = ClientDataBaseNumber(date[0]);
    out.wMonth = ClientDataBaseNumber(date[1]);
    out.wDay = ClientDataBaseNumber(date[2]);
    out.wHour = ClientDataBaseNumber(time[0]);
    out.wMinute = ClientDataBaseNumber(time[1]);
    const std::string& seconds = time[2];
    const size_t dot = seconds.find('.');
    if (dot == std::string::npos) {
        out.wSecond = ClientDataBaseNumber(seconds);
    } else {
        out.wSecond = ClientDataBaseNumber(std::string_view(seconds).substr(0, dot));
        out.wMilliseconds = ClientDataBaseNumber(std::string_view(seconds).substr(dot + 1));
    }
    return true;
}

bool SplitTextList(const std::string* text, SystemTime& out)
{
    out = SystemTime{};
    if (text == nullptr) {
        return true;
    }
    CStrList parts;
    if (parts.Split(*text, "-") != 3) {
        return false;
    }
    out.wYear = ClientDataBaseNumber(parts[0]);
    out.wMonth = ClientDataBaseNumber(parts[1]);
    out.wDay = ClientDataBaseNumber(parts[2]);
    return true;
}
