#pragma once
// The licence-plate search request of the metadata search settings: the operator's plate text, match kind,
// letter count and interval checked and turned into a search request. A refusal names the text to show.

#include "analytics/search/QelMetaSearcher.h"

#include <string>
#include <vector>

// What the licence-plate input panel holds.
struct LprSearchInput {
    std::vector<SEARCH_DEVICE> devices;
    SystemTime start{};
    SystemTime end{};
    std::string plate;
    int matchKind = 0;          // the match-kind list's selected index; -1 none
    std::string letterCount;    // the letter-count box's text
    std::string interval;       // the interval box's text
    bool plateFlag = false;
};

struct LprSearchResult {
    bool ok = false;
    int refusalText = 0;  // the numbered text shown for a refusal; 0: refused without a message
    META_SEARCH_PARM request;
};

// The integer at the start of a text; 0 when it does not begin with a digit.
int LeadingDecimal(const std::string& text);
// The plate text as the search takes it: '?' and '*' are dropped unless the match is exact (kind 1, where they
// are wildcards), '_', '%' and ';' always.
std::string CleanPlateText(const std::string& plate, int matchKind);
LprSearchResult MakeLprSearchParm(const LprSearchInput& input);
