#pragma once
// The service interface every kind of analytics server is reached through (IQelService), its error codes and
// the records its operations fill. Every operation returns success and writes a numeric code through an
// optional error pointer (set to 0 first): 0, one of the client's own codes below, or the code of the server's
// reply (its HTTP status, or the non-zero result code of its XML body).

#include "analytics/servers/QelConfigSource.h"
#include "tables/analytics/TBLQel.h"
#include "net/Sock.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class CMyHttp;
class CXmlCfg;

// Error codes of the client's own.
enum QelErrorCode : int32_t {
    kQelNoError = 0,
    kQelErrorArguments = 20000,        // no configuration source, or an analytics device key of 0 or less
    kQelErrorNoServer = 20001,         // no analytics-server row with the number
    kQelErrorNoService = 20002,        // no service for the row's Type
    kQelErrorNoInformation = 20003,    // the information reply carried code 200 but no body
    kQelErrorBadXml = 20004,           // the reply body is not readable XML
    kQelErrorUnreachable = 20005,      // the server does not accept a TCP connection
    kQelErrorNotConnected = 20006,     // a stream or upload connection did not open
    kQelErrorNotDelivered = 20007,     // the request was not delivered, or the reply carried no usable code
    kQelErrorNoHeader = 20008,         // no reply header could be read
    kQelErrorBody = 20009,             // the body could not be read whole
    kQelErrorBadHeader = 20010,        // the header has no line, or its first line no word
    kQelErrorNotBoundary = 20011,      // the first line is one word that is not the part boundary
    kQelErrorNoDevice = 20012,         // no analytics-device row with the key
    kQelErrorNotOffered = 20013,       // the operation is not offered by this server kind
    kQelErrorReplyCode = 20014,        // the control port answered a code other than 200
    kQelErrorSend = 20015,             // a frame or the file could not be sent (or the file opened)
    kQelErrorReplyFrame = 20016,       // the control port's reply frame did not arrive whole or is not one
    kQelErrorUnsupportedMedia = 20017, // the control port answered 415 to an upload
    kQelErrorNoDeviceRow = 20018,      // the analytics device row (or its camera) was not found
    kQelErrorNoAIAdapter = 20019,      // no AI device adapter for the device's camera
};

// Writes the code when the pointer is set.
inline void SetQelError(int32_t* error, int32_t code)
{
    if (error != nullptr) {
        *error = code;
    }
}

// The server's system information: reads itself from the reply's XML key-path document.
class IQelSystemInformation {
public:
    virtual ~IQelSystemInformation() = default;
    virtual void ReadFrom(const CXmlCfg& document, const std::string& keyPrefix) = 0;
};

// The file-analysis capabilities of a server.
struct FILE_ANALYSIS_CAPABILITY {
    int32_t available = 0;
    int32_t ftpPort = 21;
    int32_t concurrentAnalysisCount = 1;
};

// The state of one file analysis.
struct FILE_ANALYSIS_STATUS {
    int32_t processID = 0;
    int32_t progress = 0;
    int32_t exitCode = 0;
    std::string sourcePath;
};

// The water-level exchange: what is sent, and the results read back.
struct WATER_LEVEL_MASK_PARM {
    int32_t inputValue1 = 0;
    int32_t inputValue2 = 0;
    std::string inputBytes;
    bool hasRegion = false;
    std::array<int32_t, 8> region{};
    // Results (left as they were when the exchange fails).
    int32_t maskValue1 = 0;
    int32_t maskValue2 = 0;
    int32_t maskLength = 0;
    std::string mask;
    double level = 0.0;  // 0.0 when no region was sent
};

// Forward and backward counts per object class of one line.
using QelClassCounts = std::map<int32_t, std::pair<int32_t, int32_t>>;
// Base counts of line crossings: by (0, server, channel), then by line Number.
using QelLineBaseCounts = std::map<std::tuple<int32_t, int32_t, int32_t>, std::map<int32_t, QelClassCounts>>;

// The 26 operations, in the interface's fixed order. `store` is the configuration the operation reads; `row` the
// analytics server's row as the store holds it.
class IQelService {
public:
    virtual ~IQelService() = default;

    virtual bool GetSystemInformation(IQelConfigSource* store, const CTBLQel& row, IQelSystemInformation& info,
                                      int32_t* error) = 0;
    virtual bool AddAdmin(IQelConfigSource* store, const CTBLQel& row, int32_t* error) = 0;
    virtual bool DeleteAdmin(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                             const std::string& adminID, const std::string& adminPassword) = 0;
    virtual bool DeleteAdmin(const CTBLQel& row, int32_t* error, const std::string& adminID,
                             const std::string& adminPassword) = 0;
    virtual bool SetAdmin(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                          const std::string& currentID, const std::string& currentPassword, const std::string& newID,
                          const std::string& newPassword) = 0;
    virtual bool SetUsers(IQelConfigSource* store, const CTBLQel& row, int32_t* error) = 0;
    virtual bool SetNetworkPorts(IQelConfigSource* store, const CTBLQel& row, int32_t* error, uint16_t port) = 0;
    virtual bool SetDevices(IQelConfigSource* store, const CTBLQel& row, int32_t* error) = 0;
    virtual bool SetManagementServer(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                                     const std::string& address, int32_t port) = 0;
    virtual bool SetDeviceROI(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                              int32_t qelDeviceID) = 0;
    virtual bool SetDeviceAllROI(IQelConfigSource* store, const CTBLQel& row, int32_t* error) = 0;
    virtual bool SetLineCross(IQelConfigSource* store, const CTBLQel& row, int32_t* error) = 0;
    virtual bool SetLineCrossGroup(IQelConfigSource* store, const CTBLQel& row, int32_t* error) = 0;
    virtual bool SetLineCrossBaseCount(IQelConfigSource* store, const CTBLQel& row,
                                       const QelLineBaseCounts& baseCounts, int32_t* error) = 0;
    virtual bool SetLineCrossReset(IQelConfigSource* store, const CTBLQel& row, int32_t channel,
                                   const std::vector<int32_t>& lineNumbers, int32_t* error) = 0;
    virtual bool SetFRData(IQelConfigSource* store, IQelConfigSource* frStore, const CTBLQel& row,
                           int32_t* error) = 0;
    // Start a status exchange on the caller's connection (connected here when it is not open); the reply is
    // left for ReceiveStatus.
    virtual bool RequestSystemStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                                     uint32_t interval, bool polling, bool withChannels, CMyHttp& connection) = 0;
    virtual bool RequestAnalysisStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                                       uint32_t interval, bool polling, bool withChannels, CMyHttp& connection) = 0;
    // One reply or status part into `buffer`: 1 a part with content, 0 a 200 reply or part without content,
    // -1 on failure (an error reply's body is then in the buffer).
    virtual int ReceiveStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error, int timeoutS,
                              CMyHttp& connection, std::string& buffer, const sock::StopTest& stop) = 0;
    virtual bool UploadDNN(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                           const std::string& path) = 0;
    virtual bool RestartQEL(IQelConfigSource* store, const CTBLQel& row, int32_t* error) = 0;
    virtual bool PauseEvent(IQelConfigSource* store, const CTBLQel& row, int32_t channel, int32_t timeout,
                            int32_t* error) = 0;
    virtual bool GetFileAnalysisCapabilities(IQelConfigSource* store, const CTBLQel& row,
                                             FILE_ANALYSIS_CAPABILITY& capability, int32_t* error) = 0;
    virtual bool SetFileAnalysisStart(IQelConfigSource* store, const CTBLQel& row, std::string sourcePath,
                                      int32_t* processID, int32_t* error) = 0;
    virtual bool GetFileAnalysisStatus(IQelConfigSource* store, const CTBLQel& row, int32_t processID,
                                       FILE_ANALYSIS_STATUS& status, int32_t* error) = 0;
    virtual bool GetWaterLevelMask(IQelConfigSource* store, const CTBLQel& row, WATER_LEVEL_MASK_PARM& mask,
                                   const sock::StopTest& stop, int32_t* error) = 0;
};

using QelServicePtr = std::shared_ptr<IQelService>;

// What the adapters take from the server row when they are made.
struct QelAdapterMembers {
    std::string name;
    std::string accessID;
    std::string accessPassword;
    uint16_t port = 0;          // the web port the requests go to
    uint16_t controlPort = 0;
    bool secure = false;

    static QelAdapterMembers From(const CTBLQel& row);
};

class QelServiceFactory {
public:
    // The service for the row's Type: 1 the own server, 2 OGQ, 3 XunAI; none for any other Type or no row.
    static QelServicePtr CreateQelService(const CTBLQel* row);
};
