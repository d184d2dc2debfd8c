#pragma once
// The recorder's status figures as its status stream reports them: recorder-wide totals, one item per
// recording channel, and the recording state. Plain values that write themselves into a key/value tree and
// read themselves back by the convention of XunRecordFields.h; element names "TotalStatus",
// "ChannelStatusItem" and "Record".

#include "entity/Serializable.h"
#include "recorder/XunRecordFields.h"

#include <cstdint>
#include <string>
#include <vector>

// Recorder-wide figures: software version, processor and memory use, traffic, camera counts, the Bps and Fps
// per stream kind.
#define ZEM_XUN_TOTAL_STATUS_FIELDS(F)              \
    F(Text, Version)                                \
    F(Int, CPU)                                     \
    F(Float, TotalMemory)                           \
    F(Float, UsedMemory)                            \
    F(Int, Service)                                 \
    F(Int, TotalTraffic)                            \
    F(Int, InboundTraffic)                          \
    F(Int, OutboundTraffic)                         \
    F(Int, TotalCameraCount)                        \
    F(Int, TotalDisconnectedCameraCount)            \
    F(Int, TotalHighStreamDisconnectedCameraCount)  \
    F(Int, TotalLowStreamDisconnectedCameraCount)   \
    F(Int, TotalBps)                                \
    F(Int, TotalHighStreamVideoBps)                 \
    F(Int, TotalHighStreamVideoFps)                 \
    F(Int, TotalLowStreamVideoBps)                  \
    F(Int, TotalLowStreamVideoFps)                  \
    F(Int, TotalMobileStreamVideoBps)               \
    F(Int, TotalMobileStreamVideoFps)               \
    F(Int, TotalAuxStreamVideoBps)                  \
    F(Int, TotalAuxStreamVideoFps)                  \
    F(Int, TotalAudioBps)                           \
    F(Int, TotalMetaBps)

// One recording channel: for each of its five streams (High, Low, Mobile, Aux, Transcode) the connection,
// codec, resolution, rates and failure text; audio and metadata rates; first and last recording; ping.
#define ZEM_XUN_CHANNEL_STATUS_FIELDS(F)         \
    F(Int, Channel)                              \
    F(Int, StreamCount)                          \
    F(Int, HighStreamConnection)                 \
    F(Text, HighStreamVideoCodec)                \
    F(Text, HighStreamVideoResolution)           \
    F(Int, HighStreamVideoBps)                   \
    F(Int, HighStreamVideoFps)                   \
    F(Text, HighStreamFailureInformation)        \
    F(Int, LowStreamConnection)                  \
    F(Text, LowStreamVideoCodec)                 \
    F(Text, LowStreamVideoResolution)            \
    F(Int, LowStreamVideoBps)                    \
    F(Int, LowStreamVideoFps)                    \
    F(Text, LowStreamFailureInformation)         \
    F(Int, MobileStreamConnection)               \
    F(Text, MobileStreamVideoCodec)              \
    F(Text, MobileStreamVideoResolution)         \
    F(Int, MobileStreamVideoBps)                 \
    F(Int, MobileStreamVideoFps)                 \
    F(Text, MobileStreamFailureInformation)      \
    F(Int, AuxStreamConnection)                  \
    F(Text, AuxStreamVideoCodec)                 \
    F(Text, AuxStreamVideoResolution)            \
    F(Int, AuxStreamVideoBps)                    \
    F(Int, AuxStreamVideoFps)                    \
    F(Text, AuxStreamFailureInformation)         \
    F(Int, TranscodeStreamConnection)            \
    F(Text, TranscodeStreamVideoCodec)           \
    F(Text, TranscodeStreamVideoResolution)      \
    F(Int, TranscodeStreamVideoBps)              \
    F(Int, TranscodeStreamVideoFps)              \
    F(Text, TranscodeStreamFailureInformation)   \
    F(Text, AudioCodec)                          \
    F(Int, AudioBps)                             \
    F(Int, MetaBps)                              \
    F(Text, FirstRecordDate)                     \
    F(Text, FirstRecordTime)                     \
    F(Text, LastRecordDate)                      \
    F(Text, LastRecordTime)                      \
    F(Int, Ping)

// The "RecordStatus" group of the recording state.
#define ZEM_XUN_RECORD_STATUS_FIELDS(F) \
    F(Int, Error)                       \
    F(UInt, LoopCount)                  \
    F(Float, BufferUsingRate)           \
    F(Text, Path)                       \
    F(Text, FilePosition)               \
    F(Text, FileSize)                   \
    F(Text, WriteTime)

class CXunTotalStatus : public CSerializable {
public:
    ZEM_XUN_FLAT_RECORD_DECLARATIONS(CXunTotalStatus, "TotalStatus")
    ZEM_XUN_TOTAL_STATUS_FIELDS(ZEM_XUN_FIELD_ACCESSORS)

private:
    ZEM_XUN_TOTAL_STATUS_FIELDS(ZEM_XUN_FIELD_MEMBER)
};

class CXunChannelStatus : public CSerializable {
public:
    ZEM_XUN_FLAT_RECORD_DECLARATIONS(CXunChannelStatus, "ChannelStatusItem")
    ZEM_XUN_CHANNEL_STATUS_FIELDS(ZEM_XUN_FIELD_ACCESSORS)

private:
    ZEM_XUN_CHANNEL_STATUS_FIELDS(ZEM_XUN_FIELD_MEMBER)
};

// The recording state: the "TotalRecord" group (channels recording), the "PanicRecord" group (its
// all-channels flag and the channels under panic recording) and the "RecordStatus" group.
class CXunRecordStatus : public CSerializable {
public:
    static constexpr const char* kElement = "Record";

    std::string GetName() const override { return kElement; }
    void Serialize(CSerializationInfo& node) const override;
    // Reads each group present among the node's children (a later one of the same name wins); an absent
    // group leaves its fields as they were.
    void Deserialize(const CSerializationInfo& node) override;

    ZEM_XUN_FIELD_ACCESSORS(Text, TotalRecordChannels)
    ZEM_XUN_FIELD_ACCESSORS(Flag, AllChannelConfigured)
    ZEM_XUN_FIELD_ACCESSORS(Text, PanicRecordChannels)
    ZEM_XUN_RECORD_STATUS_FIELDS(ZEM_XUN_FIELD_ACCESSORS)

    // The channel texts as numbers (ParseXunChannelList).
    std::vector<int32_t> GetTotalRecordChannelList() const { return ParseXunChannelList(m_TotalRecordChannels); }
    std::vector<int32_t> GetPanicRecordChannelList() const { return ParseXunChannelList(m_PanicRecordChannels); }

    bool operator==(const CXunRecordStatus& other) const;

private:
    ZEM_XUN_FIELD_MEMBER(Text, TotalRecordChannels)
    ZEM_XUN_FIELD_MEMBER(Flag, AllChannelConfigured)
    ZEM_XUN_FIELD_MEMBER(Text, PanicRecordChannels)
    ZEM_XUN_RECORD_STATUS_FIELDS(ZEM_XUN_FIELD_MEMBER)
};
