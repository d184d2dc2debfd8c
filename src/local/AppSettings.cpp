#include "local/AppSettings.h"

#include "local/RecordFields.h"

#include <array>

namespace {

// In the order the file holds them.
const std::array<RecordField<CAppSettings>, 36> kAppSettingsFields = {{
    {"EnableAudioAlarm", &CAppSettings::EnableAudioAlarm},
    {"NewEventHighlightTime", &CAppSettings::NewEventHighlightTime},
    {"ShowObjects", &CAppSettings::ShowObjects},
    {"ShowROI", &CAppSettings::ShowROI},
    {"LastLayoutIndex", &CAppSettings::LastLayoutIndex},
    {"InteropServerPort", &CAppSettings::InteropServerPort},
    {"LoginStart", &CAppSettings::LoginStart},
    {"LoginEnd", &CAppSettings::LoginEnd},
    {"FinishedEventDuration", &CAppSettings::FinishedEventDuration},
    {"UseAlarmEventBatchProcess", &CAppSettings::UseAlarmEventBatchProcess},
    {"FinishSameEventByOtherUsers", &CAppSettings::FinishSameEventByOtherUsers},
    {"DisconnectFinishedEvent", &CAppSettings::DisconnectFinishedEvent},
    {"EnableAspectRatio", &CAppSettings::EnableAspectRatio},
    {"AutoCloseExpiredEvent", &CAppSettings::AutoCloseExpiredEvent},
    {"HighlightNormalEvent", &CAppSettings::HighlightNormalEvent},
    {"EventTimeoutSeconds", &CAppSettings::EventTimeoutSeconds},
    {"PlayFromEventOccurs", &CAppSettings::PlayFromEventOccurs},
    {"PlaySecondsBeforeEventOccurrence", &CAppSettings::PlaySecondsBeforeEventOccurrence},
    {"PlaySecondsAfterEventOccurrence", &CAppSettings::PlaySecondsAfterEventOccurrence},
    {"DownloadPath", &CAppSettings::DownloadPath},
    {"EnableAutoLogoff", &CAppSettings::EnableAutoLogoff},
    {"AutoLogoffTimeoutSeconds", &CAppSettings::AutoLogoffTimeoutSeconds},
    {"MetaParserCount", &CAppSettings::MetaParserCount},
    {"GISPath", &CAppSettings::GISPath},
    {"GISArgs", &CAppSettings::GISArgs},
    {"GISAddress", &CAppSettings::GISAddress},
    {"GISPort", &CAppSettings::GISPort},
    {"GISInterlock", &CAppSettings::GISInterlock},
    {"ShowObjectsOnDetailLive", &CAppSettings::ShowObjectsOnDetailLive},
    {"ShowROIOnDetailLive", &CAppSettings::ShowROIOnDetailLive},
    {"ShowObjectsOnDetailPlay", &CAppSettings::ShowObjectsOnDetailPlay},
    {"ShowROIOnDetailPlay", &CAppSettings::ShowROIOnDetailPlay},
    {"AlarmKindTextSize", &CAppSettings::AlarmKindTextSize},
    {"AlarmKindTextColor", &CAppSettings::AlarmKindTextColor},
    {"VideoCapturePath", &CAppSettings::VideoCapturePath},
    {"VideoCaptureEventFolderCreation", &CAppSettings::VideoCaptureEventFolderCreation},
}};

// What a file without the key means.
const CAppSettings& AbsentAppSettings()
{
    static const CAppSettings absent = [] {
        CAppSettings values;
        values.LoginEnd = true;
        values.FinishedEventDuration = 3600;
        return values;
    }();
    return absent;
}

}  // namespace

void CAppSettings::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    WriteRecordFields<CAppSettings>(*this, kAppSettingsFields, node);
}

void CAppSettings::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), GetName())) {
        return;
    }
    ReadRecordFields<CAppSettings>(*this, AbsentAppSettings(), kAppSettingsFields, node);
}

uint32_t CAppSettings::GetAlarmKindTextColor() const
{
    uint32_t rgb = 0;
    for (char c : AlarmKindTextColor) {
        const char lower = static_cast<char>(c | 0x20);
        if (c >= '0' && c <= '9') {
            rgb = (rgb << 4) | static_cast<uint32_t>(c - '0');
        } else if (lower >= 'a' && lower <= 'f') {
            rgb = (rgb << 4) | static_cast<uint32_t>(lower - 'a' + 10);
        } else {
            break;
        }
    }
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

std::string CAppSettings::GetGISArgs() const
{
    return GISArgs.empty() ? kDefaultGISArgs : GISArgs;
}

std::string FormatColorHex(uint32_t colorRef)
{
    return FormatText("%02X%02X%02X", colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}
