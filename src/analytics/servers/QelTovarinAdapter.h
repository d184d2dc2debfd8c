#pragma once
// The service of the installation's own analytics servers (Type 1): every operation is a request to the
// server's CGI paths with a small XML document (the status stream, the control port and the water-level
// exchange aside). An adapter lives for one call of the front and keeps no connection between requests.
//
// Requests go to the row's connect address and the adapter's port, with the login the row holds, the
// authentication mode of the row's AuthType and TLS when the row says so; each request has 60 seconds. Texts
// put into XML bodies are escaped and sent in the installation's code page; logged replies are cut short.

#include "analytics/servers/QelService.h"

#include <cstdint>
#include <string>

class CHttpServerInfo;

class QelTovarinAdapter : public IQelService {
public:
    explicit QelTovarinAdapter(const CTBLQel& row);

    // The reachability test: a TCP connection opened within 2000 ms and closed at once. False with error 20005
    // and a log line when none opens.
    bool Check(const std::string& address, int port, int32_t* error);

    // ---- System requests
    bool GetSystemInformation(IQelConfigSource* store, const CTBLQel& row, IQelSystemInformation& info,
                              int32_t* error) override;
    // Sent without a login: the server has none yet. True once the request was delivered and answered 200.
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
    bool SetManagementServer(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                             const std::string& address, int32_t port) override;

    // ---- Device list, regions, lines and faces
    bool SetDevices(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    // The ROIItem text of the device's enabled regions; "" when no region was written and keepEmpty is false.
    std::string GetChannelROIItem(IQelConfigSource& store, const QelDeviceRow& device, bool keepEmpty);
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

    // ---- Status stream
    bool RequestSystemStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error, uint32_t interval,
                             bool polling, bool withChannels, CMyHttp& connection) override;
    bool RequestAnalysisStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error, uint32_t interval,
                               bool polling, bool withChannels, CMyHttp& connection) override;
    // Status parts are read up to kMaxStatusPart bytes; a longer Content-Length fails the read. The failures of
    // the requests and of the replies (a status other than 200 too) are told once for a run of them alike.
    int ReceiveStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error, int timeoutS,
                      CMyHttp& connection, std::string& buffer, const sock::StopTest& stop) override;

    // ---- Control port and event pause
    bool UploadDNN(IQelConfigSource* store, const CTBLQel& row, int32_t* error, const std::string& path) override;
    bool RestartQEL(IQelConfigSource* store, const CTBLQel& row, int32_t* error) override;
    bool PauseEvent(IQelConfigSource* store, const CTBLQel& row, int32_t channel, int32_t timeout,
                    int32_t* error) override;

    // ---- File analysis and water level
    bool GetFileAnalysisCapabilities(IQelConfigSource* store, const CTBLQel& row,
                                     FILE_ANALYSIS_CAPABILITY& capability, int32_t* error) override;
    bool SetFileAnalysisStart(IQelConfigSource* store, const CTBLQel& row, std::string sourcePath,
                              int32_t* processID, int32_t* error) override;
    bool GetFileAnalysisStatus(IQelConfigSource* store, const CTBLQel& row, int32_t processID,
                               FILE_ANALYSIS_STATUS& status, int32_t* error) override;
    // The mask is read up to kMaxWaterLevelMask bytes; a longer (or negative) length fails with 20009.
    bool GetWaterLevelMask(IQelConfigSource* store, const CTBLQel& row, WATER_LEVEL_MASK_PARM& mask,
                           const sock::StopTest& stop, int32_t* error) override;

    static constexpr int kRequestTimeoutS = 60;
    static constexpr int kCheckTimeoutMs = 2000;
    static constexpr int64_t kMaxStatusPart = 16 * 1024 * 1024;
    static constexpr int32_t kMaxWaterLevelMask = 64 * 1024 * 1024;
    // Replies of the control port are at most this long.
    static constexpr uint32_t kMaxManagerReply = 2047;

    const QelAdapterMembers& GetMembers() const { return m_members; }

    // "Whole", "Top", "Bottom", "Left", "Right" for an ObjectCropCriteria of 0-4; "" for any other value.
    static const char* CropCriteriaText(int32_t criteria);

    // ---- Readings of the server's replies (no connection involved)
    // A configuration reply: true for code 200 (the HTTP status, or the non-zero result code of the XML body);
    // otherwise `error` is the reply's code when neither 200 nor 0, else 20007. `sent` false: 20007.
    static bool JudgeReply(bool sent, const std::string& reply, int32_t* error);
    // The first line of a status reply's or part's head: 0 with the status (a lone part boundary counts as
    // 200), or 20010 (no line, or no word on it) or 20011 (one word that is not the boundary).
    static int32_t JudgeStatusHead(const std::string& head, int& status);
    // The 8-byte control-port frame header of an XML document of that length.
    static void WriteManagerFrameHeader(unsigned char* header, uint32_t xmlLength);
    // A control-port frame header: its XML length, and whether its mark is right.
    static bool ReadManagerFrameHeader(const unsigned char* header, uint32_t& xmlLength);
    // The code of a control-port reply ("$ManagerAPI$$Res$$Code$"); false when the XML is not readable.
    static bool ReadManagerReplyCode(const std::string& xml, int& code);
    // The water-level reply's 16-byte header: the mask length, and how many bytes follow it (the mask, and the
    // level when a region was sent); false for a negative length or one above kMaxWaterLevelMask.
    static bool ReadWaterLevelHeader(const char* header, bool withRegion, int32_t& maskLength, int32_t& following);

private:
    static constexpr const char* kRequestFailedLine = "ERROR - [%s] Error raised when request message to qel\r\n";

    // A request target for this request: the row's connect address, the port, the login and the row's mode.
    CHttpServerInfo MakeTarget(const CTBLQel& row, const std::string& loginID, const std::string& password,
                               int port = 0) const;
    // The common configuration request after the reachability test: POST of the body (sent in the code page)
    // through the target (the adapter's own login when none is given), success on code 200; otherwise the error
    // from the reply (or 20007) and the failure line with the display name and the reply (when the format takes
    // two texts).
    bool PostConfiguration(const CTBLQel& row, int32_t* error, const char* site, const std::string& path,
                           const std::string& body, const char* failureLine, CHttpServerInfo* target = nullptr);
    // The ROI document of the items.
    static std::string ROIBody(const std::string& items);
    // The control-port exchange: reachability test, connect (7000 ms), the frame, then for an upload the file;
    // then the reply frame. The reply's code, or 0 after a failure (error set, logged).
    int ManagerExchange(const CTBLQel& row, int32_t* error, const std::string& xml, const std::string* filePath,
                        int64_t fileLength);
    // One of the three file-analysis requests: the reply's XML document, or false (error set, logged).
    bool FileAnalysisRequest(const CTBLQel& row, int32_t* error, const char* site, const std::string& path,
                             const std::string* body, const char* cgiName, CXmlCfg& document);
    bool RequestStatus(const CTBLQel& row, int32_t* error, const std::string& body, CMyHttp& connection);

    QelAdapterMembers m_members;
};

// The most of a peer's reply that goes into a log line.
std::string CutForLog(const std::string& text);
