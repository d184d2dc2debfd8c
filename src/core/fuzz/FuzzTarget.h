#pragma once
// What the fuzz targets over the core share: the log silenced (a finding is a crash, not a line), and a finding told
// on standard error and made a crash.

#include "core/GenericLogger.h"
#include "core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

inline void FuzzSilenceLog()
{
    if (CGenericLogger* logger = GetDefaultLogger()) {
        logger->SetEnabled(false);
    }
}

[[noreturn]] inline void FuzzFinding(const char* what, const std::string& detail = std::string())
{
    std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}
