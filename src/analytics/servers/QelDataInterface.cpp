#include "analytics/servers/QelDataInterface.h"

#include "analytics/servers/QelOuterAdapters.h"
#include "analytics/servers/QelTovarinAdapter.h"
#include "core/Log.h"

QelServicePtr QelServiceFactory::CreateQelService(const CTBLQel* row)
{
    if (row == nullptr) {
        return nullptr;
    }
    switch (row->GetType()) {
    case 1: return std::make_shared<QelTovarinAdapter>(*row);
    case 2: return std::make_shared<QelOGQAdapter>(*row);
    case 3: return std::make_shared<QelXunAIAdapter>(*row);
    default: return nullptr;
    }
}

namespace {

// The front's common steps around one operation: the row, the service, the call, the failure line. `failed`
// is the result when no call is made; `ok` tells whether the call's result is a success.
template <class Result, class Call, class Ok>
Result RunOnService(IQelConfigSource& store, int32_t qelID, int32_t* error, const char* site, const char* operation,
                    Result failed, Call call, Ok ok)
{
    SetQelError(error, kQelNoError);
    std::shared_ptr<CTBLQel> row = store.FindServer(qelID);
    if (!row) {
        SetQelError(error, kQelErrorNoServer);
        WriteLogLevel(LogSite{__FILE__, site, __LINE__, nullptr}, 1, "ERROR - Can't find '%d' qel information.\r\n",
                      qelID);
        return failed;
    }
    QelServicePtr service = QelServiceFactory::CreateQelService(&*row);
    if (!service) {
        SetQelError(error, kQelErrorNoService);
        WriteLogLevel(LogSite{__FILE__, site, __LINE__, nullptr}, 1,
                      "ERROR - QelServiceFactory::CreateQelService failed... %s\r\n", row->GetDisplayName().c_str());
        return failed;
    }
    Result result = call(*service, *row);
    if (!ok(result) && operation != nullptr) {
        WriteLogLevel(LogSite{__FILE__, site, __LINE__, nullptr}, 1, "ERROR - pService->%s() failed..\r\n", operation);
    }
    return result;
}

bool IsTrue(bool result)
{
    return result;
}

}  // namespace

bool CQelDataInterface::SetLineCrossReset(IQelConfigSource& store, int32_t qelID, int32_t channel,
                                          const std::vector<int32_t>& lineNumbers, int32_t* error)
{
    return RunOnService(
        store, qelID, error, "CQelDataInterface::SetLineCrossReset", "SetLineCrossReset", false,
        [&](IQelService& service, const CTBLQel& row) {
            return service.SetLineCrossReset(&store, row, channel, lineNumbers, error);
        },
        IsTrue);
}

bool CQelDataInterface::RequestSystemStatus(IQelConfigSource& store, int32_t qelID, uint32_t interval, bool polling,
                                            bool withChannels, CMyHttp& connection)
{
    return RunOnService(
        store, qelID, nullptr, "CQelDataInterface::RequestSystemStatus", "RequestSystemStatus", false,
        [&](IQelService& service, const CTBLQel& row) {
            return service.RequestSystemStatus(&store, row, nullptr, interval, polling, withChannels, connection);
        },
        IsTrue);
}

bool CQelDataInterface::RequestAnalysisStatus(IQelConfigSource& store, int32_t qelID, uint32_t interval, bool polling,
                                              bool withChannels, CMyHttp& connection)
{
    return RunOnService(
        store, qelID, nullptr, "CQelDataInterface::RequestAnalysisStatus", "RequestAnalysisStatus", false,
        [&](IQelService& service, const CTBLQel& row) {
            return service.RequestAnalysisStatus(&store, row, nullptr, interval, polling, withChannels, connection);
        },
        IsTrue);
}

int CQelDataInterface::ReceiveStatus(IQelConfigSource& store, int32_t qelID, int timeoutS, CMyHttp& connection,
                                     std::string& buffer, const sock::StopTest& stop)
{
    // The stream's failures are the caller's to judge: no line of the front's own.
    return RunOnService(
        store, qelID, nullptr, "CQelDataInterface::ReceiveStatus", nullptr, 0,
        [&](IQelService& service, const CTBLQel& row) {
            return service.ReceiveStatus(&store, row, nullptr, timeoutS, connection, buffer, stop);
        },
        [](int) { return true; });
}

bool CQelDataInterface::PauseEvent(IQelConfigSource& store, int32_t qelID, int32_t channel, int32_t timeout,
                                   int32_t* error)
{
    return RunOnService(
        store, qelID, error, "CQelDataInterface::PauseEvent", "PauseEvent", false,
        [&](IQelService& service, const CTBLQel& row) {
            return service.PauseEvent(&store, row, channel, timeout, error);
        },
        IsTrue);
}
