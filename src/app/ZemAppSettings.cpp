// What start-up reads from this computer: the user-interface texts, the local settings with the process-wide
// switches that follow them, the saved monitor positions, the analytics display settings and colours.

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/catalogues/QelColorManager.h"
#include "analytics/catalogues/QelUserSettings.h"
#include "app/BaseMonitor.h"
#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "core/TextUtil.h"
#include "local/GlobalLocalInfo.h"
#include "net/MyHttp.h"
#include "recorder/XunDataAdapter.h"
#include "ui/windows/Monitors.h"

#include <QGuiApplication>

#include <algorithm>
#include <filesystem>

namespace {

constexpr uint64_t kDebugLogMaxSize = 524288000;

bool ContainsPoint(const ScreenRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool Intersects(const ScreenRect& a, const ScreenRect& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// The monitor's rectangle moved in by a sixth of its width and height on every side.
ScreenRect InsetBySixth(const ScreenRect& monitor)
{
    const int32_t dx = (monitor.right - monitor.left) / 6;
    const int32_t dy = (monitor.bottom - monitor.top) / 6;
    return {monitor.left + dx, monitor.top + dy, monitor.right - dx, monitor.bottom - dy};
}

ScreenRect FromMonitorRect(const MonitorRect& r)
{
    return {r.Left, r.Top, r.Right, r.Bottom};
}

void ToMonitorRect(const ScreenRect& r, MonitorRect& out)
{
    out.Left = r.left;
    out.Top = r.top;
    out.Right = r.right;
    out.Bottom = r.bottom;
}

}  // namespace

int CZemApp::GetLanguageCode(const std::string& name)
{
    if (EqualsNoCase(name, "English")) {
        return CMultiLang::kLanguageEnglish;
    }
    if (EqualsNoCase(name, "Korean")) {
        return CMultiLang::kLanguageKorean;
    }
    if (EqualsNoCase(name, "Chinese")) {
        return CMultiLang::kLanguageChinese;
    }
    return CMultiLang::kLanguageAuto;
}

void CZemApp::LoadLanguage(const std::string& languageName)
{
    const CPathEnvironments& paths = CPathEnvironments::GetInstance();
    CMultiLang& texts = CMultiLang::GetInstance();
    texts.RemoveAll();
    const int loaded =
        texts.LoadTextFile(paths.GetLanguageFolder(), "ZEM", CMultiLang::kMainTable, GetLanguageCode(languageName));
    if (loaded != CMultiLang::kLanguageEnglish) {
        texts.LoadTextFile(paths.GetLanguageFolder(), "ZEM", CMultiLang::kFallbackTable, CMultiLang::kLanguageEnglish);
    }
    CQelClassesManager::GetInstance().Init(paths.GetSettingFolder(), paths.GetLanguageFolder(), languageName);
    CGlobalLocalInfo::GetInstance().SetLanguage(loaded == CMultiLang::kLanguageKorean ? "korean" : "default");
}

void CZemApp::LoadLocalSettings()
{
    CGlobalLocalInfo& local = CGlobalLocalInfo::GetInstance();
    const std::string folder = CPathEnvironments::GetInstance().GetSettingFolder();
    std::error_code ec;
    m_monitorRectsSaved = std::filesystem::exists(AppendPath(folder, "MonitorRectInfo.xml"), ec);
    local.Load(folder);
    const std::shared_ptr<const LocalInfoValues> values = local.Values();
    if (values->UseDebugLogFile) {
        if (CGenericLogger* logger = GetDefaultLogger()) {
            logger->SetLevel(logger->GetDefaultCategory(), 0x103);
            logger->SetLevel(1, 0x103);
            logger->SetMaxFileSize(kDebugLogMaxSize);
        }
        WriteLog(ZEM_LOG_SITE("CZemApp::LoadLocalSettings"), "INFO - Start Program\r\n");
    }
    local.SetAlarmKindFont(values->AppSettings.AlarmKindTextSize, values->AppSettings.GetAlarmKindTextColor());
    const bool secure = values->ConnectionInfo.UseSecureSession;
    CJovDataAdapter::SetUseSecure(secure);
    CMyHttp::SetLoopbackSwitch(secure ? 1 : 0);
    CXunDataAdapter::SetUseSecureSession(secure);
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(values->AllowLoginInUrlWithoutTls);
    const int mode = GetHttpAuthMode();
    CJovDataAdapter::SetAuthMode(mode);
    CXunDataAdapter::SetAuthMode(mode);
}

int CZemApp::GetHttpAuthMode()
{
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    if (values->UseDigestAuth || EqualsNoCase(values->ConnectionInfo.AuthInfo, "DIGEST")) {
        return CJovDataAdapter::kAuthDigest;
    }
    return CJovDataAdapter::kAuthQuery;
}

std::vector<ScreenRect> CZemApp::GetMonitorRects()
{
    std::vector<ScreenRect> monitors;
    if (QGuiApplication::instance() == nullptr) {
        return monitors;
    }
    // In the screens' own pixels, as the saved rectangles are: a place means the same at every ratio.
    const CMonitors list;
    for (int i = 0; i < list.Count(); ++i) {
        const QRect g = list.At(i).GetDeviceScreenRect();
        monitors.push_back({g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
    }
    return monitors;
}

bool CZemApp::IsInsideMonitors(const ScreenRect& rect, const std::vector<ScreenRect>& monitors)
{
    if (monitors.empty()) {
        return false;
    }
    ScreenRect strip{monitors.front().left, monitors.front().top, 0, monitors.front().bottom};
    int32_t width = 0;
    for (const ScreenRect& m : monitors) {
        strip.left = std::min(strip.left, m.left);
        width += m.right - m.left;
    }
    strip.right = strip.left + width;
    return rect.left >= strip.left && rect.top >= strip.top && rect.right <= strip.right && rect.bottom <= strip.bottom;
}

ScreenRect CZemApp::GetFallbackRect(const ScreenRect& rect, const std::vector<ScreenRect>& monitors)
{
    if (monitors.empty()) {
        return {};
    }
    const int32_t x = (rect.left + rect.right) / 2;
    const int32_t y = (rect.top + rect.bottom) / 2;
    ScreenRect chosen = monitors.front();
    for (const ScreenRect& m : monitors) {
        if (ContainsPoint(m, x, y) || Intersects(m, rect)) {
            chosen = m;
            break;
        }
    }
    return InsetBySixth(chosen);
}

std::pair<ScreenRect, ScreenRect> CZemApp::GetFirstStartRects(const ScreenRect& eventMonitor,
                                                              const ScreenRect& detailMonitor,
                                                              const std::vector<ScreenRect>& monitors)
{
    if (monitors.empty()) {
        return {eventMonitor, detailMonitor};
    }
    const auto screenOf = [&monitors](const ScreenRect& r) {
        for (size_t i = 0; i < monitors.size(); ++i) {
            if (ContainsPoint(monitors[i], (r.left + r.right) / 2, (r.top + r.bottom) / 2)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const int eventScreen = screenOf(eventMonitor);
    const int detailScreen = screenOf(detailMonitor);
    if (IsInsideMonitors(eventMonitor, monitors) && IsInsideMonitors(detailMonitor, monitors) && eventScreen >= 0 &&
        detailScreen >= 0 && eventScreen != detailScreen) {
        return {eventMonitor, detailMonitor};  // the screens the defaults were made for
    }
    if (monitors.size() >= 2) {
        return {InsetBySixth(monitors[0]), InsetBySixth(monitors[1])};
    }
    // One screen: side by side, each at least a monitor's minimum width where the screen has it (a narrower
    // window cuts its panels off), so on a screen narrower than two of them they overlap in the middle.
    const ScreenRect& screen = monitors.front();
    const int32_t screenWidth = screen.right - screen.left;
    const int32_t width = std::min(screenWidth, std::max(screenWidth / 2, int32_t{CBaseMonitor::kMinimumWidth}));
    return {{screen.left, screen.top, screen.left + width, screen.bottom},
            {screen.right - width, screen.top, screen.right, screen.bottom}};
}

void CZemApp::CheckMonitorRects()
{
    const std::vector<ScreenRect> monitors = GetMonitorRects();
    const bool saved = m_monitorRectsSaved;
    CGlobalLocalInfo::GetInstance().Update([&monitors, saved](LocalInfoValues& v) {
        if (!saved) {
            // Nothing saved yet: the built-in rectangles are for two screens; the two monitors never open one
            // over the other.
            const auto [eventRect, detailRect] = GetFirstStartRects(FromMonitorRect(v.MonitorRectInfo.EventMonitor),
                                                                    FromMonitorRect(v.MonitorRectInfo.DetailMonitor),
                                                                    monitors);
            ToMonitorRect(eventRect, v.MonitorRectInfo.EventMonitor);
            ToMonitorRect(detailRect, v.MonitorRectInfo.DetailMonitor);
            return;
        }
        for (MonitorRect* saved : {&v.MonitorRectInfo.EventMonitor, &v.MonitorRectInfo.DetailMonitor}) {
            const ScreenRect rect = FromMonitorRect(*saved);
            if (!IsInsideMonitors(rect, monitors)) {
                ToMonitorRect(GetFallbackRect(rect, monitors), *saved);
            }
        }
    });
}

bool CZemApp::LoadQelUserSettings()
{
    CQelUserSettings& settings = CQelUserSettings::GetInstance();
    const bool loaded =
        settings.Load(AppendPath(CPathEnvironments::GetInstance().GetSettingFolder(), "QelUserSettings.xml"));
    CQelClassesManager& classes = CQelClassesManager::GetInstance();
    classes.SetNormalColor(settings.GetNormalColorRef());
    classes.SetEmphasizingColor(settings.GetEmphasizingColorRef());
    return loaded;
}

bool CZemApp::LoadColorSettings()
{
    CQelColorManager& colours = CQelColorManager::GetInstance();
    colours.SetSettingFolder(CPathEnvironments::GetInstance().GetSettingFolder());
    return colours.LoadSettings();
}
