#pragma once
// One document of a recorder's status or event stream (root "EventStream"): the report's times, the total
// status, a status per channel, the recording state, and for every kind of event the recorder's channel list
// (and for most detection kinds a list of identifiers), plus three disk triggers. Texts stay exactly as the
// recorder sent them.

#include "entity/Serializable.h"
#include "recorder/XunRecordFields.h"
#include "recorder/XunStatus.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The channel lists of the "Rest" detection kinds, in kind order.
#define ZEM_XUN_REST_CHANNEL_LISTS(F)  \
    F(Text, TemperatureChannels)       \
    F(Text, TemperaturelowChannels)    \
    F(Text, TripwireChannels)          \
    F(Text, ObjdetectpeopleChannels)   \
    F(Text, ObjdetectvehicleChannels)  \
    F(Text, ObjdetectothersChannels)   \
    F(Text, TamperingChannels)         \
    F(Text, DefocusdetectChannels)     \
    F(Text, ShockdetectChannels)       \
    F(Text, ObjdetectChannels)         \
    F(Text, MaskdetectChannels)        \
    F(Text, IntrusionChannels)         \
    F(Text, EnteringChannels)          \
    F(Text, ExitingChannels)           \
    F(Text, AppearingChannels)         \
    F(Text, DisappearingChannels)      \
    F(Text, LoiteringChannels)         \
    F(Text, AudiodetectChannels)       \
    F(Text, ScreamChannels)            \
    F(Text, GunshotChannels)           \
    F(Text, ExplosionChannels)         \
    F(Text, GlassbreakChannels)        \
    F(Text, TemperaturechangeChannels) \
    F(Text, FlameChannels)             \
    F(Text, SmokeChannels)             \
    F(Text, VibrationChannels)

// The identifier lists of the "Rest" kinds that have one (all but Objdetect), in kind order.
#define ZEM_XUN_REST_ID_LISTS(F)  \
    F(Text, TemperatureIDs)       \
    F(Text, TemperaturelowIDs)    \
    F(Text, TripwireIDs)          \
    F(Text, ObjdetectpeopleIDs)   \
    F(Text, ObjdetectvehicleIDs)  \
    F(Text, ObjdetectothersIDs)   \
    F(Text, TamperingIDs)         \
    F(Text, DefocusdetectIDs)     \
    F(Text, ShockdetectIDs)       \
    F(Text, MaskdetectIDs)        \
    F(Text, IntrusionIDs)         \
    F(Text, EnteringIDs)          \
    F(Text, ExitingIDs)           \
    F(Text, AppearingIDs)         \
    F(Text, DisappearingIDs)      \
    F(Text, LoiteringIDs)         \
    F(Text, AudiodetectIDs)       \
    F(Text, ScreamIDs)            \
    F(Text, GunshotIDs)           \
    F(Text, ExplosionIDs)         \
    F(Text, GlassbreakIDs)        \
    F(Text, TemperaturechangeIDs) \
    F(Text, FlameIDs)             \
    F(Text, SmokeIDs)             \
    F(Text, VibrationIDs)

// The channel lists of the other event groups ("Alarm" > "TotalAlarm" > "Channels" and so on).
#define ZEM_XUN_GROUP_LISTS(F)          \
    F(Text, AlarmChannels)              \
    F(Text, MotionChannels)             \
    F(Text, ColorChannels)              \
    F(Text, VideoLossHighStreamChannels) \
    F(Text, VideoLossLowStreamChannels) \
    F(Text, TextInChannels)             \
    F(Text, PTZTourChannels)            \
    F(Text, AnalysisChannels)

#define ZEM_XUN_EVENT_TIMES(F) \
    F(Text, StartDate)         \
    F(Text, StartTime)         \
    F(Text, CurrentDate)       \
    F(Text, CurrentTime)

#define ZEM_XUN_DISK_TRIGGERS(F)       \
    F(IntFlag, DiskTemperatureTrigger) \
    F(IntFlag, DiskSMARTTrigger)       \
    F(IntFlag, DiskBadTrigger)

class CXunEventStream : public CSerializable {
public:
    static constexpr const char* kElement = "EventStream";
    // Channel statuses by channel number (above 0), ascending.
    using ChannelStatusMap = std::map<int32_t, CXunChannelStatus>;

    std::string GetName() const override { return kElement; }
    void Serialize(CSerializationInfo& node) const override;
    // Reads nothing from a node of another name. The channel map is not emptied first: reading two documents
    // into one record merges their channels.
    void Deserialize(const CSerializationInfo& node) override;

    ZEM_XUN_EVENT_TIMES(ZEM_XUN_FIELD_ACCESSORS)
    const CXunTotalStatus& GetTotalStatus() const { return m_totalStatus; }
    void SetTotalStatus(const CXunTotalStatus& status) { m_totalStatus = status; }
    const ChannelStatusMap& GetChannelStatuses() const { return m_channelStatuses; }
    ChannelStatusMap& GetChannelStatuses() { return m_channelStatuses; }
    void SetChannelStatuses(const ChannelStatusMap& statuses);
    const CXunRecordStatus& GetRecordStatus() const { return m_recordStatus; }
    void SetRecordStatus(const CXunRecordStatus& status) { m_recordStatus = status; }
    ZEM_XUN_GROUP_LISTS(ZEM_XUN_FIELD_ACCESSORS)
    ZEM_XUN_REST_CHANNEL_LISTS(ZEM_XUN_FIELD_ACCESSORS)
    ZEM_XUN_DISK_TRIGGERS(ZEM_XUN_FIELD_ACCESSORS)

    // Every member, the identifier lists included.
    bool operator==(const CXunEventStream& other) const;

private:
    // One event group: its element, the member each value of its "Total<group>" element goes to.
    struct Group {
        const char* element;
        std::vector<std::pair<const char*, std::string CXunEventStream::*>> values;
    };
    static const std::vector<Group>& Groups();
    static const std::vector<std::pair<const char*, XunIntFlag CXunEventStream::*>>& DiskTriggers();

    ZEM_XUN_EVENT_TIMES(ZEM_XUN_FIELD_MEMBER)
    CXunTotalStatus m_totalStatus;
    ChannelStatusMap m_channelStatuses;
    CXunRecordStatus m_recordStatus;
    ZEM_XUN_GROUP_LISTS(ZEM_XUN_FIELD_MEMBER)
    ZEM_XUN_REST_CHANNEL_LISTS(ZEM_XUN_FIELD_MEMBER)
    ZEM_XUN_DISK_TRIGGERS(ZEM_XUN_FIELD_MEMBER)
    ZEM_XUN_REST_ID_LISTS(ZEM_XUN_FIELD_MEMBER)
};
