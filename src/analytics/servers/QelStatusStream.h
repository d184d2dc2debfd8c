#pragma once
// The records an analytics server's status message is read into and written from: one message
// (CQelStatusStream) with the server's totals and GPUs, its analysed channels, its client connections
// and its analysis summary. Written with PascalCase element names; read from the key/value tree of the
// XML reader, which lower-cases every name.

#include "entity/Serializable.h"
#include "entity/SerializableField.h"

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

    ZEM_FIELD(int32_t, ID)
    ZEM_FIELD(std::string, PciBusID)
    ZEM_FIELD(std::string, ModelName)
    ZEM_FIELD(int32_t, UsagePercent)
    ZEM_FIELD(float, TotalMemory)
    ZEM_FIELD(float, UsedMemory)
};

// The server's totals ("TotalStatus") with its GPUs by ID.
class CQelTotalStatus : public CSerializable {
public:
    using GPUMap = std::map<int32_t, CQelGPUStatus>;
    std::string GetName() const override { return "TotalStatus"; }
    void Serialize(CSerializationInfo& node) const override;
    // GPUs with an ID above 0 are added (replacing one of the same ID); the map is not emptied first.
    void Deserialize(const CSerializationInfo& node) override;

    ZEM_FIELD(std::string, Version)
    ZEM_FIELD(std::string, DNN)
    ZEM_FIELD(int32_t, CPU)
    ZEM_FIELD(float, TotalMemory)
    ZEM_FIELD(float, UsedMemory)
    ZEM_FIELD(int32_t, TotalTraffic)
    ZEM_FIELD(int32_t, InboundTraffic)
    ZEM_FIELD(int32_t, OutboundTraffic)
    ZEM_FIELD(int32_t, TotalLicenseCount)
    ZEM_FIELD(int32_t, TotalCameraCount)
    ZEM_FIELD(int32_t, TotalDisconnectedCameraCount)
    ZEM_FIELD(int32_t, TotalReceivedBps)
    ZEM_FIELD(int32_t, TotalReceivedFps)
    ZEM_FIELD(int32_t, TotalDecodedBps)
    ZEM_FIELD(int32_t, TotalDecodedFps)
    ZEM_FIELD(double, TotalProcessedFps)
    ZEM_FIELD(double, TotalUnprocessedFps)
    ZEM_FIELD(int32_t, GPUCount)  // as the server reports it; not written
    ZEM_FIELD(GPUMap, GPUs)
};

// One analysed camera channel ("ChannelStatusItem").
class CQelChannelStatus : public CSerializable {
public:
    std::string GetName() const override { return "ChannelStatusItem"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    ZEM_FIELD(int32_t, Channel)
    ZEM_FIELD(int32_t, StreamConnection)
    ZEM_FIELD(std::string, StreamVideoCodec)
    ZEM_FIELD(std::string, StreamVideoResolution)
    ZEM_FIELD(int32_t, StreamVideoReceivedBps)
    ZEM_FIELD(int32_t, StreamVideoReceivedFps)
    ZEM_FIELD(int32_t, StreamVideoDecodedBps)
    ZEM_FIELD(int32_t, StreamVideoDecodedFps)
    ZEM_FIELD(double, StreamVideoProcessedFps)
    ZEM_FIELD(double, StreamVideoUnprocessedFps)
};

// The server's client connections ("TotalClient").
class CQelTotalClient : public CSerializable {
public:
    std::string GetName() const override { return "TotalClient"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    ZEM_FIELD(std::string, Meta)
    ZEM_FIELD(std::string, Status)
};

// The analysis summary ("TotalAnalysis").
class CQelTotalAnalysis : public CSerializable {
public:
    std::string GetName() const override { return "TotalAnalysis"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    ZEM_FIELD(std::string, Channels)
};

// One status message ("StatusStream"): its dates and times, then Status (TotalStatus and ChannelStatus
// with its ChannelStatusItem elements), Client (TotalClient) and Analysis (TotalAnalysis).
class CQelStatusStream : public CSerializable {
public:
    using ChannelMap = std::map<int32_t, CQelChannelStatus>;
    std::string GetName() const override { return "StatusStream"; }
    void Serialize(CSerializationInfo& node) const override;
    // Channels above 0 are added (replacing one of the same number); the map is not emptied first.
    // HasAnalysis tells whether the message had an Analysis element with content.
    void Deserialize(const CSerializationInfo& node) override;
    void ClearHasAnalysis() { HasAnalysis = false; }
    bool GetHasAnalysis() const { return HasAnalysis; }

    ZEM_FIELD(std::string, StartDate)
    ZEM_FIELD(std::string, StartTime)
    ZEM_FIELD(std::string, CurrentDate)
    ZEM_FIELD(std::string, CurrentTime)
    ZEM_FIELD(CQelTotalStatus, Totals)
    ZEM_FIELD(ChannelMap, Channels)
    ZEM_FIELD(CQelTotalClient, Client)
    ZEM_FIELD(CQelTotalAnalysis, Analysis)

private:
    bool HasAnalysis = false;
};
