// Feeds outside bytes to the quick list reader and to RapidJSON's reader: any disagreement between their events,
// a crash or a sanitizer report is a finding. The first byte picks an event for the handler to refuse.

#include "entity/tests/JsonEventCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t refuseAt = data[0] < 200 ? SIZE_MAX : data[0] - 200u;
    const JsonEventCheck check = JsonCheckEvents(reinterpret_cast<const char*>(data) + 1, size - 1, refuseAt);
    if (!check.disagreement.empty()) {
        std::fprintf(stderr, "the list readers disagree: %s\n", check.disagreement.c_str());
        std::abort();
    }
    return 0;
}
