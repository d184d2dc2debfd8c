#pragma once
// Base of the small records kept in flat key-path XML documents (CXmlCfg).

#include "core/SystemTime.h"

#include <string>
#include <string_view>

class CXmlCfg;

class CClientDataBase {
public:
    virtual ~CClientDataBase() = default;
    // Reads the record from the document; values the document lacks take their defaults.
    virtual void Read(CXmlCfg& document) = 0;
    // Writes the record into the document.
    virtual void Write(CXmlCfg& document) const = 0;

    // Reads a database time text "Y-M-D h:m:s" or "Y-M-D h:m:s.ms" into year, month, day, hours, minutes,
    // seconds and (when the text has them) milliseconds; the other fields are not written. Parts are split
    // at " ", "-" and ":" with empty pieces dropped, and there must be exactly 2, 3 and 3 of them (else false
    // and nothing is written). Numbers are their leading decimal digits (none gives 0); no range is checked:
    // callers that convert the time refuse what is not a calendar time (IsValidSystemTime).
    static bool ParseDateRange(std::string_view text, SystemTime& out);
};

// Zeroes `out`, then reads a date text "Y-M-D" (empty pieces dropped, exactly 3 parts, else false). No text
// is a zero date (true).
bool SplitTextList(const std::string* text, SystemTime& out);
