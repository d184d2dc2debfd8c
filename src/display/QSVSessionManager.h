#pragma once
// The process's registry of hardware decoders: at most 36 handed out at a time, registered under the
// display device that asked, closed when given back (never handed out again), all closed at exit. It
// also runs the deferred-frame manager every hardware decoder frees its surfaces through.

#include "core/Lock.h"
#include "display/QSV.h"

#include <map>
#include <memory>
#include <vector>

class QSVSessionManager {
public:
    static constexpr int kMaxSessions = 36;

    // Starts the deferred-frame manager.
    QSVSessionManager();
    // Closes every decoder, then stops the deferred-frame manager.
    virtual ~QSVSessionManager();
    QSVSessionManager(const QSVSessionManager&) = delete;
    QSVSessionManager& operator=(const QSVSessionManager&) = delete;

    // The process-wide pool, made on first use.
    static QSVSessionManager& GetInstance();

    // A new hardware decoder bound to the device; empty without a device, when 36 are out, or when the
    // decoder cannot start.
    std::shared_ptr<CBaseVD> GetSession(void* device);
    // Takes a decoder back and closes it; the caller's pointer is emptied. Nothing for an empty one.
    void ReturnSession(std::shared_ptr<CBaseVD>& decoder);
    void CloseAll();

    // Whether hardware decoding can be offered at all (the probe's finding).
    virtual bool IsHardwareAvailable();
    int GetTotal();
    CQSV::DeferredFrameManager& GetDeferredFrameManager() { return m_deferred; }

protected:
    // Makes and starts one decoder; empty on failure.
    virtual std::shared_ptr<CBaseVD> CreateSession(void* device, CQSV::DeferredFrameManager* manager);

private:
    CLock m_lock;
    int m_total = 0;
    std::map<void*, std::vector<std::shared_ptr<CBaseVD>>> m_registry;
    CQSV::DeferredFrameManager m_deferred;
};
