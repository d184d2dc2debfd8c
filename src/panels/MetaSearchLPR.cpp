#include "panels/MetaSearchLPR.h"

#include <algorithm>
#include <cctype>

int LeadingDecimal(const std::string& text)
{
    long long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        value = std::min<long long>(value * 10 + (c - '0'), 1000000000LL);
    }
    return static_cast<int>(value);
}

std::string CleanPlateText(const std::string& plate, int matchKind)
{
    std::string text;
    for (char c : plate) {
        const bool wildcard = c == '?' || c == '*';
        if ((wildcard && matchKind != 1) || c == '_' || c == '%' || c == ';') {
            continue;
        }
        text.push_back(c);
    }
    return text;
}

LprSearchResult MakeLprSearchParm(const LprSearchInput& input)
{
    constexpr int kNoCameras = 109;
    constexpr int kNoMatchKind = 392;
    constexpr int kPlateError = 431;
    constexpr int kPlateClass = 21;
    LprSearchResult result;
    if (input.devices.empty()) {
        result.refusalText = kNoCameras;
        return result;
    }
    int matchedLetters = 0;
    switch (input.matchKind) {
    case -1: result.refusalText = kNoMatchKind; return result;
    case 0: break;
    case 1:
        if (input.plate.empty()) {
            result.refusalText = kPlateError;
            return result;
        }
        break;
    case 2:
        // The count is measured against the text as typed, before the clean-up.
        matchedLetters = LeadingDecimal(input.letterCount);
        if (matchedLetters < 1 || matchedLetters > static_cast<int>(input.plate.size()) || input.plate.empty()) {
            result.refusalText = kPlateError;
            return result;
        }
        break;
    default: return result;
    }
    META_SEARCH_PARM& request = result.request;
    request.m_vecDevices = input.devices;
    request.m_nSearchKind = 4;
    request.m_stStart = input.start;
    request.m_stEnd = input.end;
    request.m_strText = input.plate.empty() ? std::string() : CleanPlateText(input.plate, input.matchKind);
    request.m_bPlateFlagged = input.plateFlag ? 1 : 0;
    request.m_nRepeatSeconds = LeadingDecimal(input.interval);
    request.m_nPlateMatch = input.matchKind;
    request.m_nMinMatchedLetters = input.matchKind == 2 ? matchedLetters : 0;
    request.m_listClassIDs = {kPlateClass};
    request.m_bSelectionBuilt = 0;
    result.ok = true;
    return result;
}
