// Log calls of the depacketisers go nowhere in the fuzz target, which is built without the core.

#include "core/Log.h"

CGenericLogger* LogSite::GetLogger() const
{
    return nullptr;
}

CGenericLogger* GetDefaultLogger()
{
    return nullptr;
}

void WriteLog(const LogSite&, const char*, ...)
{
}

void WriteLogLevel(const LogSite&, int, const char*, ...)
{
}
