#include "core/PerformanceChecker.h"

#include "core/Log.h"
#include "core/Tick.h"

CPerformanceChecker::CPerformanceChecker(const std::string& name)
    : m_name(name), m_startTick(GetTickCount32()), m_lastTick(m_startTick)
{
    WriteLogLevel(ZEM_LOG_SITE("CPerformanceChecker::CPerformanceChecker"), 1, "INFO - '%s' Start\r\n",
                  m_name.c_str());
}

CPerformanceChecker::~CPerformanceChecker()
{
    if (m_checkCount > 0) {
        Check();
    }
    CheckTotal();
}

void CPerformanceChecker::Check()
{
    const uint32_t now = GetTickCount32();
    ++m_checkCount;
    WriteLogLevel(ZEM_LOG_SITE("CPerformanceChecker::Check"), 1, "INFO - '%s' Performance%d : %u msec\r\n",
                  m_name.c_str(), m_checkCount, static_cast<unsigned>(now - m_lastTick));
    m_lastTick = now;
}

void CPerformanceChecker::CheckTotal()
{
    const uint32_t now = GetTickCount32();
    WriteLogLevel(ZEM_LOG_SITE("CPerformanceChecker::CheckTotal"), 1, "INFO - '%s' Total Delay : %u msec\r\n",
                  m_name.c_str(), static_cast<unsigned>(now - m_startTick));
}

CQueryPerformanceChecker::CQueryPerformanceChecker(std::string name)
    : m_name(std::move(name)), m_start(std::chrono::steady_clock::now())
{
}

double CQueryPerformanceChecker::Elapsed() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}
