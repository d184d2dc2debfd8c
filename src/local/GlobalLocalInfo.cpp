#include "local/GlobalLocalInfo.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "core/ZemError.h"
#include "entity/ColumnValue.h"
#include "local/LocalFile.h"

#include <utility>
#include <vector>

namespace {

const char* const kDefaultBuyerXml =
    "<Buyer>\r\n"
    "\t<Company>OVIX</Company>\r\n"
    "\t<About>ZEM video surveillance and video analytics client</About>\r\n"
    "\t<ProductName>ZEM</ProductName>\r\n"
    "\t<Copyright>Copyright (C) OVIX. All rights reserved.</Copyright>\r\n"
    "\t<EventMonitor>\r\n"
    "\t\t<MaxChannel>16</MaxChannel>\r\n"
    "\t\t<Caption>ZEM(Event Monitor)</Caption>\r\n"
    "\t\t<Rows>2</Rows>\r\n"
    "\t\t<Cols>2</Cols>\r\n"
    "\t</EventMonitor>\r\n"
    "\t<DetailMonitor>\r\n"
    "\t\t<MaxChannel>1</MaxChannel>\r\n"
    "\t\t<Caption>ZEM(Detail Monitor)</Caption>\r\n"
    "\t\t<Rows>1</Rows>\r\n"
    "\t\t<Cols>1</Cols>\r\n"
    "\t</DetailMonitor>\r\n"
    "</Buyer>\r\n";

const char* const kDefaultHiddenXml =
    "<Hidden>\r\n"
    "\t<ProgramMode>Normal</ProgramMode>\r\n"
    "\t<UseDebugLogFile>0</UseDebugLogFile>\r\n"
    "\t<DoSync>1</DoSync>\r\n"
    "\t<ShowConfidence>0</ShowConfidence>\r\n"
    "\t<ShowTrackID>0</ShowTrackID>\r\n"
    "\t<EventPause>0</EventPause>\r\n"
    "\t<SaveEventVideo>0</SaveEventVideo>\r\n"
    "\t<AutoCaptureIntelligentSearchResult>0</AutoCaptureIntelligentSearchResult>\r\n"
    "\t<StartUpEventSearchPeriods>0</StartUpEventSearchPeriods>\r\n"
    "\t<StartUpEventSearchWaitSeconds>60</StartUpEventSearchWaitSeconds>\r\n"
    "\t<QelColorSearchEnable>1</QelColorSearchEnable>\r\n"
    "</Hidden>\r\n";

const char* const kDefaultSystemEtcXml =
    "<SystemETC>\r\n"
    "\t<MaxFPS>30</MaxFPS>\r\n"
    "\t<MaxDisplayBuffer>30</MaxDisplayBuffer>\r\n"
    "\t<DatabaseKind>mariadb</DatabaseKind>\r\n"
    "\t<Language>\r\n"
    "\t\t<List>Auto</List>\r\n"
    "\t\t<List>English</List>\r\n"
    "\t\t<List>Korean</List>\r\n"
    "\t\t<Select>Auto</Select>\r\n"
    "\t</Language>\r\n"
    "</SystemETC>\r\n";

// Reads an installer-provided file. A missing or broken one is replaced by the built-in default, both in the
// document and on disk (a broken one is kept aside first); when that write fails the default is used all
// the same.
void ReadStartupFile(CXmlCfg& document, const std::string& path, const char* defaultXml,
                     const std::vector<std::string>& repeatTags = {})
{
    SmallFileRead read = SmallFileRead::Missing;
    if (document.ToCfgCore(path, repeatTags, &read, FileNeed::Optional)) {
        return;
    }
    document.ToCfg(defaultXml, repeatTags);
    document.SetFilePath(path);
    if (read == SmallFileRead::Refused || read == SmallFileRead::Failed) {
        // A file that could not be read may be intact: it is left as it is, and the defaults serve this run only.
        WriteLogLevel(ZEM_LOG_SITE("ReadStartupFile"), 1,
                      "ERROR - '%s' could not be read: defaults are used and the file is left as it is.\r\n",
                      path.c_str());
        return;
    }
    if (read == SmallFileRead::Read) {
        KeepUnreadableFile(path);  // read, but not XML: kept aside before the defaults take its place
    }
    WriteCfgFile(document, path);
}

std::string CfgText(const CXmlCfg& document, const std::string& key)
{
    return document.GetTokenValue(key);
}

// The default when the key is absent or empty, else its leading decimal number (0 when none).
int32_t CfgInt(const CXmlCfg& document, const std::string& key, int32_t defaultValue)
{
    const std::string& text = document.GetTokenValue(key);
    return !document.Exists(key) || text.empty() ? defaultValue : CColumnValue::ParseInt(text);
}

bool CfgFlag(const CXmlCfg& document, const std::string& key, bool defaultValue)
{
    return CfgInt(document, key, defaultValue ? 1 : 0) != 0;
}

void ReadMonitorDef(const CXmlCfg& document, const std::string& element, MonitorDef& def)
{
    def.Caption = CfgText(document, element + "$Caption$");
    def.MaxChannel = CfgInt(document, element + "$MaxChannel$", 16);
    def.Rows = CfgInt(document, element + "$Rows$", 2);
    def.Cols = CfgInt(document, element + "$Cols$", 2);
}

}  // namespace

void CLocalFontSpec::Set(int32_t style, int32_t height, int32_t weight, uint32_t color, const std::string& faceName,
                         int32_t format)
{
    Style = style;
    Height = height;
    Weight = weight;
    Color = color;
    FaceName = faceName;
    Format = format;
}

CGlobalLocalInfo& CGlobalLocalInfo::GetInstance()
{
    static CGlobalLocalInfo instance;
    return instance;
}

CGlobalLocalInfo::CGlobalLocalInfo() : m_values(std::make_shared<const LocalInfoValues>()) {}

std::shared_ptr<const LocalInfoValues> CGlobalLocalInfo::Values() const
{
    std::lock_guard guard(m_valuesLock);
    return m_values;
}

void CGlobalLocalInfo::Publish(std::shared_ptr<const LocalInfoValues> values)
{
    std::lock_guard guard(m_valuesLock);
    m_values = std::move(values);
}

void CGlobalLocalInfo::Update(const std::function<void(LocalInfoValues&)>& change)
{
    std::lock_guard guard(m_updateLock);
    auto values = std::make_shared<LocalInfoValues>(*Values());
    change(*values);
    Publish(std::move(values));
}

const char* CGlobalLocalInfo::GetDefaultBuyerXml()
{
    return kDefaultBuyerXml;
}

const char* CGlobalLocalInfo::GetDefaultHiddenXml()
{
    return kDefaultHiddenXml;
}

const char* CGlobalLocalInfo::GetDefaultSystemEtcXml()
{
    return kDefaultSystemEtcXml;
}

void CGlobalLocalInfo::LoadBuyerSettings(const std::string& path)
{
    CXmlCfg doc;
    ReadStartupFile(doc, path, kDefaultBuyerXml);
    Update([&doc](LocalInfoValues& v) {
        v.Company = CfgText(doc, "$Buyer$$Company$");
        v.About = CfgText(doc, "$Buyer$$About$");
        v.ProductName = CfgText(doc, "$Buyer$$ProductName$");
        v.Copyright = CfgText(doc, "$Buyer$$Copyright$");
        v.GSVersion = CfgText(doc, "$Buyer$$GSVersion$");
        v.UseUserPasswordSha256 = CfgFlag(doc, "$Buyer$$Functions$$UseUserPasswordSha256$", false);
        v.IntelligentSearchDownload = CfgFlag(doc, "$Buyer$$Functions$$IntelligentSearchDownload$", false);
        v.UseDigestAuth = CfgFlag(doc, "$Buyer$$Functions$$UseDigestAuth$", false);
        v.AllowLoginInUrlWithoutTls = CfgFlag(doc, "$Buyer$$Functions$$AllowLoginInUrlWithoutTls$", false);
        ReadMonitorDef(doc, "$Buyer$$EventMonitor$", v.EventMonitorDef);
        ReadMonitorDef(doc, "$Buyer$$DetailMonitor$", v.DetailMonitorDef);

        v.BuyerFlagA = v.BuyerFlagB = v.BuyerFlagC = false;
        v.AlarmPanelExtras = true;
        v.UseAudioBroadcastStatus = false;
        if (EqualsNoCase(v.Company, "Dorvel")) {
            v.BuyerFlagA = v.BuyerFlagB = v.BuyerFlagC = true;
            v.UseAudioBroadcastStatus = true;
        } else if (EqualsNoCase(v.Company, "Pelmora")) {
            v.AlarmPanelExtras = false;
        }
        const std::string actionItems = "$Buyer$$Functions$$UseActionItemList$";
        if (doc.Exists("$Buyer$$Functions$") && doc.Exists(actionItems)) {
            v.UseActionItemList = CfgFlag(doc, actionItems, false);
        }
    });
}

void CGlobalLocalInfo::LoadHiddenSettings(const std::string& path)
{
    CXmlCfg doc;
    ReadStartupFile(doc, path, kDefaultHiddenXml);
    Update([&doc](LocalInfoValues& v) {
        // An absent ProgramMode counts as "Normal".
        v.TestMode = EqualsNoCase(CfgText(doc, "$Hidden$$ProgramMode$"), "Test") ? 1 : 0;
        v.UseDebugLogFile = CfgFlag(doc, "$Hidden$$UseDebugLogFile$", false);
        v.DoSync = CfgFlag(doc, "$Hidden$$DoSync$", true);
        v.ShowConfidence = CfgFlag(doc, "$Hidden$$ShowConfidence$", false);
        v.ShowTrackID = CfgFlag(doc, "$Hidden$$ShowTrackID$", false);
        v.EventPause = CfgFlag(doc, "$Hidden$$EventPause$", false);
        v.SaveEventVideo = CfgFlag(doc, "$Hidden$$SaveEventVideo$", false);
        v.AutoCaptureIntelligentSearchResult = CfgFlag(doc, "$Hidden$$AutoCaptureIntelligentSearchResult$", false);
        v.StartUpEventSearchPeriods = CfgInt(doc, "$Hidden$$StartUpEventSearchPeriods$", 0);
        v.StartUpEventSearchWaitSeconds = CfgInt(doc, "$Hidden$$StartUpEventSearchWaitSeconds$", 60);
        v.DisplayVAObjectColor = CfgFlag(doc, "$Hidden$$DisplayVAObjectColor$", false);
        v.ObjectSearchConfidenceEnable = CfgFlag(doc, "$Hidden$$ObjectSearchConfidenceEnable$", false);
        v.QelColorSearchEnable = CfgFlag(doc, "$Hidden$$QelColorSearchEnable$", true);
    });
}

void CGlobalLocalInfo::LoadSystemEtc(const std::string& path)
{
    CXmlCfg doc;
    ReadStartupFile(doc, path, kDefaultSystemEtcXml, {"List"});
    Update([&doc](LocalInfoValues& v) {
        v.MaxFPS = CfgInt(doc, "$SystemETC$$MaxFPS$", 30);
        v.MaxDisplayBuffer = CfgInt(doc, "$SystemETC$$MaxDisplayBuffer$", 30);
        v.DatabaseKind = CfgText(doc, "$SystemETC$$DatabaseKind$");
        v.Language = CfgText(doc, "$SystemETC$$Language$$Select$");
    });
}

void CGlobalLocalInfo::Load(const std::string& folder)
{
    LoadBuyerSettings(AppendPath(folder, "buyer.xml"));
    LoadHiddenSettings(AppendPath(folder, "hidden.xml"));
    LoadSystemEtc(AppendPath(folder, "System_etc.xml"));
    Update([&folder](LocalInfoValues& v) {
        CZemError& error = CZemError::GetInstance();
        if (!v.AppSettings.LoadFromFile(AppendPath(folder, "AppSettings.xml"))) {
            error.SetLastError("CGlobalLocalInfo::LoadAppSettings", __LINE__, "Failed to open app. settings", 1);
        }
        // Written by the program when it ends: absent before the first end.
        if (!v.MonitorRectInfo.LoadFromFile(AppendPath(folder, "MonitorRectInfo.xml"), FileNeed::Optional)) {
            error.SetLastError("CGlobalLocalInfo::LoadMonitorInfo", __LINE__, "Failed to open monitor rect info", 1);
        }
        if (!v.ConnectionInfo.LoadFromFile(AppendPath(folder, "ConnectionInfo.xml"))) {
            error.SetLastError("CGlobalLocalInfo::LoadConnectionInfo", __LINE__, "Failed to open connection info", 1);
        }
    });
}

bool CGlobalLocalInfo::Save() const
{
    std::shared_ptr<const LocalInfoValues> values = Values();
    bool app = values->AppSettings.SaveToFile();
    bool monitors = values->MonitorRectInfo.SaveToFile();
    bool connection = values->ConnectionInfo.SaveToFile();
    return app && monitors && connection;
}

std::string CGlobalLocalInfo::GetFontName() const
{
    const std::string face = Values()->FontFaceName;
    return face.empty() ? std::string("Tahoma") : face;
}

int32_t CGlobalLocalInfo::GetFontSize() const
{
    const int32_t size = Values()->FontBaseSize;
    return size > 0 ? size : 14;
}

void CGlobalLocalInfo::SetLanguage(const std::string& language)
{
    Update([&language](LocalInfoValues& v) {
        if (language == v.Language) {
            return;
        }
        v.Language = language;
        const bool korean = EqualsNoCase(language, "Korean");
        v.FontFaceName = korean ? "굴림" : "Tahoma";
        v.FontBaseSize = korean ? 12 : 14;
        const int32_t base = v.FontBaseSize;
        struct FontRow {
            CLocalFontSpec LocalInfoValues::*font;
            int32_t extraHeight;
            int32_t weight;
            uint32_t color;
        };
        const FontRow rows[] = {
            {&LocalInfoValues::Font1, 1, 900, 0xFFFFFF}, {&LocalInfoValues::Font2, 0, 900, 0xFFFFFF},
            {&LocalInfoValues::Font3, 0, 400, 0xFFFFFF}, {&LocalInfoValues::Font4, 0, 400, 0xCCCCCC},
            {&LocalInfoValues::Font5, 2, 400, 0xCCCCCC}, {&LocalInfoValues::Font6, 4, 900, 0xCCCCCC},
            {&LocalInfoValues::Font7, 1, 900, 0xFFFFFF}, {&LocalInfoValues::Font8, 0, 400, 0xFFFFFF},
        };
        for (const FontRow& row : rows) {
            (v.*row.font).Set(0, base + row.extraHeight, row.weight, row.color, v.FontFaceName, 1);
        }
    });
}

void CGlobalLocalInfo::SetAlarmKindFont(int32_t height, uint32_t color)
{
    Update([height, color](LocalInfoValues& v) { v.AlarmKindFont.Set(0, height, 900, color, v.FontFaceName, 1); });
}

std::string CGlobalLocalInfo::GetTargetFolder()
{
    return m_userSettings.GetString(kExportCategory, "TargetFolder", "");
}

bool CGlobalLocalInfo::SetTargetFolder(const std::string& folder)
{
    return m_userSettings.SetString(kExportCategory, "TargetFolder", folder);
}

bool CGlobalLocalInfo::GetUseDeviceNameFolder()
{
    return m_userSettings.GetBool(kExportCategory, "UseDeviceNameFolder", false);
}

bool CGlobalLocalInfo::SetUseDeviceNameFolder(bool use)
{
    return m_userSettings.SetBool(kExportCategory, "UseDeviceNameFolder", use);
}

std::string CGlobalLocalInfo::GetFileName()
{
    return m_userSettings.GetString(kExportCategory, "FileName", "");
}

bool CGlobalLocalInfo::SetFileName(const std::string& name)
{
    return m_userSettings.SetString(kExportCategory, "FileName", name);
}

int32_t CGlobalLocalInfo::GetBackupKind()
{
    return m_userSettings.GetInt(kExportCategory, "BackupKind", 0);
}

bool CGlobalLocalInfo::SetBackupKind(int32_t kind)
{
    return m_userSettings.SetInt(kExportCategory, "BackupKind", kind);
}
