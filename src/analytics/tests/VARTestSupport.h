#pragma once
// Helpers of the analytics tests: the fixture folder, a record written out field by field, and the
// process-wide small-object rule held for the length of a test.

#include "analytics/records/VAR.h"

#include <string>
#include <vector>

namespace vartest {

// A path under the committed fixture folder (src/analytics/tests/data).
std::string DataPath(const std::string& relative);

// The text split at "\n" (a last empty piece dropped).
std::vector<std::string> SplitLines(const std::string& text);

// A reader's result and the record, one "key=value" line per field and one line per list element, in the
// form of the fixtures' ".expected" files. `names` adds the XunAI event names to the event lines.
std::vector<std::string> DumpVAR(bool result, const CVAR& record, const std::vector<std::string>* names = nullptr);

// Sets the process-wide small-object rule and puts the old one back at the end of the scope.
class ScopedSmallObjectRule {
public:
    explicit ScopedSmallObjectRule(const SmallObjectClassRule& rule) : m_saved(GetSmallObjectClassRule())
    {
        SetSmallObjectClassRule(rule);
    }
    ~ScopedSmallObjectRule() { SetSmallObjectClassRule(m_saved); }
    ScopedSmallObjectRule(const ScopedSmallObjectRule&) = delete;
    ScopedSmallObjectRule& operator=(const ScopedSmallObjectRule&) = delete;

private:
    SmallObjectClassRule m_saved;
};

}  // namespace vartest
