// localinfo-dump DIR
//
// Loads the local settings from DIR the way the client does at start-up (a missing buyer.xml, hidden.xml or
// System_etc.xml is created with its default), prints every value it read as "name=value" lines, then saves
// AppSettings.xml, MonitorRectInfo.xml and ConnectionInfo.xml the way the client does at exit. A second run
// on the same folder prints the same lines. Exit status 0, or 1 when a file could not be written, 2 on a usage
// error.

#include "core/FileUtil.h"
#include "entity/SerializationInfo.h"
#include "local/GlobalLocalInfo.h"

#include <cstdio>
#include <string>

namespace {

void Print(const char* name, const std::string& value)
{
    std::printf("%s=%s\n", name, value.c_str());
}

void Print(const char* name, long long value)
{
    std::printf("%s=%lld\n", name, value);
}

void PrintFont(const char* name, const CLocalFontSpec& font)
{
    std::printf("%s=%s,%d,%d,%06X,%d,%d\n", name, font.FaceName.c_str(), font.Height, font.Weight, font.Color,
                font.Style, font.Format);
}

void PrintMonitor(const char* name, const MonitorRect& rect)
{
    std::printf("%s=%d,%d,%d,%d,%d\n", name, rect.Left, rect.Top, rect.Right, rect.Bottom, rect.Maximized ? 1 : 0);
}

void PrintValues(const LocalInfoValues& v)
{
    std::printf("[buyer.xml]\n");
    Print("Company", v.Company);
    Print("About", v.About);
    Print("ProductName", v.ProductName);
    Print("Copyright", v.Copyright);
    Print("GSVersion", v.GSVersion);
    Print("UseUserPasswordSha256", v.UseUserPasswordSha256);
    Print("IntelligentSearchDownload", v.IntelligentSearchDownload);
    Print("UseDigestAuth", v.UseDigestAuth);
    Print("EventMonitor.Caption", v.EventMonitorDef.Caption);
    Print("EventMonitor.MaxChannel", v.EventMonitorDef.MaxChannel);
    Print("EventMonitor.Rows", v.EventMonitorDef.Rows);
    Print("EventMonitor.Cols", v.EventMonitorDef.Cols);
    Print("DetailMonitor.Caption", v.DetailMonitorDef.Caption);
    Print("DetailMonitor.MaxChannel", v.DetailMonitorDef.MaxChannel);
    Print("DetailMonitor.Rows", v.DetailMonitorDef.Rows);
    Print("DetailMonitor.Cols", v.DetailMonitorDef.Cols);
    Print("BuyerFlagA", v.BuyerFlagA);
    Print("BuyerFlagB", v.BuyerFlagB);
    Print("BuyerFlagC", v.BuyerFlagC);
    Print("AlarmPanelExtras", v.AlarmPanelExtras);
    Print("UseActionItemList", v.UseActionItemList);
    Print("UseAudioBroadcastStatus", v.UseAudioBroadcastStatus);

    std::printf("[hidden.xml]\n");
    Print("TestMode", v.TestMode);
    Print("UseDebugLogFile", v.UseDebugLogFile);
    Print("DoSync", v.DoSync);
    Print("ShowConfidence", v.ShowConfidence);
    Print("ShowTrackID", v.ShowTrackID);
    Print("EventPause", v.EventPause);
    Print("SaveEventVideo", v.SaveEventVideo);
    Print("AutoCaptureIntelligentSearchResult", v.AutoCaptureIntelligentSearchResult);
    Print("StartUpEventSearchPeriods", v.StartUpEventSearchPeriods);
    Print("StartUpEventSearchWaitSeconds", v.StartUpEventSearchWaitSeconds);
    Print("DisplayVAObjectColor", v.DisplayVAObjectColor);
    Print("ObjectSearchConfidenceEnable", v.ObjectSearchConfidenceEnable);
    Print("QelColorSearchEnable", v.QelColorSearchEnable);

    std::printf("[System_etc.xml]\n");
    Print("MaxFPS", v.MaxFPS);
    Print("MaxDisplayBuffer", v.MaxDisplayBuffer);
    Print("DatabaseKind", v.DatabaseKind);
    Print("Language", v.Language);

    std::printf("[fonts]\n");
    Print("FontFaceName", v.FontFaceName);
    Print("FontBaseSize", v.FontBaseSize);
    const CLocalFontSpec* fonts[] = {&v.Font1, &v.Font2, &v.Font3, &v.Font4, &v.Font5, &v.Font6, &v.Font7, &v.Font8};
    for (int i = 0; i < 8; ++i) {
        PrintFont(("Font" + std::to_string(i + 1)).c_str(), *fonts[i]);
    }
    PrintFont("AlarmKindFont", v.AlarmKindFont);

    std::printf("[AppSettings.xml]\n");
    CSerializationInfo app(v.AppSettings.GetName());
    v.AppSettings.Serialize(app);
    for (int i = 0; i < app.GetValueCount(); ++i) {
        Print(app.GetValueKey(i).c_str(), app.GetValueText(i));
    }

    std::printf("[MonitorRectInfo.xml]\n");
    PrintMonitor("EventMonitor", v.MonitorRectInfo.EventMonitor);
    PrintMonitor("DetailMonitor", v.MonitorRectInfo.DetailMonitor);

    std::printf("[ConnectionInfo.xml]\n");
    const CConnectionInfo& c = v.ConnectionInfo;
    // The login and the password are never shown, only whether one is stored.
    Print("UserLoginID", c.UserLoginID.empty() ? "" : "(set)");
    Print("UserPW", c.UserPW.empty() ? "" : "(set)");
    Print("ManagementServerAddress", c.ManagementServerAddress);
    Print("ManagementServerPort", c.ManagementServerPort);
    Print("AuthInfo", c.AuthInfo);
    Print("UseSecureSession", c.UseSecureSession);
    Print("ManagementServerConnFailed", c.ManagementServerConnFailed);
    Print("DigestAuth", v.UsesDigestAuth());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: localinfo-dump DIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!CreateDirectoryRecursive(folder)) {
        std::fprintf(stderr, "localinfo-dump: cannot use the folder '%s'\n", folder.c_str());
        return 1;
    }
    CGlobalLocalInfo& info = CGlobalLocalInfo::GetInstance();
    // As the client's start-up does before loading.
    info.SetLanguage("default");
    info.Load(folder);
    PrintValues(*info.Values());
    if (!info.Save()) {
        std::fprintf(stderr, "localinfo-dump: the settings could not all be saved in '%s'\n", folder.c_str());
        return 1;
    }
    return 0;
}
