#pragma once
// Key maps: the key presses that reach one window become numbered commands of one category, handed to a
// handler the window installed. CGuiKeyMap answers user-interface commands (category 2), CPTZKeyMap turns
// pan-tilt-zoom commands (category 1) into camera query texts. Which key runs which command comes from two
// process-wide tables that CKeyMap::Load builds from the built-in bindings and the file Shortcuts.xml.
//
// Every command a press started is ended before another one starts and when the window loses the focus (its
// owner then sends a key-up), so a camera never keeps moving because a key release went elsewhere.
// Auto-repeated key releases of X11 are not releases.
//
// User-interface thread only.

#include "ui/windows/ShortcutInfo.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QKeyEvent;

constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;

enum ShortcutCategory : int32_t { kShortcutCategoryPtz = 1, kShortcutCategoryGui = 2 };

enum GuiShortcutCommand : uint32_t {
    GUI_APP_FULL_SCREEN = 1,
    GUI_LIVE_TAB_SWITCH,
    GUI_LAYOUT_TOGGLE,
    GUI_LAYOUT_NEXT,
    GUI_LAYOUT_PREV,
    GUI_LAYOUT_SEL_NEXT,
    GUI_LAYOUT_SEL_PREV,
    GUI_GROUP_NEXT,
    GUI_GROUP_PREV,
    GUI_EMERGENCY_ANNOUNCE,
    GUI_SEARCH_FORWARD_PLAY,
    GUI_SEARCH_FORWARD_STEP,
    GUI_SEARCH_BACKWARD_STEP,
    GUI_SEARCH_SPEED_UP,
    GUI_SEARCH_SPEED_DOWN,
    GUI_SEARCH_STEP_UP,
    GUI_SEARCH_STEP_DOWN,
    GUI_SEARCH_BACKWARD_PLAY,
    GUI_CHECK_PING,
};

// 1-3 are the stop codes of releases; 4-41 the named commands, "MoveLeft" to "Aux2Off".
enum PtzShortcutCommand : uint32_t {
    PTZ_MOVE_STOP = 1,
    PTZ_ZOOM_STOP = 2,
    PTZ_FOCUS_STOP = 3,
    PTZ_MOVE_LEFT = 4,
    PTZ_ZOOM_IN = 12,
    PTZ_IRIS_OPEN = 16,
    PTZ_SET_PRESET1 = 18,
    PTZ_MOVE_PRESET1 = 27,
    PTZ_START_TOUR = 36,
    PTZ_AUX2_OFF = 41,
};

using GuiKeyHandler = void (*)(uint32_t command, const char* text, int value, void* context);
// The query text lives only for the duration of the call.
using PtzKeyHandler = void (*)(uint32_t code, const char* query, int32_t value, void* reserved, void* context);

class CKeyMap {
public:
    CKeyMap();
    virtual ~CKeyMap() = default;
    CKeyMap(const CKeyMap&) = delete;
    CKeyMap& operator=(const CKeyMap&) = delete;

    // A key-down (0x0100) or key-up (0x0101) of virtual key `key`; 1 when consumed. The window is not used.
    uint32_t HandleKey(void* window, uint32_t message, int32_t key, bool ctrl, bool alt);
    // The same for a Qt key press or release; an auto-repeated release is consumed without ending anything.
    uint32_t HandleKeyEvent(const QKeyEvent& event);
    // Ends the current command as a key-up would (the window lost the focus); true when one was current.
    bool ReleaseCurrent();
    uint32_t GetCurrentCommand() const { return m_current; }

    virtual int32_t GetCategory() const { return 0; }
    virtual bool HasHandler() const = 0;
    virtual void Execute(bool press, uint32_t command) = 0;
    // The number of a command name of this map (case ignored), 0 when unknown.
    virtual uint32_t CommandFromName(const std::string& name) const = 0;
    virtual bool CanRepeat() { return false; }

    // Fills the shared tables from the built-in bindings and the shortcut file beside the program
    // ("Xml/Shortcuts.xml"); LoadFrom does it with another file (an empty path: built-ins only).
    static void Load();
    static void LoadFrom(const std::string& path);
    // Adds every "Shortcut" element of the parsed document to the tables given (each is cleared first).
    static void ReadShortcuts(const class CXmlCfg& document, std::map<CShortcutInfo, std::string>* keyTable,
                              std::map<std::string, CShortcutInfo>* commandTable);
    // Writes the command table to the path, or to ShortcutFilePath when empty; false when not written.
    static bool WriteShortcuts(const std::string& path = "");
    // The built-in bindings as a shortcut document.
    static std::string BuiltInShortcutsXml();

    static std::map<CShortcutInfo, std::string> KeyCommandMap;
    static std::map<std::string, CShortcutInfo> CommandShortcutMap;
    static std::string ShortcutFilePath;

private:
    uint32_t m_current = 0;
};

class CGuiKeyMap : public CKeyMap {
public:
    CGuiKeyMap() = default;
    void SetHandler(GuiKeyHandler handler, void* context);

    int32_t GetCategory() const override { return kShortcutCategoryGui; }
    bool HasHandler() const override { return m_handler != nullptr; }
    void Execute(bool press, uint32_t command) override;
    uint32_t CommandFromName(const std::string& name) const override;
    // A held key runs its command again at most once per 200 ms.
    bool CanRepeat() override;

    static const std::vector<std::string>& CommandNames();

private:
    GuiKeyHandler m_handler = nullptr;
    void* m_context = nullptr;
    uint32_t m_lastRepeatTick = 0;
};

class CPTZKeyMap : public CKeyMap {
public:
    CPTZKeyMap() = default;
    void SetHandler(PtzKeyHandler handler, void* context);

    int32_t GetCategory() const override { return kShortcutCategoryPtz; }
    bool HasHandler() const override { return m_handler != nullptr; }
    void Execute(bool press, uint32_t command) override;
    uint32_t CommandFromName(const std::string& name) const override;

    // Names of commands 4-41 in number order.
    static const std::vector<std::string>& CommandNames();

private:
    int32_t m_speed = 5;
    PtzKeyHandler m_handler = nullptr;
    void* m_context = nullptr;
};
