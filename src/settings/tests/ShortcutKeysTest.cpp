// Key names, the shortcut list and the shortcut manager's table and packing.
#include "settings/ShortcutKeys.h"
#include "settings/ShortcutList.h"
#include "settings/ShortcutManager.h"

#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"
#include "ui/windows/WMManager.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    const char* text;
    bool parsed;
    int ctrl, alt, shift, code;
    const char* written;
};

TEST(ShortcutKeysTest, TextsParseAndWriteBack)
{
    const ParseCase cases[] = {
        {"CTRL+SHIFT+F5", true, 1, 0, 1, 116, "CTRL+SHIFT+F5"},
        {"ctrl + shift + f5", true, 1, 0, 1, 116, "CTRL+SHIFT+F5"},
        {"CTRL++", true, 1, 0, 0, 107, "CTRL++"},
        {"SHIFT+.", true, 0, 0, 1, 254, "SHIFT+."},
        {"PGDN", true, 0, 0, 0, 34, "PAGEDOWN"},
        {"NUM7", true, 0, 0, 0, 103, "NUMPAD7"},
        {"F1", true, 0, 0, 0, 112, "F1"},
        {"F10", true, 0, 0, 0, 121, "F10"},
        {"F11", true, 0, 0, 0, 122, "F11"},
        {"F12", true, 0, 0, 0, 123, "F12"},
        {"ALT+ESCAPE", true, 0, 1, 0, 27, "ALT+ESC"},
        {"ALT+ESC", true, 0, 1, 0, 27, "ALT+ESC"},
        {"CTRL", true, 1, 0, 0, 67, "CTRL+C"},
        {"FOO", true, 0, 0, 0, 70, "F"},
        {"CTRL+", true, 1, 0, 0, 67, "CTRL+C"},
        {"   ", true, 0, 0, 0, 0, ""},
        {"", false, 9, 9, 9, 9, ""},
    };
    for (const auto& c : cases) {
        uint8_t ctrl = 9, alt = 9, shift = 9, code = 9;
        EXPECT_EQ(ShortcutTextToKey(c.text, &ctrl, &alt, &shift, &code), c.parsed) << c.text;
        EXPECT_EQ(ctrl, c.ctrl) << c.text;
        EXPECT_EQ(alt, c.alt) << c.text;
        EXPECT_EQ(shift, c.shift) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        if (c.parsed) {
            EXPECT_EQ(ShortcutKeyToText(ctrl, alt, shift, code), c.written) << c.text;
        }
    }
    EXPECT_FALSE(ShortcutTextToKey("F1", nullptr, nullptr, nullptr, nullptr));
}

TEST(ShortcutKeysTest, NamesOfCodes)
{
    EXPECT_EQ(ShortcutKeyToText(1, 0, 1, 116), "CTRL+SHIFT+F5");
    EXPECT_EQ(ShortcutKeyToText(0, 0, 0, 91), "");
    EXPECT_EQ(ShortcutKeyToText(1, 0, 0, 17), "CTRL+");
    EXPECT_EQ(KeyCodeToName(110), ".");
    EXPECT_EQ(KeyCodeToName(190), ".");
    EXPECT_EQ(KeyCodeToName(189), "");
    EXPECT_EQ(KeyCodeToName(256 + 65), "A");
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        named += KeyCodeToName(code).empty() ? 0 : 1;
    }
    EXPECT_EQ(named, 94);
}

TEST(ShortcutKeysTest, ParamPacking)
{
    EXPECT_EQ(MakeShortcutParam(1, 0, 1, 116), 0x01000174u);
    EXPECT_EQ(MakeShortcutParam(0, 1, 0, 65), 0x00010041u);
    uint8_t ctrl = 0, alt = 0, shift = 0, key = 0;
    SplitShortcutParam(0x01000174u, &ctrl, &alt, &shift, &key);
    EXPECT_EQ((std::vector<int>{ctrl, alt, shift, key}), (std::vector<int>{1, 0, 1, 116}));
    SplitShortcutParam(0x00020041u, &ctrl, &alt, &shift, &key);
    EXPECT_EQ((std::vector<int>{ctrl, alt, shift, key}), (std::vector<int>{0, 1, 0, 65}));
}

TEST(ShortcutListTest, ReadsEntriesInFileOrderAndWritesThemBack)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/ShortcutList.xml";
    std::ofstream(path) << "<shortcutlist>"
                           "<ShortcutInfo><ReceiverName>CPlaybackPage</ReceiverName><Key>ctrl + f5</Key></ShortcutInfo>"
                           "<Other><ReceiverName>X</ReceiverName></Other>"
                           "<SHORTCUTINFO><receivername>cplaybackpage</receivername><KEY>CTRL+F5</KEY></SHORTCUTINFO>"
                           "<ShortcutInfo><ReceiverName>CSearchResultPage</ReceiverName></ShortcutInfo>"
                           "</shortcutlist>";
    CShortcutListNode list;
    ASSERT_TRUE(list.ReadFile(path));
    const auto items = list.GetItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].GetReceiverName(), "CPlaybackPage");
    EXPECT_EQ(items[0].GetKey(), 116);
    EXPECT_EQ(items[0].GetCtrl(), 1);
    EXPECT_EQ(items[1].GetReceiverName(), "") << "not a shortcut element";
    EXPECT_EQ(items[3].GetKey(), 0) << "no key";

    const std::string xml = CXmlSerializer::ToXml(list);
    EXPECT_NE(xml.find("<Key>CTRL+F5</Key>"), std::string::npos) << xml;

    CShortcutListNode other;
    CSerializationInfo root("Settings");
    root.GetChild()->SetName("ShortcutInfo");
    other.Deserialize(root);
    EXPECT_TRUE(other.GetItems().empty()) << "another root reads nothing";
    EXPECT_FALSE(other.ReadFile(dir.path().toStdString() + "/missing.xml"));
}

// A window that records the shortcut messages it gets.
class ShortcutWindow : public QObject {
public:
    std::vector<uint32_t> params;

protected:
    bool event(QEvent* event) override
    {
        if (CHubEvent* hub = CHubEvent::From(event); hub != nullptr && hub->Message() == UM_SHORTCUT_KEY) {
            EXPECT_EQ(hub->LParam(), 0);
            params.push_back(static_cast<uint32_t>(hub->WParam()));
            return true;
        }
        return QObject::event(event);
    }
};

TEST(ShortcutManagerTest, RegisteredWindowsGetTheirCombinationsAndDestroyedOnesNothing)
{
    CShortcutListNode list;
    CShortcutInfoNode playback;
    playback.Set("CPlaybackPage", 1, 0, 1, 116);
    CShortcutInfoNode search;
    search.Set("CSearchResultPage", 0, 1, 0, 65);
    list.Add(playback);
    list.Add(playback);  // a duplicate delivers twice
    list.Add(search);
    CShortcutManager& manager = CShortcutManager::GetInstance();
    ShortcutWindow page;
    auto gone = std::make_unique<ShortcutWindow>();
    manager.RegisterReceiver(list, &page, "cplaybackpage");
    manager.RegisterReceiver(list, gone.get(), "CPlaybackPage");
    manager.RegisterReceiver(list, &page, "NoSuchReceiver");
    gone.reset();

    HookKeyboardRecord key;
    key.vkCode = 116;
    key.ctrl = true;
    key.shift = true;
    manager.ProcessKey(kHookKeyDown, key);
    manager.ProcessKey(kHookKeyUp, key);
    uitest::Flush();
    EXPECT_EQ(page.params, (std::vector<uint32_t>{0x01000174u, 0x01000174u}));
    EXPECT_EQ(manager.GetReceivers("CTRL+SHIFT+F5").size(), 2u);
    EXPECT_TRUE(manager.FindShortcuts(0, 1, 0, 65).empty());
}

// A key pressed with Alt held arrives as a system key-down: it is a press like any other, and no release of
// either kind posts anything.
TEST(ShortcutManagerTest, AltShortcutsFireOnSystemKeyDownAndNoReleasePosts)
{
    CShortcutManager& manager = CShortcutManager::GetInstance();
    ShortcutWindow window;
    manager.AddReceiver(&window, 0, 1, 0, 65);
    HookKeyboardRecord key;
    key.vkCode = 65;
    key.alt = true;
    const struct {
        int32_t message;
        const char* name;
        size_t posted;
    } cases[] = {
        {kHookKeyDown, "key-down", 1},
        {kHookSysKeyDown, "system key-down", 1},
        {kHookKeyUp, "key-up", 0},
        {kHookSysKeyUp, "system key-up", 0},
    };
    for (const auto& c : cases) {
        window.params.clear();
        manager.ProcessKey(c.message, key);
        uitest::Flush();
        EXPECT_EQ(window.params, std::vector<uint32_t>(c.posted, 0x00010041u)) << c.name;
    }
}

}  // namespace
