#include "display/QSVSessionManager.h"

#include "core/Log.h"

#include <algorithm>

QSVSessionManager::QSVSessionManager()
{
    m_deferred.SetAccepting(true);
    m_deferred.Start("CQSV::DeferredFrameManager", CThread::kPriorityNormal);
}

QSVSessionManager::~QSVSessionManager()
{
    CloseAll();
    m_deferred.Stop();
    m_deferred.Wait(2);
}

QSVSessionManager& QSVSessionManager::GetInstance()
{
    // Made on first use, not by a static initialiser: the deferred-frame thread it starts would run before the
    // statics it uses (the logger) exist, and on through their destruction.
    static QSVSessionManager instance;
    return instance;
}

bool QSVSessionManager::IsHardwareAvailable()
{
    return CQSV::IsHardwareAvailable();
}

int QSVSessionManager::GetTotal()
{
    CScopedLock guard(m_lock);
    return m_total;
}

std::shared_ptr<CBaseVD> QSVSessionManager::CreateSession(void* device, CQSV::DeferredFrameManager* manager)
{
    auto session = std::make_shared<CQSV>();
    if (!session->InitSession(device, manager)) {
        WriteLogLevel(ZEM_LOG_SITE("QSVSessionManager::CreateSession"), 1, "pSession->InitSession failed..\r\n");
        return nullptr;
    }
    return session;
}

std::shared_ptr<CBaseVD> QSVSessionManager::GetSession(void* device)
{
    if (device == nullptr) {
        return nullptr;
    }
    std::shared_ptr<CBaseVD> session;
    int total = 0;
    {
        CScopedLock guard(m_lock);
        if (m_total < kMaxSessions) {
            ++m_total;
            session = CreateSession(device, &m_deferred);
            if (session) {
                m_registry[device].push_back(session);
            } else {
                --m_total;
            }
        }
        total = m_total;
    }
    WriteLog(ZEM_LOG_SITE("QSVSessionManager::GetSession"), "QSVSessionManager::GetSession total = %d\r\n", total);
    return session;
}

void QSVSessionManager::ReturnSession(std::shared_ptr<CBaseVD>& decoder)
{
    if (!decoder) {
        return;
    }
    int total = 0;
    {
        CScopedLock guard(m_lock);
        const auto list = m_registry.find(decoder->GetDevice());
        if (list != m_registry.end()) {
            auto& sessions = list->second;
            const auto it = std::find(sessions.begin(), sessions.end(), decoder);
            if (it != sessions.end()) {
                sessions.erase(it);
                --m_total;
                if (sessions.empty()) {
                    m_registry.erase(list);
                }
            }
        }
        decoder->Close();
        decoder.reset();
        total = m_total;
    }
    WriteLog(ZEM_LOG_SITE("QSVSessionManager::ReturnSession"), "QSVSessionManager::ReturnSession total = %d\r\n",
             total);
}

void QSVSessionManager::CloseAll()
{
    CScopedLock guard(m_lock);
    for (auto& [device, sessions] : m_registry) {
        for (auto& session : sessions) {
            session->Close();
        }
    }
    m_registry.clear();
}
