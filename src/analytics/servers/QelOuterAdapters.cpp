#include "analytics/servers/QelOuterAdapters.h"

#include "analytics/servers/AIDeviceAdapter.h"

QelOuterAdapter::QelOuterAdapter(const CTBLQel& row) : m_members(QelAdapterMembers::From(row)) {}

bool QelOuterAdapter::Accept(int32_t* error)
{
    SetQelError(error, kQelNoError);
    return true;
}

bool QelOuterAdapter::Refuse(int32_t* error)
{
    SetQelError(error, kQelErrorNotOffered);
    return false;
}

bool QelOuterAdapter::GetSystemInformation(IQelConfigSource*, const CTBLQel&, IQelSystemInformation&,
                                           int32_t* error)
{
    return Accept(error);
}

bool QelOuterAdapter::AddAdmin(IQelConfigSource*, const CTBLQel&, int32_t* error)
{
    return Accept(error);
}

bool QelOuterAdapter::DeleteAdmin(IQelConfigSource*, const CTBLQel&, int32_t* error, const std::string&,
                                  const std::string&)
{
    return Accept(error);
}

bool QelOuterAdapter::DeleteAdmin(const CTBLQel&, int32_t* error, const std::string&, const std::string&)
{
    return Accept(error);
}

bool QelOuterAdapter::SetAdmin(IQelConfigSource*, const CTBLQel&, int32_t* error, const std::string&,
                               const std::string&, const std::string&, const std::string&)
{
    return Accept(error);
}

bool QelOuterAdapter::SetUsers(IQelConfigSource*, const CTBLQel&, int32_t* error)
{
    return Accept(error);
}

bool QelOuterAdapter::SetNetworkPorts(IQelConfigSource*, const CTBLQel&, int32_t* error, uint16_t)
{
    return Accept(error);
}

bool QelOuterAdapter::SetDevices(IQelConfigSource*, const CTBLQel&, int32_t* error)
{
    return Accept(error);
}

bool QelOuterAdapter::SetManagementServer(IQelConfigSource*, const CTBLQel&, int32_t* error, const std::string&,
                                          int32_t)
{
    return Accept(error);
}

bool QelOuterAdapter::SetDeviceROI(IQelConfigSource*, const CTBLQel&, int32_t* error, int32_t)
{
    return Accept(error);
}

bool QelOuterAdapter::SetDeviceAllROI(IQelConfigSource*, const CTBLQel&, int32_t* error)
{
    return Accept(error);
}

bool QelOuterAdapter::SetLineCross(IQelConfigSource*, const CTBLQel&, int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::SetLineCrossGroup(IQelConfigSource*, const CTBLQel&, int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::SetLineCrossBaseCount(IQelConfigSource*, const CTBLQel&, const QelLineBaseCounts&,
                                            int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::SetLineCrossReset(IQelConfigSource*, const CTBLQel&, int32_t, const std::vector<int32_t>&,
                                        int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::SetFRData(IQelConfigSource*, IQelConfigSource*, const CTBLQel&, int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::RequestSystemStatus(IQelConfigSource*, const CTBLQel&, int32_t* error, uint32_t, bool, bool,
                                          CMyHttp&)
{
    return Refuse(error);
}

bool QelOuterAdapter::RequestAnalysisStatus(IQelConfigSource*, const CTBLQel&, int32_t* error, uint32_t, bool,
                                            bool, CMyHttp&)
{
    return Refuse(error);
}

int QelOuterAdapter::ReceiveStatus(IQelConfigSource*, const CTBLQel&, int32_t* error, int, CMyHttp&,
                                   std::string&, const sock::StopTest&)
{
    Refuse(error);
    return -1;
}

bool QelOuterAdapter::UploadDNN(IQelConfigSource*, const CTBLQel&, int32_t* error, const std::string&)
{
    return Refuse(error);
}

bool QelOuterAdapter::RestartQEL(IQelConfigSource*, const CTBLQel&, int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::PauseEvent(IQelConfigSource*, const CTBLQel&, int32_t, int32_t, int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::GetFileAnalysisCapabilities(IQelConfigSource*, const CTBLQel&, FILE_ANALYSIS_CAPABILITY&,
                                                  int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::SetFileAnalysisStart(IQelConfigSource*, const CTBLQel&, std::string, int32_t*,
                                           int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::GetFileAnalysisStatus(IQelConfigSource*, const CTBLQel&, int32_t, FILE_ANALYSIS_STATUS&,
                                            int32_t* error)
{
    return Refuse(error);
}

bool QelOuterAdapter::GetWaterLevelMask(IQelConfigSource*, const CTBLQel&, WATER_LEVEL_MASK_PARM&,
                                        const sock::StopTest&, int32_t* error)
{
    return Refuse(error);
}

bool QelXunAIAdapter::SetDeviceROI(IQelConfigSource* store, const CTBLQel& /*row*/, int32_t* error,
                                   int32_t qelDeviceID)
{
    SetQelError(error, kQelNoError);
    std::optional<QelDeviceRow> device = store != nullptr ? store->FindDevice(qelDeviceID) : std::nullopt;
    if (!device) {
        SetQelError(error, kQelErrorNoDeviceRow);
        return false;
    }
    std::optional<QelCameraRow> camera = store->FindCamera(device->deviceID);
    std::shared_ptr<IAIDeviceAdapter> adapter =
        camera ? CreateAIDeviceAdapter(camera->vendor, camera->modelName) : nullptr;
    if (!adapter) {
        SetQelError(error, kQelErrorNoAIAdapter);
        return false;
    }
    return adapter->SetDeviceROI(store, error, qelDeviceID);
}
