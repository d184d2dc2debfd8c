// Key texts, the shortcut file and the key maps.
#include "ui/windows/KeyMap.h"

#include "core/FileUtil.h"
#include "core/XmlCfg.h"
#include "ui/windows/VirtualKey.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTemporaryDir>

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

// Qt key events: a release flagged as an auto-repeat (X11 sends one before every repeated press of a held key)
// ends nothing, the real release ends the move, and a key-up without a key (the window lost the focus) ends the
// command held.
TEST_F(KeyMapTest, HeldPtzKeyStopsOnReleaseOrFocusLossAndAutoRepeatIsNoRelease)
{
    CPTZKeyMap ptz;
    ptz.SetHandler(RecordPtz, nullptr);
    auto send = [&](QEvent::Type type, Qt::Key key, bool repeat = false) {
        return ptz.HandleKeyEvent(QKeyEvent(type, key, Qt::NoModifier, QString(), repeat));
    };
    EXPECT_EQ(send(QEvent::KeyPress, Qt::Key_Left), 1u);
    EXPECT_EQ(send(QEvent::KeyRelease, Qt::Key_Left, true), 1u) << "consumed, but no key-up";
    EXPECT_EQ(send(QEvent::KeyPress, Qt::Key_Left, true), 1u);
    EXPECT_EQ(g_calls, std::vector<std::string>{"4 move=left&speed=5 5"});
    EXPECT_EQ(send(QEvent::KeyRelease, Qt::Key_Left), 1u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"4 move=left&speed=5 5", "1 move=stop 0"}));

    g_calls.clear();
    EXPECT_EQ(send(QEvent::KeyPress, Qt::Key_Up), 1u);
    EXPECT_EQ(Up(ptz, 0), 1u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"6 move=up&speed=5 5", "1 move=stop 0"}));
    EXPECT_EQ(send(QEvent::KeyRelease, Qt::Key_Up), 0u) << "the late release ends nothing more";
    EXPECT_EQ(g_calls.size(), 2u);

    // Without a PTZ handler the same key is the GUI map's.
    CGuiKeyMap gui;
    gui.SetHandler(RecordGui, nullptr);
    ptz.SetHandler(nullptr, nullptr);
    g_calls.clear();
    EXPECT_EQ(send(QEvent::KeyPress, Qt::Key_Left), 0u);
    EXPECT_EQ(gui.HandleKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier)), 1u);
    EXPECT_EQ(g_calls, std::vector<std::string>{"gui 13"});
    EXPECT_EQ(gui.HandleKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier)), 0u) << "an unbound key";
}

}  // namespace
