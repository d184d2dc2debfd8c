#pragma once
// The services of the two outside server kinds, OGQ inference servers (Type 2) and XunAI servers (Type 3). Their
// own tools configure them; the client only receives their metadata. So the configuration operations are
// accepted without doing anything (error 0, true), the operations these servers do not offer are refused (error
// 20013, false), and, for XunAI only, a region set-up goes to the AI camera behind the channel. Neither opens a
// connection.

#include "analytics/servers/QelService.h"

class QelOuterAdapter : public IQelService {
public:
    explicit QelOuterAdapter(const CTBLQel& row);

    bool GetSystemInformation(IQelConfigSource* store, const CTBLQel& row, IQelSystemInformation& info,
                              int32_t* error) override;
    bool AddAdmin(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    bool DeleteAdmin(IQelConfigSource* store, const CTBLQel& row, int32_t* error, const std::string& adminID,
                     const std::string& adminPassword) override;
    bool DeleteAdmin(const CTBLQel& row, int32_t* error, const std::string& adminID,
                     const std::string& adminPassword) override;
    bool SetAdmin(IQelConfigSource* store, const CTBLQel& row, int32_t* error, const std::string& currentID,
                  const std::string& currentPassword, const std::string& newID,
                  const std::string& newPassword) override;
    bool SetUsers(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    bool SetNetworkPorts(IQelConfigSource* store, const CTBLQel& row, int32_t* error, uint16_t port) override;
    bool SetDevices(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    bool SetManagementServer(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                             const std::string& address, int32_t port) override;
    bool SetDeviceROI(IQelConfigSource* store, const CTBLQel& row, int32_t* error, int32_t qelDeviceID) override;
    bool SetDeviceAllROI(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    bool SetLineCross(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    bool SetLineCrossGroup(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    bool SetLineCrossBaseCount(IQelConfigSource* store, const CTBLQel& row, const QelLineBaseCounts& baseCounts,
                               int32_t* error) override;
    bool SetLineCrossReset(IQelConfigSource* store, const CTBLQel& row, int32_t channel,
                           const std::vector<int32_t>& lineNumbers, int32_t* error) override;
    bool SetFRData(IQelConfigSource* store, IQelConfigSource* frStore, const CTBLQel& row,
                   int32_t* error) override;
    bool RequestSystemStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error, uint32_t interval,
                             bool polling, bool withChannels, CMyHttp& connection) override;
    bool RequestAnalysisStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error, uint32_t interval,
                               bool polling, bool withChannels, CMyHttp& connection) override;
    // Error 20013 and -1.
    int ReceiveStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error, int timeoutS,
                      CMyHttp& connection, std::string& buffer, const sock::StopTest& stop) override;
    bool UploadDNN(IQelConfigSource* store, const CTBLQel& row, int32_t* error, const std::string& path) override;
    bool RestartQEL(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    bool PauseEvent(IQelConfigSource* store, const CTBLQel& row, int32_t channel, int32_t timeout,
                    int32_t* error) override;
    bool GetFileAnalysisCapabilities(IQelConfigSource* store, const CTBLQel& row,
                                     FILE_ANALYSIS_CAPABILITY& capability, int32_t* error) override;
    bool SetFileAnalysisStart(IQelConfigSource* store, const CTBLQel& row, std::string sourcePath,
                              int32_t* processID, int32_t* error) override;
    bool GetFileAnalysisStatus(IQelConfigSource* store, const CTBLQel& row, int32_t processID,
                               FILE_ANALYSIS_STATUS& status, int32_t* error) override;
    bool GetWaterLevelMask(IQelConfigSource* store, const CTBLQel& row, WATER_LEVEL_MASK_PARM& mask,
                           const sock::StopTest& stop, int32_t* error) override;

    const QelAdapterMembers& GetMembers() const { return m_members; }

protected:
    static bool Accept(int32_t* error);
    static bool Refuse(int32_t* error);

private:
    QelAdapterMembers m_members;
};

class QelOGQAdapter : public QelOuterAdapter {
public:
    using QelOuterAdapter::QelOuterAdapter;
};

class QelXunAIAdapter : public QelOuterAdapter {
public:
    using QelOuterAdapter::QelOuterAdapter;

    // Handed to the AI camera of the device's camera: 20018 without the device row, 20019 when the camera is
    // missing or not an AI camera; otherwise the camera adapter's result and code.
    bool SetDeviceROI(IQelConfigSource* store, const CTBLQel& row, int32_t* error, int32_t qelDeviceID) override;
};
