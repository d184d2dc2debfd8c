// What start-up reads from this computer: the authentication mode, the monitor rectangles, the language with its
// English fallback, and the switches the local settings set for the whole process.

#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "local/GlobalLocalInfo.h"
#include "net/MyHttp.h"
#include "recorder/XunDataAdapter.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {


}  // namespace

class StartupSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPathEnvironments::GetInstance().Init(m_dir.Path() + "/zem");
        CreateDirectoryRecursive(m_dir.Path() + "/Setting");
        CreateDirectoryRecursive(m_dir.Path() + "/Language");
        m_app = std::make_unique<CZemApp>(CCmdLineName(), MakeStartupUi());
    }
    void TearDown() override
    {
        m_app.reset();
        CJovDataAdapter::ResetSettings();
    }
    void WriteSetting(const std::string& name, const std::string& text)
    {
        std::ofstream(m_dir.Path() + "/Setting/" + name) << text;
    }
    void WriteLanguage(const std::string& code, const std::string& text89)
    {
        std::ofstream out(m_dir.Path() + "/Language/ZEM_" + code + ".txt");
        out << std::string(89, '\n') << text89 << "\n";
    }

    apptest::ProcessStateGuard m_guard;
    zemtest::TempDir m_dir;
    std::unique_ptr<CZemApp> m_app;
};

TEST_F(StartupSettingsTest, AuthenticationMode)
{
    const struct {
        bool buyerDigest;
        const char* authInfo;
        int mode;
    } cases[] = {
        {false, "URI", 3}, {false, "", 3}, {false, "DIGEST", 2}, {false, "digest", 2},
        {false, "Basic", 3}, {true, "URI", 2}, {true, "", 2},
    };
    for (const auto& c : cases) {
        CGlobalLocalInfo::GetInstance().Update([&c](LocalInfoValues& v) {
            v.UseDigestAuth = c.buyerDigest;
            v.ConnectionInfo.AuthInfo = c.authInfo;
        });
        EXPECT_EQ(CZemApp::GetHttpAuthMode(), c.mode) << c.buyerDigest << " " << c.authInfo;
    }
}

TEST_F(StartupSettingsTest, LocalSettingsSetTheProcessSwitches)
{
    WriteSetting("ConnectionInfo.xml", "<?xml version=\"1.0\"?><ConnectionInfo><AuthInfo>Digest</AuthInfo>"
                                       "<UseSecureSession>1</UseSecureSession></ConnectionInfo>");
    WriteSetting("AppSettings.xml", "<?xml version=\"1.0\"?><AppSettings><AlarmKindTextSize>21</AlarmKindTextSize>"
                                    "<AlarmKindTextColor>FF0080</AlarmKindTextColor></AppSettings>");
    m_app->LoadLocalSettings();
    EXPECT_EQ(CJovDataAdapter::GetAuthMode(), CJovDataAdapter::kAuthDigest);
    EXPECT_EQ(CXunDataAdapter::GetAuthMode(), CJovDataAdapter::kAuthDigest);
    EXPECT_TRUE(CJovDataAdapter::GetUseSecure());
    EXPECT_EQ(CMyHttp::GetLoopbackSwitch(), 1);
    EXPECT_TRUE(CXunDataAdapter::GetUseSecureSession());
    const CLocalFontSpec font = CGlobalLocalInfo::GetInstance().Values()->AlarmKindFont;
    EXPECT_EQ(font.Height, 21);
    EXPECT_EQ(font.Weight, 900);
    EXPECT_EQ(font.Color, 0x8000FFu);

    WriteSetting("ConnectionInfo.xml", "<?xml version=\"1.0\"?><ConnectionInfo><AuthInfo>URI</AuthInfo>"
                                       "<UseSecureSession>0</UseSecureSession></ConnectionInfo>");
    m_app->LoadLocalSettings();
    EXPECT_EQ(CJovDataAdapter::GetAuthMode(), CJovDataAdapter::kAuthQuery);
    EXPECT_EQ(CXunDataAdapter::GetAuthMode(), CJovDataAdapter::kAuthQuery);
    EXPECT_FALSE(CJovDataAdapter::GetUseSecure());
    EXPECT_EQ(CMyHttp::GetLoopbackSwitch(), 0);
}

TEST_F(StartupSettingsTest, MonitorRectangles)
{
    using R = ScreenRect;
    const std::vector<R> single = {{0, 0, 1920, 1080}};
    const std::vector<R> sideBySide = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    const std::vector<R> stacked = {{0, 0, 1920, 1080}, {0, 1080, 1920, 2160}};
    const struct {
        std::vector<R> monitors;
        R saved;
        bool inside;
        R placed;
    } cases[] = {
        // Off every monitor and touching none: moved onto the first, a sixth in from each edge.
        {single, {3000, 100, 4000, 800}, false, {320, 180, 1600, 900}},
        {single, {100, 100, 900, 700}, true, {100, 100, 900, 700}},
        // Spanning two monitors side by side: inside their strip.
        {sideBySide, {0, 0, 1920, 1080}, true, {0, 0, 1920, 1080}},
        {sideBySide, {1000, 0, 3000, 1080}, true, {1000, 0, 3000, 1080}},
        // Below the first monitor's bottom: moved onto the monitor that holds its centre.
        {stacked, {100, 1200, 900, 1800}, false, {320, 1260, 1600, 1980}},
        // Its centre on no monitor but overlapping the second: that one.
        {sideBySide, {3500, -500, 4200, 200}, false, {2240, 180, 3520, 900}},
        {{}, {10, 10, 20, 20}, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CZemApp::IsInsideMonitors(c.saved, c.monitors), c.inside) << c.saved.left << "," << c.saved.top;
        const R placed = c.inside ? c.saved : CZemApp::GetFallbackRect(c.saved, c.monitors);
        EXPECT_EQ(placed, c.placed) << c.saved.left << "," << c.saved.top;
    }

    // The saved rectangles of the settings, against the screens of the running program.
    const std::vector<R> screens = CZemApp::GetMonitorRects();
    ASSERT_FALSE(screens.empty());
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.MonitorRectInfo.EventMonitor = {100000, 100, 100900, 700, true};
        v.MonitorRectInfo.DetailMonitor = {0, 0, 10, 10, false};
    });
    m_app->CheckMonitorRects();
    const CMonitorRectInfo rects = CGlobalLocalInfo::GetInstance().Values()->MonitorRectInfo;
    const R expected = CZemApp::GetFallbackRect({100000, 100, 100900, 700}, screens);
    EXPECT_EQ((R{rects.EventMonitor.Left, rects.EventMonitor.Top, rects.EventMonitor.Right, rects.EventMonitor.Bottom}),
              expected);
    EXPECT_TRUE(rects.EventMonitor.Maximized);
    EXPECT_EQ(rects.DetailMonitor.Right, 10);
}

TEST_F(StartupSettingsTest, MonitorsWithoutSavedRectanglesNeverOpenOneOverTheOther)
{
    using R = ScreenRect;
    const R builtInEvent{320, 180, 1600, 948};
    const R builtInDetail{2240, 180, 3520, 948};
    const struct {
        const char* what;
        std::vector<R> monitors;
        R eventMonitor;
        R detailMonitor;
    } cases[] = {
        {"two 1920 screens side by side: the built-in places", {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}},
         builtInEvent, builtInDetail},
        {"one screen narrower than two monitors: each keeps its minimum width, overlapping in the middle",
         {{0, 0, 1920, 1080}}, {0, 0, 1280, 1080}, {640, 0, 1920, 1080}},
        {"one screen narrower than one monitor: both take the screen", {{0, 0, 1024, 768}}, {0, 0, 1024, 768},
         {0, 0, 1024, 768}},
        {"one wide screen: its two halves", {{0, 0, 2560, 1080}}, {0, 0, 1280, 1080}, {1280, 0, 2560, 1080}},
        {"one wider screen: its two halves", {{0, 0, 3840, 2160}}, {0, 0, 1920, 2160}, {1920, 0, 3840, 2160}},
        {"two screens stacked: one each", {{0, 0, 1920, 1080}, {0, 1080, 1920, 2160}}, {320, 180, 1600, 900},
         {320, 1260, 1600, 1980}},
        {"a wide first screen holding both built-in places: one each",
         {{0, 0, 3840, 1080}, {3840, 0, 5760, 1080}}, {640, 180, 3200, 900}, {4160, 180, 5440, 900}},
        {"the second screen on the left", {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}}, {320, 180, 1600, 900},
         {-1067, 170, -213, 854}},
        {"no screen reported: the built-in places", {}, builtInEvent, builtInDetail},
    };
    for (const auto& c : cases) {
        const auto [eventRect, detailRect] = CZemApp::GetFirstStartRects(builtInEvent, builtInDetail, c.monitors);
        EXPECT_EQ(eventRect, c.eventMonitor) << c.what;
        EXPECT_EQ(detailRect, c.detailMonitor) << c.what;
    }

    // Through the start-up step, on the screens of the running program: the places of the rule above.
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.MonitorRectInfo.EventMonitor = {builtInEvent.left, builtInEvent.top, builtInEvent.right, builtInEvent.bottom,
                                          false};
        v.MonitorRectInfo.DetailMonitor = {builtInDetail.left, builtInDetail.top, builtInDetail.right,
                                           builtInDetail.bottom, false};
    });
    m_app->SetMonitorRectsSaved(false);
    m_app->CheckMonitorRects();
    m_app->SetMonitorRectsSaved(true);
    const CMonitorRectInfo rects = CGlobalLocalInfo::GetInstance().Values()->MonitorRectInfo;
    const MonitorRect& e = rects.EventMonitor;
    const MonitorRect& d = rects.DetailMonitor;
    const auto [eventRect, detailRect] =
        CZemApp::GetFirstStartRects(builtInEvent, builtInDetail, CZemApp::GetMonitorRects());
    EXPECT_EQ((R{e.Left, e.Top, e.Right, e.Bottom}), eventRect);
    EXPECT_EQ((R{d.Left, d.Top, d.Right, d.Bottom}), detailRect);
}

TEST_F(StartupSettingsTest, LanguageWithEnglishFallback)
{
    const struct {
        const char* name;
        int code;
    } names[] = {{"", 0}, {"Auto", 0}, {"english", 1}, {"Korean", 2}, {"CHINESE", 8}, {"Klingon", 0}};
    for (const auto& n : names) {
        EXPECT_EQ(CZemApp::GetLanguageCode(n.name), n.code) << n.name;
    }
    WriteLanguage("ENG", "%s runs already.");
    {
        std::ofstream kor(m_dir.Path() + "/Language/ZEM_KOR.txt");
        kor << "\n";
    }
    // A Korean table with one text: the rest comes from the English fallback.
    m_app->LoadLanguage("Korean");
    EXPECT_EQ(CMultiLang::GetInstance().GetLanguage(), CMultiLang::kLanguageKorean);
    EXPECT_EQ(CMultiLang::GetInstance().GetText(89), "%s runs already.");
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->FontFaceName, "굴림");
    m_app->LoadLanguage("English");
    EXPECT_EQ(CMultiLang::GetInstance().GetLanguage(), CMultiLang::kLanguageEnglish);
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->FontFaceName, "Tahoma");
}
