#pragma once
// The recorder's event configuration document: per kind of event source (alarm inputs, colour detection,
// manual events, motion, the further "Rest" detection kinds) a list of per-channel items (enabled, dwell
// time, actions, source, recording channels), kept by key; and the emergency-recording item of a channel.
// Each list loads itself from a CXmlCfg document read with its item element numbered as a repeat, saves
// itself into one, and renders itself as XML:
//   <Event><AlarmIn><AlarmInItem><Channel>1</Channel>...</AlarmInItem>...</AlarmIn></Event>

#include "recorder/XunDataBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

// The members an alarm, motion or colour item starts with (each class sets the dwell time of a new item).
#define ZEM_XUN_EVENT_ITEM_FIELDS(F) \
    F(Int, Channel, 0)               \
    F(Int, Enable, 1)                \
    F(Int, DwellTime, 0)             \
    F(Text, Actions, "")             \
    F(Text, Source, "")              \
    F(Text, RecordingChannels, "")

// A manual item: "Type" (derived from Number) is written after Number.
#define ZEM_XUN_MANUAL_KEY_FIELDS(F) \
    F(Int, Channel, 0)               \
    F(Int, Number, 0)
#define ZEM_XUN_MANUAL_FIELDS(F) \
    F(Int, Enable, 1)            \
    F(Int, DwellTime, 5)         \
    F(Text, Actions, "")         \
    F(Text, RecordingChannels, "")

#define ZEM_XUN_REST_ITEM_FIELDS(F) \
    F(Int, Channel, 0)              \
    F(Text, Type, "")               \
    F(Int, Enable, 1)               \
    F(Int, DwellTime, 5)            \
    F(Text, Actions, "")            \
    F(Text, Source, "")             \
    F(Text, RecordingChannels, "")

#define ZEM_XUN_COLOR_CONDITION_FIELDS(F) \
    F(Int, Enable, 0)                     \
    F(Text, Color1, "")                   \
    F(Text, Color2, "")                   \
    F(Int, Not, 0)

#define ZEM_XUN_EMERGENCY_FIELDS(F) \
    F(Int, Channel, 0)              \
    F(Int, Record, 0)               \
    F(Int, Timeout, 0)              \
    F(Int, ExcludeAudio, 0)

// The members shared by alarm, motion and colour items; the item element comes from the derived class.
class CXunEventChannelItem : public CXunDataBase {
public:
    using Key = int32_t;

    void LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number) override;
    void SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const override;

    ZEM_XUN_EVENT_ITEM_FIELDS(ZEM_XUN_CFG_ACCESSORS)
    Key GetKey() const { return m_Channel; }

protected:
    explicit CXunEventChannelItem(int32_t dwellTime) : m_DwellTime(dwellTime) {}
    virtual const char* GetItemElement() const = 0;

private:
    ZEM_XUN_EVENT_ITEM_FIELDS(ZEM_XUN_CFG_MEMBER)
};

class CAlarmChannel : public CXunEventChannelItem {
public:
    static constexpr const char* kListElement = "AlarmIn";
    static constexpr const char* kItemElement = "AlarmInItem";
    CAlarmChannel() : CXunEventChannelItem(5) {}

protected:
    const char* GetItemElement() const override { return kItemElement; }
};

class CMotionChannel : public CXunEventChannelItem {
public:
    static constexpr const char* kListElement = "Motion";
    static constexpr const char* kItemElement = "MotionItem";
    CMotionChannel() : CXunEventChannelItem(0) {}

protected:
    const char* GetItemElement() const override { return kItemElement; }
};

// One of the three conditions of a colour item, kept under "<item path>$<condition name>$".
struct XunColorCondition {
    ZEM_XUN_COLOR_CONDITION_FIELDS(ZEM_XUN_CFG_MEMBER)

    void Load(const CXmlCfg& doc, const std::string& itemPath);
    // Adds the group key with an empty value, then the four members.
    void Save(CXmlCfg& doc, const std::string& itemPath) const;
    bool operator==(const XunColorCondition& other) const = default;
};

class CColorChannel : public CXunEventChannelItem {
public:
    static constexpr const char* kListElement = "Color";
    static constexpr const char* kItemElement = "ColorItem";
    CColorChannel() : CXunEventChannelItem(0) {}

    void LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number) override;
    void SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const override;

    const XunColorCondition& GetHumanTopCondition() const { return m_humanTop; }
    void SetHumanTopCondition(const XunColorCondition& condition) { m_humanTop = condition; }
    const XunColorCondition& GetHumanBottomCondition() const { return m_humanBottom; }
    void SetHumanBottomCondition(const XunColorCondition& condition) { m_humanBottom = condition; }
    const XunColorCondition& GetVehicleCondition() const { return m_vehicle; }
    void SetVehicleCondition(const XunColorCondition& condition) { m_vehicle = condition; }

protected:
    const char* GetItemElement() const override { return kItemElement; }

private:
    XunColorCondition m_humanTop;
    XunColorCondition m_humanBottom;
    XunColorCondition m_vehicle;
};

class CManualChannel : public CXunDataBase {
public:
    static constexpr const char* kListElement = "Manual";
    static constexpr const char* kItemElement = "ManualItem";
    using Key = std::pair<int32_t, int32_t>;

    // "Type" in the document is not read: it follows from Number.
    void LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number) override;
    void SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const override;

    ZEM_XUN_MANUAL_KEY_FIELDS(ZEM_XUN_CFG_ACCESSORS)
    ZEM_XUN_MANUAL_FIELDS(ZEM_XUN_CFG_ACCESSORS)
    // "fire" for Number 1, else "".
    std::string GetType() const { return m_Number == 1 ? "fire" : ""; }
    // Channel, then Number.
    Key GetKey() const { return {m_Channel, m_Number}; }

private:
    ZEM_XUN_MANUAL_KEY_FIELDS(ZEM_XUN_CFG_MEMBER)
    ZEM_XUN_MANUAL_FIELDS(ZEM_XUN_CFG_MEMBER)
};

class CRestChannel : public CXunDataBase {
public:
    static constexpr const char* kListElement = "Rest";
    static constexpr const char* kItemElement = "RestItem";
    using Key = std::pair<int32_t, int32_t>;

    void LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number) override;
    void SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const override;

    ZEM_XUN_REST_ITEM_FIELDS(ZEM_XUN_CFG_ACCESSORS)
    // The number of the Type text (any letter case): "" 0, "all" 1, "temperature" 2, "tripwire" 3,
    // "objdetectpeople" 4, "objdetectvehicle" 5, "objdetectothers" 6, "temperaturelow" 7, "tampering" 8 ...
    // "vibration" 27; any other text 0.
    int32_t GetTypeCode() const { return GetTypeCode(m_Type); }
    static int32_t GetTypeCode(const std::string& type);
    // TypeCode, then Channel.
    Key GetKey() const { return {GetTypeCode(), m_Channel}; }

private:
    ZEM_XUN_REST_ITEM_FIELDS(ZEM_XUN_CFG_MEMBER)
};

// A channel's emergency recording ("ChannelItem"); it belongs to no list.
class CEmergencyRecordItem : public CXunDataBase {
public:
    static constexpr const char* kItemElement = "ChannelItem";

    void LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number) override;
    void SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const override;

    ZEM_XUN_EMERGENCY_FIELDS(ZEM_XUN_CFG_ACCESSORS)

private:
    ZEM_XUN_EMERGENCY_FIELDS(ZEM_XUN_CFG_MEMBER)
};

// The items of one event source by key, ascending. The list's root is $Event$$<list element>$.
template <class Item>
class CXunEventChannelList : public CXunDataListBase {
public:
    using Key = typename Item::Key;
    using ItemMap = std::map<Key, std::shared_ptr<Item>>;

    // Empties the list, then loads the items numbered 1 to the document's repeat count of the item element
    // under the root; an item whose key equals an earlier one's replaces it. A document read without the
    // item element numbered gives an empty list.
    void LoadFromCfg(const CXmlCfg& doc) override;
    // Empties the document, adds $Event$ and the root, then the items in key order numbered from 1, and the
    // item count under the root, so that the document loads back as it is.
    void SaveToCfg(CXmlCfg& doc) const override;
    std::string ToXmlText() const override;

    const ItemMap& GetItems() const { return m_items; }
    // Files the item under its key, replacing an item of an equal key.
    void SetItem(std::shared_ptr<Item> item);
    void RemoveAll() { m_items.clear(); }

    static std::string GetRootPath();

private:
    ItemMap m_items;
};

class CAlarmChannels : public CXunEventChannelList<CAlarmChannel> {};
class CColorChannels : public CXunEventChannelList<CColorChannel> {};
class CManualChannels : public CXunEventChannelList<CManualChannel> {};
class CMotionChannels : public CXunEventChannelList<CMotionChannel> {};
class CRestChannels : public CXunEventChannelList<CRestChannel> {};
