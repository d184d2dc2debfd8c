#include "recorder/XunManualTrigger.h"

#include "core/Log.h"
#include "recorder/XunDataAdapter.h"

#include <utility>

namespace {

void XunFreeTriggerRequest(void* item, void* /*user*/)
{
    std::unique_ptr<XUN_TRIGGER_REQUEST> owned(static_cast<XUN_TRIGGER_REQUEST*>(item));
}

std::unique_ptr<XUN_TRIGGER_REQUEST> XunTakeTriggerRequest(CQueue& queue, uint32_t waitMs)
{
    return std::unique_ptr<XUN_TRIGGER_REQUEST>(static_cast<XUN_TRIGGER_REQUEST*>(queue.Get(true, waitMs)));
}

}  // namespace

CXunManualTrigger::CXunManualTriggerClient::CXunManualTriggerClient(std::string address, uint16_t port,
                                                                     std::string loginId, std::string password)
    : m_address(std::move(address)), m_port(port), m_loginId(std::move(loginId)), m_password(std::move(password))
{
    m_queue.SetFreeCallback(&XunFreeTriggerRequest, nullptr);
    SetName("CXunManualTriggerClient-" + m_address);
}

CXunManualTrigger::CXunManualTriggerClient::~CXunManualTriggerClient()
{
    StopAndJoin();
}

bool CXunManualTrigger::CXunManualTriggerClient::Put(std::unique_ptr<XUN_TRIGGER_REQUEST> request)
{
    if (!request || !m_queue.Put(request.get())) {
        return false;
    }
    request.release();
    return true;
}

bool CXunManualTrigger::CXunManualTriggerClient::DoJob()
{
    std::unique_ptr<XUN_TRIGGER_REQUEST> request = XunTakeTriggerRequest(m_queue, 1000);
    if (!request) {
        return true;
    }
    if (CXunDataAdapter::SetManualTrigger(m_address, m_port, request->channel, request->eventType, request->trigger,
                                          request->notify, m_loginId, m_password)) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CXunManualTriggerClient::DoJob"),
             "CXunDataAdaptoer::SetManualTrigger failed.. XunID=%d, XunChannenl=%d, strEvent=%s\r\n", request->xunNo,
             request->channel, request->eventType.c_str());
    for (int left = m_queue.GetCount(); left > 0; --left) {
        std::unique_ptr<XUN_TRIGGER_REQUEST> dropped = XunTakeTriggerRequest(m_queue, 1000);
        if (dropped) {
            WriteLog(ZEM_LOG_SITE("CXunManualTriggerClient::DoJob"),
                     "INFO - Manual trigger dropped after a failed one. XunID=%d, XunChannel=%d, strEvent=%s\r\n",
                     dropped->xunNo, dropped->channel, dropped->eventType.c_str());
        }
    }
    return true;
}
