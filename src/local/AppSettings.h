#pragma once
// The operator-facing application settings of this computer, kept in "AppSettings.xml" of the Setting folder:
// the root element AppSettings with one element per key. Flags are written "1" or "0" and read as true only
// for exactly "1"; integers are read from their leading digits. Element names match in any letter case.
//
// Some keys have a different value when they are missing from the file than in a new record (see the
// members): a file from an older version that lacks them reads as that version behaved.

#include "local/RecordFile.h"

#include <cstdint>
#include <string>

class CSerializationInfo;

class CAppSettings : public CLocalRecordFile {
public:
    // The argument template of the external map program when GISArgs is empty.
    static constexpr const char* kDefaultGISArgs =
        "-hiddenstart -loginid=[LOGINID] -password=[PASSWORD] -owner=[PROCESSID]";

    CAppSettings() : CLocalRecordFile(kXmlNoDeclaredEncoding, LocalFileAccess::Shared) {}

    std::string GetName() const override { return "AppSettings"; }
    void Serialize(CSerializationInfo& node) const override;
    // Nothing changes when the node is not AppSettings (any case); missing keys take their "absent" value.
    void Deserialize(const CSerializationInfo& node) override;

    // AlarmKindTextColor ("RRGGBB", its leading hex digits) as a colour value with red in the low byte; 0
    // (black) when it starts with no hex digit.
    uint32_t GetAlarmKindTextColor() const;
    // GISArgs, or kDefaultGISArgs when it is empty. The caller substitutes "[LOGINID]", "[PASSWORD]" and
    // "[PROCESSID]" in the argument vector it builds from it.
    std::string GetGISArgs() const;

    //                                                   new record   absent from the file
    bool EnableAudioAlarm = false;                    // false        false
    int32_t NewEventHighlightTime = 10;               // 10           10
    bool ShowObjects = true;                          // true         true
    bool ShowROI = true;                              // true         true
    int32_t LastLayoutIndex = 0;                      // 0            0
    int32_t InteropServerPort = 83;                   // 83           83
    bool LoginStart = true;                           // true         true
    bool LoginEnd = false;                            // false        true
    bool UseAlarmEventBatchProcess = false;           // false        false
    bool FinishSameEventByOtherUsers = false;         // false        false
    bool DisconnectFinishedEvent = false;             // false        false
    int32_t FinishedEventDuration = 10;               // 10           3600
    bool EnableAspectRatio = false;                   // false        false
    bool AutoCloseExpiredEvent = false;               // false        false
    bool HighlightNormalEvent = false;                // false        false
    int32_t EventTimeoutSeconds = 5;                  // 5            5
    bool PlayFromEventOccurs = false;                 // false        false
    int32_t PlaySecondsBeforeEventOccurrence = 15;    // 15           15
    int32_t PlaySecondsAfterEventOccurrence = 15;     // 15           15
    std::string DownloadPath;                         // ""           ""
    bool EnableAutoLogoff = false;                    // false        false
    int32_t AutoLogoffTimeoutSeconds = 60;            // 60           60
    int32_t MetaParserCount = 0;                      // 0            0   (below 1: chosen by the adapter)
    bool GISInterlock = false;                        // false        false
    std::string GISPath;                              // ""           ""
    std::string GISArgs;                              // ""           ""
    std::string GISAddress;                           // ""           ""
    uint32_t GISPort = 0;                             // 0            0
    bool ShowObjectsOnDetailLive = true;              // true         true
    bool ShowROIOnDetailLive = true;                  // true         true
    bool ShowObjectsOnDetailPlay = true;              // true         true
    bool ShowROIOnDetailPlay = true;                  // true         true
    int32_t AlarmKindTextSize = 15;                   // 15           15
    std::string AlarmKindTextColor = "FFFFFF";        // "FFFFFF"     "FFFFFF"
    std::string VideoCapturePath;                     // ""           ""
    bool VideoCaptureEventFolderCreation = false;     // false        false
};

// "%06X" of a colour value (red in the low byte): red, green and blue as two upper-case hex digits each.
std::string FormatColorHex(uint32_t colorRef);
