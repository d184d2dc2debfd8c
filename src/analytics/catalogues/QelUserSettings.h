#pragma once
// How this computer shows analytics: overlay text size and line width, the normal and emphasizing object
// colours, how far before an event its playback starts, how regions of interest and line-counter numbers
// are drawn, per-channel metadata choices and per-event-type settings. Kept in "QelUserSettings.xml" in
// the Setting folder; one process-wide instance, used on the user-interface thread (no lock).
//
// Colours are six hexadecimal digits RRGGBB; drawing takes them as 0x00BBGGRR.

#include "entity/Serializable.h"
#include "entity/SerializableField.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

// "RRGGBB" as 0x00BBGGRR: hexadecimal digits are read up to the first other character (none gives 0).
uint32_t QelColorTextToColorRef(std::string_view text);
// 0x00BBGGRR as "RRGGBB" (upper-case digits).
std::string QelColorRefToText(uint32_t colorRef);

class CQelUserSettings : public CSerializable {
public:
    // How a region of interest is drawn.
    class CROIAppearance : public CSerializable {
    public:
        std::string GetName() const override { return "ROIAppearance"; }
        void Serialize(CSerializationInfo& node) const override;
        void Deserialize(const CSerializationInfo& node) override;
        uint32_t GetLineColorRef() const { return QelColorTextToColorRef(LineColor); }
        uint32_t GetFillColorRef() const { return QelColorTextToColorRef(FillColor); }

        ZEM_FIELD(int32_t, LineWidth, 1)
        ZEM_FIELD(std::string, LineColor, "4F77AF")
        ZEM_FIELD(std::string, FillColor, "1BECFF")
        ZEM_FIELD(int32_t, LineOpacity, 255)
        ZEM_FIELD(int32_t, FillOpacity, 64)
        ZEM_FIELD(std::string, InvertedLineColor, "99FFFF")
        ZEM_FIELD(std::string, InvertedFillColor, "000000")
        ZEM_FIELD(int32_t, InvertedLineOpacity, 128)
        ZEM_FIELD(int32_t, InvertedFillOpacity, 128)
    };

    // How the count numbers of a line counter are drawn.
    class CLCAppearance : public CSerializable {
    public:
        std::string GetName() const override { return "LCAppearance"; }
        void Serialize(CSerializationInfo& node) const override;
        void Deserialize(const CSerializationInfo& node) override;
        uint32_t GetNumberTextColorRef() const { return QelColorTextToColorRef(NumberTextColor); }
        uint32_t GetNumberTextBgColorRef() const { return QelColorTextToColorRef(NumberTextBgColor); }

        ZEM_FIELD(int32_t, NumberTextSize, 14)
        ZEM_FIELD(std::string, NumberTextColor, "FFFFFF")
        ZEM_FIELD(std::string, NumberTextBgColor, "000000")
    };

    // The metadata display choices of one analytics channel.
    class CChannelSetting : public CSerializable {
    public:
        std::string GetName() const override { return "ChannelSetting"; }
        void Serialize(CSerializationInfo& node) const override;
        void Deserialize(const CSerializationInfo& node) override;

        ZEM_FIELD(int32_t, DataStoreID, 0)
        ZEM_FIELD(int32_t, QelDeviceID, 0)
        ZEM_FIELD(int32_t, MetaShowType, 0)
        ZEM_FIELD(int32_t, PBMetaShowType, 0)
        ZEM_FIELD(bool, ShowAllObject, false)
    };

    // The settings of one intelligent event type.
    class CEventSetting : public CSerializable {
    public:
        std::string GetName() const override { return "EventSetting"; }
        void Serialize(CSerializationInfo& node) const override;
        void Deserialize(const CSerializationInfo& node) override;

        ZEM_FIELD(int32_t, IntelligentEventID, 0)
        ZEM_FIELD(bool, Enable, true)
        ZEM_FIELD(bool, Alarm, true)
        ZEM_FIELD(int32_t, Priority, 0)
        ZEM_FIELD(int32_t, ScheduleID, 0)
    };

    // A channel: (DataStoreID, QelDeviceID).
    using ChannelKey = std::pair<int32_t, int32_t>;
    using ChannelSettings = std::map<ChannelKey, CChannelSetting>;
    using EventSettings = std::map<int32_t, CEventSetting>;

    // The process-wide settings, with the defaults until loaded.
    static CQelUserSettings& GetInstance();

    // Every default, with the settings of event 0.
    CQelUserSettings();

    std::string GetName() const override { return "QelUserSettings"; }
    void Serialize(CSerializationInfo& node) const override;
    // Reads what the node holds over the current values: a missing key of the root keeps its value, one of
    // a nested element reads 0 (a colour empty, a flag false); map entries not named stay.
    void Deserialize(const CSerializationInfo& node) override;

    // Keeps the path and reads the file; a missing or unreadable file leaves every value as it was (the
    // result is then that of reading an empty settings tree, true). Nothing is written.
    bool Load(const std::string& path);
    // Writes the settings to the path Load kept (created or replaced); false when that fails.
    bool Save() const;
    const std::string& GetFilePath() const { return m_filePath; }

    virtual const ChannelSettings& GetChannelSettings() const { return m_channelSettings; }
    virtual void SetChannelSettings(const ChannelSettings& settings) { m_channelSettings = settings; }
    // One member of a channel's setting, 0 (false) when the channel has none. Setting one adds the
    // channel's setting (its other members 0) when it has none.
    virtual int32_t GetMetaShowType(const ChannelKey& key) const;
    virtual void SetMetaShowType(const ChannelKey& key, int32_t value);
    virtual int32_t GetPBMetaShowType(const ChannelKey& key) const;
    virtual void SetPBMetaShowType(const ChannelKey& key, int32_t value);
    virtual bool GetShowAllObject(const ChannelKey& key) const;
    virtual void SetShowAllObject(const ChannelKey& key, bool value);

    uint32_t GetNormalColorRef() const { return QelColorTextToColorRef(NormalColor); }
    uint32_t GetEmphasizingColorRef() const { return QelColorTextToColorRef(EmphasizingColor); }

    ZEM_FIELD(int32_t, FontSize, 14)
    ZEM_FIELD(int32_t, LineWidth, 0)
    ZEM_FIELD(std::string, NormalColor, "00FF00")
    ZEM_FIELD(std::string, EmphasizingColor, "FF0000")
    ZEM_FIELD(CROIAppearance, ROIAppearance)
    ZEM_FIELD(CLCAppearance, LCAppearance)
    ZEM_FIELD(int32_t, PlaybackSecondsAgo, 2)  // seconds before an event where its playback starts
    ZEM_FIELD(int32_t, LastEventSelected, 0)
    ZEM_FIELD(EventSettings, EventSettingMap)

private:
    CChannelSetting& ChannelSettingFor(const ChannelKey& key);

    ChannelSettings m_channelSettings;
    std::string m_filePath;
};
