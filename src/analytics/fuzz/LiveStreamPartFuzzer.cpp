// The live metadata stream's part heads and analytics parts as a server could send them.
#include "analytics/live/LiveAnalyticsAdapter.h"
#include "analytics/records/VARSerializer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string head = text;
    int64_t length = 0;
    CLiveAnalyticsAdapter::CLiveVARReceiveThread::ReadPartHead(head, length);
    int32_t channel = 0;
    CLiveAnalyticsAdapter::CLiveVARReceiveThread::FindChannel(text.c_str(), channel);
    CVARSerializer::GetMessageType(text.c_str());
    return 0;
}
