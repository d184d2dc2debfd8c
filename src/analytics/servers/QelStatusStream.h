#pragma once
// The records an analytics server's status message is read into and written from: one message
// (CQelStatusStream) with the server's totals and GPUs, its analysed channels, its client connections
// and its analysis summary. Written with PascalCase element names; read from the key/value tree of the
// XML reader, which lower-cases every name.

#include "entity/Serializable.h"

#include <cstdint>
#include <map>
#include <string>

class CSerializationInfo;

// One graphics card of the server ("GPUItem").
class CQelGPUStatus : public CSerializable {
public:
    std::string GetName() const override { return "GPUItem"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    int32_t ID = 0;
    std::string PciBusID;
    std::string ModelName;
    int32_t UsagePercent = 0;
    float TotalMemory = 0;
    float UsedMemory = 0;
};

// The server's totals ("TotalStatus") with its GPUs by ID.
class CQelTotalStatus : public CSerializable {
public:
    std::string GetName() const override { return "TotalStatus"; }
    void Serialize(CSerializationInfo& node) const override;
    // GPUs with an ID above 0 are added (replacing one of the same ID); the map is not emptied first.
    void Deserialize(const CSerializationInfo& node) override;

    std::string Version;
    std::string DNN;
    int32_t CPU = 0;
    float TotalMemory = 0;
    float UsedMemory = 0;
    int32_t TotalTraffic = 0;
    int32_t InboundTraffic = 0;
    int32_t OutboundTraffic = 0;
    int32_t TotalLicenseCount = 0;
    int32_t TotalCameraCount = 0;
    int32_t TotalDisconnectedCameraCount = 0;
    int32_t TotalReceivedBps = 0;
    int32_t TotalReceivedFps = 0;
    int32_t TotalDecodedBps = 0;
    int32_t TotalDecodedFps = 0;
    double TotalProcessedFps = 0;
    double TotalUnprocessedFps = 0;
    int32_t GPUCount = 0;  // as the server reports it; not written
    std::map<int32_t, CQelGPUStatus> GPUs;
};

// One analysed camera channel ("ChannelStatusItem").
class CQelChannelStatus : public CSerializable {
public:
    std::string GetName() const override { return "ChannelStatusItem"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    int32_t Channel = 0;
    int32_t StreamConnection = 0;
    std::string StreamVideoCodec;
    std::string StreamVideoResolution;
    int32_t StreamVideoReceivedBps = 0;
    int32_t StreamVideoReceivedFps = 0;
    int32_t StreamVideoDecodedBps = 0;
    int32_t StreamVideoDecodedFps = 0;
    double StreamVideoProcessedFps = 0;
    double StreamVideoUnprocessedFps = 0;
};

// The server's client connections ("TotalClient").
class CQelTotalClient : public CSerializable {
public:
    std::string GetName() const override { return "TotalClient"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    std::string Meta;
    std::string Status;
};

// The analysis summary ("TotalAnalysis").
class CQelTotalAnalysis : public CSerializable {
public:
    std::string GetName() const override { return "TotalAnalysis"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    std::string Channels;
};

// One status message ("StatusStream"): its dates and times, then Status (TotalStatus and ChannelStatus
// with its ChannelStatusItem elements), Client (TotalClient) and Analysis (TotalAnalysis).
class CQelStatusStream : public CSerializable {
public:
    std::string GetName() const override { return "StatusStream"; }
    void Serialize(CSerializationInfo& node) const override;
    // Channels above 0 are added (replacing one of the same number); the map is not emptied first.
    // HasAnalysis tells whether the message had an Analysis element with content.
    void Deserialize(const CSerializationInfo& node) override;
    void ClearHasAnalysis() { HasAnalysis = false; }

    std::string StartDate;
    std::string StartTime;
    std::string CurrentDate;
    std::string CurrentTime;
    CQelTotalStatus Totals;
    std::map<int32_t, CQelChannelStatus> Channels;
    CQelTotalClient Client;
    CQelTotalAnalysis Analysis;
    bool HasAnalysis = false;
};
