#include "analytics/catalogues/QelUserSettings.h"

#include "analytics/records/SerializationNodes.h"
#include "core/TextUtil.h"
#include "device/meta/VDLMetaData.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"

uint32_t QelColorTextToColorRef(std::string_view text)
{
    uint32_t rgb = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        rgb = (rgb << 4) | static_cast<uint32_t>(digit);
    }
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

std::string QelColorRefToText(uint32_t colorRef)
{
    const uint32_t rgb = ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
    return FormatText("%06X", rgb);
}

namespace {

// The readings of a nested element: a missing integer reads 0, a missing text empty; a flag is true only
// when its text is "1".
int32_t QelReadInt(const CSerializationInfo& node, const char* key)
{
    const int index = node.FindValueIndex(key);
    return index < 0 ? 0 : CColumnValue::ParseInt(node.GetValueText(index));
}

std::string QelReadText(const CSerializationInfo& node, const char* key)
{
    const int index = node.FindValueIndex(key);
    return index < 0 ? std::string() : node.GetValueText(index);
}

bool QelReadFlag(const CSerializationInfo& node, const char* key)
{
    return QelReadText(node, key) == "1";
}

// The readings of the root: a key that is there replaces the value, a missing one keeps it.
void QelSettingInt(const CSerializationInfo& node, const char* key, int32_t& value)
{
    if (node.FindValueIndex(key) >= 0) {
        value = QelReadInt(node, key);
    }
}

void QelSettingText(const CSerializationInfo& node, const char* key, std::string& value)
{
    if (node.FindValueIndex(key) >= 0) {
        value = QelReadText(node, key);
    }
}

// What Load reads when the file cannot be: the empty tree, which changes nothing.
constexpr char kQelEmptySettings[] =
    "<QelUserSettings>\r\n\t<QelUserSetting>\r\n\t</QelUserSetting>\r\n\t<LastEventSetting>\r\n\t"
    "</LastEventSetting>\r\n</QelUserSettings>\r\n";

}  // namespace

void CQelUserSettings::CROIAppearance::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "LineWidth", LineWidth);
    node.AddValue("LineColor", LineColor);
    node.AddValue("FillColor", FillColor);
    VDLMetaAddInt(node, "LineOpacity", LineOpacity);
    VDLMetaAddInt(node, "FillOpacity", FillOpacity);
    node.AddValue("InvertedLineColor", InvertedLineColor);
    node.AddValue("InvertedFillColor", InvertedFillColor);
    VDLMetaAddInt(node, "InvertedLineOpacity", InvertedLineOpacity);
    VDLMetaAddInt(node, "InvertedFillOpacity", InvertedFillOpacity);
}

void CQelUserSettings::CROIAppearance::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    LineWidth = QelReadInt(node, "linewidth");
    LineColor = QelReadText(node, "linecolor");
    FillColor = QelReadText(node, "fillcolor");
    LineOpacity = QelReadInt(node, "lineopacity");
    FillOpacity = QelReadInt(node, "fillopacity");
    InvertedLineColor = QelReadText(node, "invertedlinecolor");
    InvertedFillColor = QelReadText(node, "invertedfillcolor");
    InvertedLineOpacity = QelReadInt(node, "invertedlineopacity");
    InvertedFillOpacity = QelReadInt(node, "invertedfillopacity");
}

void CQelUserSettings::CLCAppearance::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "NumberTextSize", NumberTextSize);
    node.AddValue("NumberTextColor", NumberTextColor);
    node.AddValue("NumberTextBgColor", NumberTextBgColor);
}

void CQelUserSettings::CLCAppearance::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    NumberTextSize = QelReadInt(node, "numbertextsize");
    NumberTextColor = QelReadText(node, "numbertextcolor");
    NumberTextBgColor = QelReadText(node, "numbertextbgcolor");
}

void CQelUserSettings::CChannelSetting::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "DataStoreID", DataStoreID);
    VDLMetaAddInt(node, "QelDeviceID", QelDeviceID);
    VDLMetaAddInt(node, "MetaShowType", MetaShowType);
    VDLMetaAddInt(node, "PBMetaShowType", PBMetaShowType);
    VDLMetaAddFlag(node, "ShowAllObject", ShowAllObject);
}

void CQelUserSettings::CChannelSetting::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    DataStoreID = QelReadInt(node, "datastoreid");
    QelDeviceID = QelReadInt(node, "qeldeviceid");
    MetaShowType = QelReadInt(node, "metashowtype");
    PBMetaShowType = QelReadInt(node, "pbmetashowtype");
    ShowAllObject = QelReadFlag(node, "showallobject");
}

void CQelUserSettings::CEventSetting::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "IntelligentEventID", IntelligentEventID);
    VDLMetaAddFlag(node, "Enable", Enable);
    VDLMetaAddFlag(node, "Alarm", Alarm);
    VDLMetaAddInt(node, "Priority", Priority);
    VDLMetaAddInt(node, "ScheduleID", ScheduleID);
}

void CQelUserSettings::CEventSetting::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    IntelligentEventID = QelReadInt(node, "intelligenteventid");
    Enable = QelReadFlag(node, "enable");
    Alarm = QelReadFlag(node, "alarm");
    Priority = QelReadInt(node, "priority");
    ScheduleID = QelReadInt(node, "scheduleid");
}

CQelUserSettings& CQelUserSettings::GetInstance()
{
    static CQelUserSettings instance;
    return instance;
}

CQelUserSettings::CQelUserSettings()
{
    EventSettingMap[0] = CEventSetting();
}

void CQelUserSettings::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "FontSize", FontSize);
    VDLMetaAddInt(node, "LineWidth", LineWidth);
    node.AddValue("NormalColor", NormalColor);
    node.AddValue("EmphasizingColor", EmphasizingColor);
    VDLMetaAddInt(node, "PlaybackSecondsAgo", PlaybackSecondsAgo);
    CVDLMetaChildWriter children(node);
    CSerializationInfo& display = children.Next();
    display.SetName("QelUserSetting");
    CVDLMetaChildWriter displayChildren(display);
    ROIAppearance.Serialize(displayChildren.Next());
    LCAppearance.Serialize(displayChildren.Next());
    for (const auto& [key, channel] : m_channelSettings) {
        channel.Serialize(displayChildren.Next());
    }
    CSerializationInfo& events = children.Next();
    events.SetName("LastEventSetting");
    VDLMetaAddInt(events, "LastEventSelected", LastEventSelected);
    CVDLMetaChildWriter eventChildren(events);
    for (const auto& [id, event] : EventSettingMap) {
        event.Serialize(eventChildren.Next());
    }
}

void CQelUserSettings::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    QelSettingInt(node, "fontsize", FontSize);
    QelSettingInt(node, "linewidth", LineWidth);
    QelSettingText(node, "normalcolor", NormalColor);
    QelSettingText(node, "emphasizingcolor", EmphasizingColor);
    QelSettingInt(node, "playbacksecondsago", PlaybackSecondsAgo);
    ForEachChildNamed(node, "QelUserSetting", [&](const CSerializationInfo& display) {
        ForEachChildNamed(display, "ROIAppearance", [&](const CSerializationInfo& child) {
            CROIAppearance appearance;
            appearance.Deserialize(child);
            ROIAppearance = appearance;
        });
        ForEachChildNamed(display, "LCAppearance", [&](const CSerializationInfo& child) {
            CLCAppearance appearance;
            appearance.Deserialize(child);
            LCAppearance = appearance;
        });
        ForEachChildNamed(display, "ChannelSetting", [&](const CSerializationInfo& child) {
            CChannelSetting channel;
            channel.Deserialize(child);
            if (channel.GetQelDeviceID() > 0) {
                m_channelSettings[{channel.GetDataStoreID(), channel.GetQelDeviceID()}] = channel;
            }
        });
    });
    ForEachChildNamed(node, "LastEventSetting", [&](const CSerializationInfo& events) {
        QelSettingInt(events, "lasteventselected", LastEventSelected);
        ForEachChildNamed(events, "EventSetting", [&](const CSerializationInfo& child) {
            CEventSetting event;
            event.Deserialize(child);
            EventSettingMap[event.GetIntelligentEventID()] = event;
        });
    });
}

bool CQelUserSettings::Load(const std::string& path)
{
    m_filePath = path;
    if (CXmlSerializer::FromXmlFile(path, *this, nullptr, FileNeed::Optional)) {
        return true;
    }
    return CXmlSerializer::FromXml(kQelEmptySettings, *this);
}

bool CQelUserSettings::Save() const
{
    return !m_filePath.empty() && CXmlSerializer::ToXmlFile(m_filePath, *this);
}

CQelUserSettings::CChannelSetting& CQelUserSettings::ChannelSettingFor(const ChannelKey& key)
{
    auto [it, added] = m_channelSettings.try_emplace(key);
    if (added) {
        it->second.SetDataStoreID(key.first);
        it->second.SetQelDeviceID(key.second);
    }
    return it->second;
}

int32_t CQelUserSettings::GetMetaShowType(const ChannelKey& key) const
{
    auto it = m_channelSettings.find(key);
    return it == m_channelSettings.end() ? 0 : it->second.GetMetaShowType();
}

void CQelUserSettings::SetMetaShowType(const ChannelKey& key, int32_t value)
{
    ChannelSettingFor(key).SetMetaShowType(value);
}

int32_t CQelUserSettings::GetPBMetaShowType(const ChannelKey& key) const
{
    auto it = m_channelSettings.find(key);
    return it == m_channelSettings.end() ? 0 : it->second.GetPBMetaShowType();
}

void CQelUserSettings::SetPBMetaShowType(const ChannelKey& key, int32_t value)
{
    ChannelSettingFor(key).SetPBMetaShowType(value);
}

bool CQelUserSettings::GetShowAllObject(const ChannelKey& key) const
{
    auto it = m_channelSettings.find(key);
    return it != m_channelSettings.end() && it->second.GetShowAllObject();
}

void CQelUserSettings::SetShowAllObject(const ChannelKey& key, bool value)
{
    ChannelSettingFor(key).SetShowAllObject(value);
}
