#include "core/ModuleVersion.h"

#include "core/Version.h"

#include <cstdio>

std::string GetModuleVersionText()
{
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(ZEM_VERSION_MAJOR), unsigned(ZEM_VERSION_MINOR),
                  unsigned(ZEM_VERSION_PATCH), unsigned(ZEM_VERSION_TWEAK));
    return text;
}
