// Key texts, the shortcut file and the key maps.
#include "ui/windows/KeyMap.h"

#include "core/FileUtil.h"
#include "core/XmlCfg.h"
#include "ui/windows/VirtualKey.h"

#include "QtTestEnvironment.h"
#include "TestServices.h"
#include "XvfbRunner.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TextCase {
    const char* text;
    int ctrl;
    int alt;
    int key;
    const char* written;
};

TEST(ShortcutInfoTest, KeyTextsParseAndFormatBack)
{
    const TextCase cases[] = {
        {"ctrl + num 1", 1, 0, 97, "Ctrl+Num 1"},
        {"Ctrl++", 1, 0, 43, "Ctrl++"},
        {"+", 0, 0, 43, "+"},
        {"++", 0, 0, 43, "+"},
        {"d", 0, 0, 68, "D"},
        {"Shift+D", 0, 0, 68, "D"},
        {"Ctrl", 1, 0, 0, "Ctrl+"},
        {"Alt+Ctrl+X", 1, 1, 88, "Ctrl+Alt+X"},
        {"Num *", 0, 0, 106, "Num *"},
        {"PgDn", 0, 0, 34, "PgDn"},
        {"F12", 0, 0, 123, "F12"},
        {"\\", 0, 0, 220, "\\"},
        {"", 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        CShortcutInfo info(1, c.text);
        EXPECT_EQ(info.GetCtrl(), c.ctrl) << c.text;
        EXPECT_EQ(info.GetAlt(), c.alt) << c.text;
        EXPECT_EQ(info.GetKey(), c.key) << c.text;
        EXPECT_EQ(info.ToText(), c.written) << c.text;
        EXPECT_EQ(info.GetCategory(), 1);
    }
    EXPECT_EQ(CShortcutInfo::KeyCodeToName(65), "A");
    EXPECT_EQ(CShortcutInfo::KeyCodeToName(27), std::string(1, '\x1b'));
}

TEST(ShortcutInfoTest, OrderIsKeyThenCategoryThenFlags)
{
    CShortcutInfo ptzLeft(1, "Left");
    CShortcutInfo guiLeft(2, "Left");
    CShortcutInfo guiHome(2, "Home");
    EXPECT_TRUE(ptzLeft.Less(guiLeft));
    EXPECT_FALSE(guiLeft.Less(ptzLeft));
    EXPECT_TRUE(guiHome.Less(ptzLeft));
    EXPECT_FALSE(ptzLeft.Less(ptzLeft));
    EXPECT_TRUE(CShortcutInfo(2, "A").Less(CShortcutInfo(2, "Ctrl+A")));
}

TEST(VirtualKeyTest, QtKeysGiveWindowsCodes)
{
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_F5, Qt::NoModifier), 116);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_7, Qt::KeypadModifier), 103);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_7, Qt::NoModifier), 55);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Plus, Qt::KeypadModifier), 107);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Period, Qt::KeypadModifier), 110);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Period, Qt::NoModifier), 190);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Underscore, Qt::ShiftModifier), 189);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_D, Qt::ControlModifier), 68);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_PageDown, Qt::NoModifier), 34);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_unknown, Qt::NoModifier), 0);
}

// A temporary program folder with an Xml folder for the shortcut file.
class ShortcutFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        std::filesystem::create_directories(Folder());
    }
    void TearDown() override { CKeyMap::LoadFrom(""); }

    std::filesystem::path Folder() const { return std::filesystem::path(m_dir.path().toStdString()) / "Xml"; }
    std::string FilePath() const { return (Folder() / "Shortcuts.xml").string(); }
    void WriteFile(const std::string& text) const { std::ofstream(FilePath(), std::ios::binary) << text; }

    static std::vector<std::string> CommandsInFile(const std::string& path)
    {
        CXmlCfg cfg;
        EXPECT_TRUE(cfg.ToCfgCore(path, {"Shortcut"}));
        std::vector<std::string> names;
        const int count = cfg.GetItemCount("$Shortcuts$$Shortcut$");
        for (int n = 1; n <= count; ++n) {
            names.push_back(cfg.GetValue("$Shortcuts$$Shortcut%" + std::to_string(n) + "$$Command$"));
        }
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(ShortcutFileTest, WithoutAFileTheBuiltInBindingsHoldAndNothingIsWritten)
{
    CKeyMap::LoadFrom(FilePath());
    EXPECT_EQ(CKeyMap::CommandShortcutMap.size(), 51u);
    EXPECT_EQ(CKeyMap::KeyCommandMap.size(), 51u);
    int ptz = 0;
    for (const auto& [info, name] : CKeyMap::KeyCommandMap) {
        ptz += info.GetCategory() == 1 ? 1 : 0;
    }
    EXPECT_EQ(ptz, 32);
    EXPECT_EQ(CKeyMap::KeyCommandMap[CShortcutInfo(1, "Left")], "MoveLeft");
    EXPECT_EQ(CKeyMap::KeyCommandMap[CShortcutInfo(2, "Left")], "SearchBackwardStep");
    EXPECT_EQ(CKeyMap::CommandShortcutMap["SetPreset3"].ToText(), "Ctrl+Num 3");
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

TEST_F(ShortcutFileTest, AnEditedFileIsMergedAndRewrittenInNameOrder)
{
    WriteFile("<Shortcuts><Shortcut><Category>1</Category><Command>ZoomIn</Command><Key>Num 9</Key></Shortcut>"
              "<Shortcut><Category>1</Category><Command>MoveLeftUp</Command><Key>ctrl + left</Key></Shortcut>"
              "</Shortcuts>");
    CKeyMap::LoadFrom(FilePath());
    EXPECT_EQ(CKeyMap::CommandShortcutMap["ZoomIn"].ToText(), "Num 9");
    // Both commands keep Num 9 by name; the key runs the one later in name order.
    EXPECT_EQ(CKeyMap::CommandShortcutMap["MovePreset9"].ToText(), "Num 9");
    EXPECT_EQ(CKeyMap::KeyCommandMap[CShortcutInfo(1, "Num 9")], "ZoomIn");
    EXPECT_EQ(CKeyMap::KeyCommandMap[CShortcutInfo(1, "Ctrl+Left")], "MoveLeftUp");

    const auto names = CommandsInFile(FilePath());
    ASSERT_EQ(names.size(), 52u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "AppFullScreen");
    // Read again, the rewritten file gives the same tables.
    const auto before = CKeyMap::CommandShortcutMap;
    CKeyMap::LoadFrom(FilePath());
    EXPECT_EQ(CKeyMap::CommandShortcutMap, before);
}

TEST_F(ShortcutFileTest, AMalformedFileIsMovedAsideAndTheBuiltInsUsed)
{
    WriteFile("<Shortcuts><Shortcut><Category>1</Category><Command>ZoomIn</Comm");
    CKeyMap::LoadFrom(FilePath());
    EXPECT_EQ(CKeyMap::CommandShortcutMap.size(), 51u);
    EXPECT_EQ(CKeyMap::CommandShortcutMap["ZoomIn"].ToText(), "Num +");
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    std::string kept;
    ASSERT_TRUE(ReadFileData(FilePath() + ".bad", kept));
    EXPECT_NE(kept.find("ZoomIn"), std::string::npos);
}

// What the handlers received, as text.
std::vector<std::string> g_calls;

void RecordPtz(uint32_t code, const char* query, int32_t value, void*, void*)
{
    g_calls.push_back(std::to_string(code) + " " + query + " " + std::to_string(value));
}

void RecordGui(uint32_t command, const char*, int, void*)
{
    g_calls.push_back("gui " + std::to_string(command));
}

class KeyMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKeyMap::LoadFrom("");
        g_calls.clear();
    }
    static uint32_t Down(CKeyMap& map, int key, bool ctrl = false) { return map.HandleKey(nullptr, kWmKeyDown, key, ctrl, false); }
    static uint32_t Up(CKeyMap& map, int key) { return map.HandleKey(nullptr, kWmKeyUp, key, false, false); }
};

TEST_F(KeyMapTest, WithoutAHandlerNothingIsConsumed)
{
    CPTZKeyMap ptz;
    CGuiKeyMap gui;
    EXPECT_EQ(Down(ptz, 37), 0u);
    EXPECT_EQ(Down(gui, 37), 0u);
    EXPECT_EQ(Up(ptz, 37), 0u);
}

TEST_F(KeyMapTest, PtzCommandsSendTheirQueriesAndStops)
{
    CPTZKeyMap ptz;
    ptz.SetHandler(RecordPtz, nullptr);
    struct Case {
        int key;
        bool ctrl;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {37, false, {"4 move=left&speed=5 5", "1 move=stop 0"}},
        {107, false, {"12 zoom=tele&speed=5 5", "2 zoom=stop 0"}},
        {34, false, {"15 focus=far&speed=5 5", "3 focus=stop 0"}},
        {99, true, {"20 presetsave=3 3"}},
        {105, false, {"35 preset=9 9"}},
        {111, false, {"36 tour=start 0"}},
        {36, false, {"39 aux=on&number=2 2"}},
        {46, false, {"40 aux=off&number=1 1"}},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        EXPECT_EQ(Down(ptz, c.key, c.ctrl), 1u) << c.key;
        EXPECT_EQ(Down(ptz, c.key, c.ctrl), 1u) << "a repeat is consumed";
        EXPECT_EQ(Up(ptz, c.key), 1u);
        EXPECT_EQ(g_calls, c.expected) << c.key;
    }
    EXPECT_EQ(Up(ptz, 37), 0u) << "no command current";
    EXPECT_EQ(Down(ptz, 65), 0u) << "A is a GUI key only";
}

TEST_F(KeyMapTest, ASecondKeyEndsTheFirstCommandBeforeItStarts)
{
    CPTZKeyMap ptz;
    ptz.SetHandler(RecordPtz, nullptr);
    Down(ptz, 37);
    Down(ptz, 107);
    Up(ptz, 107);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"4 move=left&speed=5 5", "1 move=stop 0", "12 zoom=tele&speed=5 5",
                                                 "2 zoom=stop 0"}));
}

TEST_F(KeyMapTest, GuiKeysRepeatAtMostEvery200Ms)
{
    CGuiKeyMap gui;
    gui.SetHandler(RecordGui, nullptr);
    EXPECT_EQ(Down(gui, 68), 1u);
    // The first repeat may run (none counted yet); the ones within 200 ms of it never do.
    EXPECT_EQ(Down(gui, 68), 1u);
    const size_t before = g_calls.size();
    EXPECT_EQ(Down(gui, 68), 1u);
    EXPECT_EQ(Down(gui, 68), 1u);
    EXPECT_EQ(g_calls.size(), before);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(Down(gui, 68), 1u);
    EXPECT_EQ(g_calls.size(), before + 1);
    EXPECT_EQ(g_calls.front(), "gui 4");
    EXPECT_EQ(Up(gui, 68), 1u);
    EXPECT_EQ(g_calls.size(), before + 1) << "a release runs nothing";
    EXPECT_EQ(Down(gui, 68, true), 0u) << "Ctrl+D is not D";
}

TEST_F(KeyMapTest, IrisAndMisplacedCommandsRunNothing)
{
    CKeyMap::CommandShortcutMap["IrisOpen"] = CShortcutInfo(1, "I");
    CKeyMap::KeyCommandMap[CShortcutInfo(1, "I")] = "irisopen";
    CKeyMap::KeyCommandMap[CShortcutInfo(1, "J")] = "CheckPing";
    CPTZKeyMap ptz;
    ptz.SetHandler(RecordPtz, nullptr);
    EXPECT_EQ(Down(ptz, 'I'), 1u);
    EXPECT_EQ(ptz.GetCurrentCommand(), 16u);
    EXPECT_EQ(Up(ptz, 'I'), 1u);
    EXPECT_EQ(Down(ptz, 'J'), 0u);
    EXPECT_TRUE(g_calls.empty());
}

// The wall's key path: PTZ map first, then the GUI map; focus loss ends a held command.
class KeyWindow : public QWidget {
public:
    KeyWindow()
    {
        ptz.SetHandler(RecordPtz, nullptr);
        gui.SetHandler(RecordGui, nullptr);
        installEventFilter(&filter);
        setFocusPolicy(Qt::StrongFocus);
    }
    CPTZKeyMap ptz;
    CGuiKeyMap gui;
    CKeyMapEventFilter filter{&ptz, &gui};
    int keysSeen = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keysSeen; }
};

TEST_F(KeyMapTest, HeldPtzKeyStopsOnReleaseOrFocusLossAndAutoRepeatIsNoRelease)
{
    KeyWindow window;
    window.show();
    window.setFocus();
    QTest::keyPress(&window, Qt::Key_Left);
    // X11 auto-repeat: a release and a press flagged as repeats.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&window, &repeatRelease);
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&window, &repeatPress);
    EXPECT_EQ(g_calls, std::vector<std::string>{"4 move=left&speed=5 5"});
    QTest::keyRelease(&window, Qt::Key_Left);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"4 move=left&speed=5 5", "1 move=stop 0"}));

    g_calls.clear();
    QTest::keyPress(&window, Qt::Key_Up);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&window, &focusOut);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"6 move=up&speed=5 5", "1 move=stop 0"}));
    EXPECT_EQ(window.keysSeen, 0) << "consumed keys go no further";

    // Without a PTZ handler the same key reaches the GUI map.
    g_calls.clear();
    window.ptz.SetHandler(nullptr, nullptr);
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(g_calls, std::vector<std::string>{"gui 13"});
    QTest::keyClick(&window, Qt::Key_Q);
    EXPECT_EQ(window.keysSeen, 1) << "an unbound key reaches the window";
}

TEST(KeyMapXvfbTest, RealKeysOnAnXServer)
{
    uitest::RunTestsUnderXvfb("UnderXvfbKeys.*");
}

// Every press of the move is followed by its stop before the next press.
bool MovesAndStopsAlternate(const std::vector<std::string>& calls, const std::string& move)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] != (i % 2 == 0 ? move : std::string("1 move=stop 0"))) {
            return false;
        }
    }
    return calls.size() % 2 == 0;
}

// Runs xdotool with the arguments and waits for it.
void Xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start("xdotool", arguments);
    ASSERT_TRUE(tool.waitForFinished(10000));
}

TEST(UnderXvfbKeys, AHeldArrowMovesTheCameraUntilReleaseOrFocusLoss)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    if (!zemtest::FindProgram("xdotool")) {
        FAIL() << "xdotool is missing (package xdotool)";
    }
    CKeyMap::LoadFrom("");
    g_calls.clear();
    KeyWindow window;
    window.setGeometry(40, 40, 300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return window.isActiveWindow(); }, 5000));
    window.setFocus();

    Xdotool({"keydown", "Left"});
    ASSERT_TRUE(uitest::WaitFor([&] { return !g_calls.empty(); }, 10000));
    // Held past the X server's auto-repeat delay. The platform marks a repeat's release as such only when the
    // repeated press is already queued; on a loaded machine a pair may come through as a real release and
    // press, which must still leave every move followed by its stop.
    uitest::WaitFor([] { return false; }, 800);
    EXPECT_EQ(g_calls.front(), "4 move=left&speed=5 5");
    Xdotool({"keyup", "Left"});
    ASSERT_TRUE(uitest::WaitFor([&] { return g_calls.back() == "1 move=stop 0"; }, 10000));
    EXPECT_TRUE(MovesAndStopsAlternate(g_calls, "4 move=left&speed=5 5"));

    // The focus goes to another window while Up is held: the camera stops at once.
    g_calls.clear();
    QWidget other;
    other.setGeometry(400, 40, 200, 100);
    other.show();
    Xdotool({"keydown", "Up"});
    ASSERT_TRUE(uitest::WaitFor([&] { return !g_calls.empty(); }, 10000));
    other.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return !window.isActiveWindow() && g_calls.back() == "1 move=stop 0"; }, 10000));
    EXPECT_TRUE(MovesAndStopsAlternate(g_calls, "6 move=up&speed=5 5"));
    const size_t afterFocusLoss = g_calls.size();
    Xdotool({"keyup", "Up"});
    uitest::Flush();
    EXPECT_EQ(g_calls.size(), afterFocusLoss) << "the late release ends nothing more";
}

}  // namespace
