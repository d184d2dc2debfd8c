#pragma once
// The settings kept on this computer and a few values of the running program that many windows need, in one
// process-wide object, loaded once at start-up from the Setting folder and saved at exit:
//
//   buyer.xml, hidden.xml, System_etc.xml   provided by the installer or edited by hand; a missing or broken
//                                           one is replaced on disk by its built-in default (a broken one is
//                                           first moved aside as "<name>.bad")
//   AppSettings.xml, MonitorRectInfo.xml,   the program's own state, rewritten by every Save
//   ConnectionInfo.xml
//
// Any thread may read it: the values are published as an immutable snapshot. Readers take one with Values()
// and read its members (`CGlobalLocalInfo::GetInstance().Values()->MaxFPS`); a snapshot never changes, so a
// reader that needs several members consistent reads them from one snapshot. Writers change a copy with
// Update, which publishes it whole; concurrent updates are applied one after another. The per-user settings
// store guards itself.

#include "local/AppSettings.h"
#include "local/ConnectionInfo.h"
#include "local/LocalSettings.h"
#include "local/MonitorRectInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A font description: what the user interface builds its fonts from.
struct CLocalFontSpec {
    int32_t Style = 0;
    int32_t Height = 0;
    int32_t Weight = 0;
    // A colour value with red in the low byte.
    uint32_t Color = 0;
    std::string FaceName = "Tahoma";
    int32_t Format = 0;

    void Set(int32_t style, int32_t height, int32_t weight, uint32_t color, const std::string& faceName,
             int32_t format);
    bool operator==(const CLocalFontSpec& other) const = default;
};

// A database the client opened.
struct LocalDBConnection {
    std::string Address;
    uint32_t Port = 0;
    // The database kind that picks the adapter.
    std::string Kind;
    std::string DBName;
    std::string Login;
    std::string Password;
};

// A monitor window's definition from buyer.xml.
struct MonitorDef {
    // Channels of the monitor's players and output areas.
    int32_t MaxChannel = 16;
    // The window title.
    std::string Caption;
    // The grid of the output area.
    int32_t Rows = 2;
    int32_t Cols = 2;
};

// The values of CGlobalLocalInfo. Members marked "Load" are assigned by every Load, from the file or from its
// built-in default.
struct LocalInfoValues {
    CConnectionInfo ConnectionInfo;
    CMonitorRectInfo MonitorRectInfo;
    // The user-interface fonts, built by SetLanguage.
    CLocalFontSpec Font1, Font2, Font3, Font4, Font5, Font6, Font7, Font8;
    // The alarm-kind text font (SetAlarmKindFont).
    CLocalFontSpec AlarmKindFont;
    // The logged-in user's number; a negative number given to user lookups means this user.
    int32_t LoginUserNo = -1;
    LocalDBConnection MainDBConnection;
    LocalDBConnection AnalyticsDBConnection;
    // "Tahoma" 14, or "굴림" 12 for Korean (SetLanguage).
    std::string FontFaceName;
    int32_t FontBaseSize = 0;
    // This computer's address towards the management server.
    std::string LocalAddress;
    // 1 when the first integrated platform is of the kind "tesmal".
    int32_t IntegratedPlatformMode = 0;
    CAppSettings AppSettings;

    // buyer.xml (Load).
    std::string Company, ProductName, About, Copyright, GSVersion;
    bool UseUserPasswordSha256 = false;
    bool IntelligentSearchDownload = false;
    bool UseDigestAuth = false;
    // Functions|AllowLoginInUrlWithoutTls: the management server's login may travel in the URL over plain HTTP.
    bool AllowLoginInUrlWithoutTls = false;
    MonitorDef EventMonitorDef;
    MonitorDef DetailMonitorDef;
    // Buyer switches chosen by Company.
    bool BuyerFlagA = true;
    bool BuyerFlagB = true;
    bool BuyerFlagC = true;
    bool AlarmPanelExtras = true;
    bool UseActionItemList = false;
    bool IntegratedPlatformExtras = false;
    bool UseAudioBroadcastStatus = false;
    bool UseEventStatus = false;

    // System_etc.xml (Load).
    int32_t MaxFPS = 30;
    int32_t MaxDisplayBuffer = 30;
    std::string DatabaseKind;
    std::string Language;

    // hidden.xml (Load). TestMode is 1 when ProgramMode is "Test" (any case).
    uint32_t TestMode = 0;
    bool UseDebugLogFile = false;
    bool DoSync = true;
    bool ShowConfidence = false;
    bool ShowTrackID = false;
    bool EventPause = false;
    bool SaveEventVideo = false;
    bool AutoCaptureIntelligentSearchResult = false;
    int32_t StartUpEventSearchPeriods = 0;
    int32_t StartUpEventSearchWaitSeconds = 60;
    bool DisplayVAObjectColor = false;
    bool ObjectSearchConfidenceEnable = false;
    bool QelColorSearchEnable = true;

    // HTTP Digest towards the management server: the buyer flag, or AuthInfo "DIGEST"; else the URI mode.
    bool UsesDigestAuth() const { return UseDigestAuth || ConnectionInfo.IsDigestAuth(); }
};

class CGlobalLocalInfo {
public:
    // Category of the export settings in the per-user store.
    static constexpr int32_t kExportCategory = 3;

    // The process-wide object, created on first use.
    static CGlobalLocalInfo& GetInstance();

    // An object of its own (tests); the program uses GetInstance.
    CGlobalLocalInfo();
    CGlobalLocalInfo(const CGlobalLocalInfo&) = delete;
    CGlobalLocalInfo& operator=(const CGlobalLocalInfo&) = delete;

    // The current values; never null.
    std::shared_ptr<const LocalInfoValues> Values() const;
    // Applies the change to a copy of the current values and publishes it.
    void Update(const std::function<void(LocalInfoValues&)>& change);

    // Reads the six files of the folder, each independently of the others' outcome. When a record file
    // cannot be read even through its fallback, the calling thread's last error says so and loading goes on.
    void Load(const std::string& folder);
    // Writes AppSettings.xml, MonitorRectInfo.xml and ConnectionInfo.xml to the paths they were loaded from.
    // True when all three were written (callers at exit need not look).
    bool Save() const;

    // The three start-up files on their own (Load calls them with the folder's files).
    void LoadBuyerSettings(const std::string& path);
    void LoadHiddenSettings(const std::string& path);
    void LoadSystemEtc(const std::string& path);

    // Sets Language and rebuilds FontFaceName, FontBaseSize and Font1 to Font8 for it; nothing when the key
    // equals Language (case counts).
    void SetLanguage(const std::string& language);
    // AlarmKindFont: the height, weight 900, the colour (red in the low byte), face FontFaceName.
    void SetAlarmKindFont(int32_t height, uint32_t color);
    // The user-interface font's face and base size (a copy): those of the language set, "Tahoma" and 14 until one
    // is set.
    std::string GetFontName() const;
    int32_t GetFontSize() const;

    // The per-user settings, loaded by the login from "UserSettings.xml".
    CLocalUserSettings& GetUserSettings() { return m_userSettings; }
    // The export settings of the per-user store.
    std::string GetTargetFolder();
    bool SetTargetFolder(const std::string& folder);
    bool GetUseDeviceNameFolder();
    bool SetUseDeviceNameFolder(bool use);
    // Empty: the export dialog shows "[N]_[P]".
    std::string GetFileName();
    bool SetFileName(const std::string& name);
    int32_t GetBackupKind();
    bool SetBackupKind(int32_t kind);

    // The built-in defaults of the three start-up files.
    static const char* GetDefaultBuyerXml();
    static const char* GetDefaultHiddenXml();
    static const char* GetDefaultSystemEtcXml();

private:
    void Publish(std::shared_ptr<const LocalInfoValues> values);

    // Guards m_values (the pointer, not what it points to).
    mutable std::mutex m_valuesLock;
    std::shared_ptr<const LocalInfoValues> m_values;
    // Serialises Update, so that no change is lost.
    std::mutex m_updateLock;
    CLocalUserSettings m_userSettings;
};
