#include "tables/status/LTBLDeviceStatus.h"

#include "core/TextUtil.h"

void CLTBLDeviceStatus::CopyRunTimeMembers(CLocalStatusEntity& target) const
{
    auto& other = static_cast<CLTBLDeviceStatus&>(target);
    other.m_lastStatusTime.store(m_lastStatusTime.load());
    other.m_secondStatusTime.store(m_secondStatusTime.load());
}

int32_t StreamErrorTextToCode(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    struct Entry {
        const char* text;
        int32_t code;
    };
    // Compared in this order; the first equal text gives the code.
    static constexpr Entry kStreamErrors[] = {
        {"videoloss", 4}, {"unauthorized", 2}, {"invalidstreamaddress", 3}, {"connectfailed", 1}};
    for (const Entry& entry : kStreamErrors) {
        if (EqualsNoCase(text, entry.text)) {
            return entry.code;
        }
    }
    return -1;
}
