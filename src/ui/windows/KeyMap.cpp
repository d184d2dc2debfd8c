#include "ui/windows/KeyMap.h"

#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/Tick.h"
#include "core/XmlCfg.h"
#include "ui/windows/VirtualKey.h"

#include <QEvent>
#include <QKeyEvent>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <system_error>

std::map<CShortcutInfo, std::string> CKeyMap::KeyCommandMap;
std::map<std::string, CShortcutInfo> CKeyMap::CommandShortcutMap;
std::string CKeyMap::ShortcutFilePath;

namespace key_map_detail {

const char* const kShortcutsKey = "$Shortcuts$";
const char* const kShortcutCountKey = "$Shortcuts$$Shortcut$";

struct Binding {
    int category;
    std::string command;
    std::string key;
};

std::vector<Binding> BuiltInBindings()
{
    std::vector<Binding> bindings = {
        {1, "MoveLeft", "Left"}, {1, "MoveUp", "Up"}, {1, "MoveRight", "Right"}, {1, "MoveDown", "Down"}};
    for (int n = 1; n <= 9; ++n) {
        bindings.push_back({1, "SetPreset" + std::to_string(n), "Ctrl+Num " + std::to_string(n)});
    }
    for (int n = 1; n <= 9; ++n) {
        bindings.push_back({1, "MovePreset" + std::to_string(n), "Num " + std::to_string(n)});
    }
    const std::vector<Binding> rest = {
        {1, "ZoomIn", "Num +"},
        {1, "ZoomOut", "Num -"},
        {1, "FocusIn", "PgUp"},
        {1, "FocusOut", "PgDn"},
        {1, "StartTour", "Num /"},
        {1, "StopTour", "Num *"},
        {1, "Aux1On", "Ins"},
        {1, "Aux1Off", "Del"},
        {1, "Aux2On", "Home"},
        {1, "Aux2Off", "End"},
        {2, "AppFullScreen", "Ctrl+Return"},
        {2, "LiveTabSwitch", "Ctrl+Tab"},
        {2, "LayoutToggle", "Return"},
        {2, "LayoutNext", "D"},
        {2, "LayoutPrev", "A"},
        {2, "LayoutSelNext", "G"},
        {2, "LayoutSelPrev", "F"},
        {2, "GroupNext", "S"},
        {2, "GroupPrev", "W"},
        {2, "EmergencyAnnounce", "Ctrl+R"},
        {2, "SearchForwardPlay", "Space"},
        {2, "SearchBackwardPlay", "Ctrl+Space"},
        {2, "SearchForwardStep", "Right"},
        {2, "SearchBackwardStep", "Left"},
        {2, "SearchSpeedUp", "Home"},
        {2, "SearchSpeedDown", "End"},
        {2, "SearchStepUp", "PgUp"},
        {2, "SearchStepDown", "PgDn"},
        {2, "CheckPing", "F1"},
    };
    bindings.insert(bindings.end(), rest.begin(), rest.end());
    return bindings;
}

uint32_t FindName(const std::vector<std::string>& names, const std::string& name, uint32_t first)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (strcasecmp(names[i].c_str(), name.c_str()) == 0) {
            return first + static_cast<uint32_t>(i);
        }
    }
    return 0;
}

// Whether a key map of the category knows the command; a file that binds a command under another category
// silently disables it, so the loader warns.
bool KnownCommand(int32_t category, const std::string& name)
{
    if (category == kShortcutCategoryPtz) {
        return FindName(CPTZKeyMap::CommandNames(), name, PTZ_MOVE_LEFT) != 0;
    }
    if (category == kShortcutCategoryGui) {
        return FindName(CGuiKeyMap::CommandNames(), name, GUI_APP_FULL_SCREEN) != 0;
    }
    return false;
}

}  // namespace key_map_detail

// ---- CKeyMap

CKeyMap::CKeyMap()
{
    if (KeyCommandMap.empty()) {
        Load();
    }
}

uint32_t CKeyMap::HandleKey(void* /*window*/, uint32_t message, int32_t key, bool ctrl, bool alt)
{
    if (!HasHandler()) {
        return 0;
    }
    if (message == kWmKeyDown) {
        CShortcutInfo info;
        info.SetCategory(GetCategory());
        info.SetCtrl(ctrl ? 1 : 0);
        info.SetAlt(alt ? 1 : 0);
        info.SetKey(key);
        const auto found = KeyCommandMap.find(info);
        if (found == KeyCommandMap.end()) {
            return 0;
        }
        const uint32_t command = CommandFromName(found->second);
        if (command == 0) {
            return 0;
        }
        if (command != m_current) {
            // A second key while the first is held: the first command ends before the new one starts.
            if (m_current != 0) {
                Execute(false, m_current);
            }
            Execute(true, command);
            m_current = command;
        } else if (CanRepeat()) {
            Execute(true, command);
        }
        return 1;
    }
    if (message == kWmKeyUp) {
        return ReleaseCurrent() ? 1 : 0;
    }
    return 0;
}

uint32_t CKeyMap::HandleKeyEvent(const QKeyEvent& event)
{
    const bool ctrl = (event.modifiers() & Qt::ControlModifier) != 0;
    const bool alt = (event.modifiers() & Qt::AltModifier) != 0;
    const int32_t key = VirtualKeyFromEvent(event);
    if (event.type() == QEvent::KeyRelease) {
        if (event.isAutoRepeat()) {
            // X11 sends a release before every repeated press of a held key: not a real key-up.
            return HasHandler() && m_current != 0 ? 1 : 0;
        }
        return HandleKey(nullptr, kWmKeyUp, key, ctrl, alt);
    }
    if (event.type() == QEvent::KeyPress) {
        return HandleKey(nullptr, kWmKeyDown, key, ctrl, alt);
    }
    return 0;
}

bool CKeyMap::ReleaseCurrent()
{
    if (m_current == 0) {
        return false;
    }
    const uint32_t command = m_current;
    m_current = 0;
    Execute(false, command);
    return true;
}

std::string CKeyMap::BuiltInShortcutsXml()
{
    std::string xml = "<Shortcuts>\r\n";
    for (const auto& binding : key_map_detail::BuiltInBindings()) {
        xml += "   <Shortcut>\r\n";
        xml += "      <Category>" + std::to_string(binding.category) + "</Category>\r\n";
        xml += "      <Command>" + binding.command + "</Command>\r\n";
        xml += "      <Key>" + binding.key + "</Key>\r\n";
        xml += "   </Shortcut>\r\n";
    }
    xml += "</Shortcuts>\r\n";
    return xml;
}

void CKeyMap::Load()
{
    const std::string folder = CPathEnvironments::GetInstance().GetBaseFolder();
    if (folder.empty()) {
        WriteLog(ZEM_LOG_SITE("CKeyMap::Load"), "ERROR - Can't get module file name. the error is %u\r\n", 0u);
        LoadFrom("");
        return;
    }
    LoadFrom((std::filesystem::path(folder) / "Xml" / "Shortcuts.xml").string());
}

void CKeyMap::LoadFrom(const std::string& path)
{
    ShortcutFilePath = path;
    CXmlCfg builtIn;
    builtIn.ToCfg(BuiltInShortcutsXml(), {"Shortcut"});
    ReadShortcuts(builtIn, &KeyCommandMap, &CommandShortcutMap);

    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) {
        return;
    }
    CXmlCfg file;
    SmallFileRead read = SmallFileRead::Failed;
    if (!file.ToCfgCore(path, {"Shortcut"}, &read)) {
        if (read == SmallFileRead::Read) {
            // Read but not parsed: moved aside, so that the operator's edit is kept for repair and the next
            // start does not trip over it again; the built-in bindings hold meanwhile.
            const std::string aside = path + ".bad";
            std::filesystem::rename(path, aside, error);
            WriteLog(ZEM_LOG_SITE("CKeyMap::Load"),
                     "ERROR - Shortcut file '%s' is malformed; moved to '%s'%s. Built-in shortcuts are used.\r\n",
                     path.c_str(), aside.c_str(), error ? " (failed)" : "");
        }
        return;
    }
    std::map<std::string, CShortcutInfo> fromFile;
    ReadShortcuts(file, nullptr, &fromFile);
    for (const auto& [name, info] : fromFile) {
        if (!key_map_detail::KnownCommand(info.GetCategory(), name)) {
            WriteLog(ZEM_LOG_SITE("CKeyMap::Load"),
                     "WARNING - Shortcut '%s' of category %d is no command of that category; it never runs.\r\n",
                     name.c_str(), info.GetCategory());
        }
        CommandShortcutMap[name] = info;
    }
    KeyCommandMap.clear();
    for (const auto& [name, info] : CommandShortcutMap) {
        const auto existing = KeyCommandMap.find(info);
        if (existing != KeyCommandMap.end() && info.GetKey() != 0) {
            WriteLog(ZEM_LOG_SITE("CKeyMap::Load"), "WARNING - Key '%s' is bound to '%s' and '%s'; '%s' gets it.\r\n",
                     info.ToText().c_str(), existing->second.c_str(), name.c_str(), name.c_str());
        }
        KeyCommandMap[info] = name;
    }
    WriteShortcuts();
}

void CKeyMap::ReadShortcuts(const CXmlCfg& document, std::map<CShortcutInfo, std::string>* keyTable,
                            std::map<std::string, CShortcutInfo>* commandTable)
{
    if (keyTable != nullptr) {
        keyTable->clear();
    }
    if (commandTable != nullptr) {
        commandTable->clear();
    }
    const int count = document.GetItemCount(key_map_detail::kShortcutCountKey);
    for (int n = 1; n <= count; ++n) {
        const std::string base = std::string(key_map_detail::kShortcutsKey) + "$Shortcut%" + std::to_string(n) + "$";
        const int32_t category =
            static_cast<int32_t>(std::strtol(document.GetValue(base + "$Category$").c_str(), nullptr, 10));
        const std::string name = document.GetValue(base + "$Command$");
        const CShortcutInfo info(category, document.GetValue(base + "$Key$"));
        if (keyTable != nullptr) {
            (*keyTable)[info] = name;
        }
        if (commandTable != nullptr) {
            (*commandTable)[name] = info;
        }
    }
}

bool CKeyMap::WriteShortcuts(const std::string& path)
{
    const std::string target = path.empty() ? ShortcutFilePath : path;
    if (target.empty()) {
        return false;
    }
    CXmlCfg document;
    document.SetValue(key_map_detail::kShortcutsKey, "");
    int n = 0;
    for (const auto& [name, info] : CommandShortcutMap) {
        ++n;
        const std::string base = std::string(key_map_detail::kShortcutsKey) + "$Shortcut%" + std::to_string(n) + "$";
        document.SetValue(base, "");
        document.SetValue(base + "$Category$", std::to_string(info.GetCategory()));
        document.SetValue(base + "$Command$", name);
        document.SetValue(base + "$Key$", info.ToText());
    }
    document.SetItemCount(key_map_detail::kShortcutCountKey, n);
    return document.ToXml2(target);
}

// ---- CGuiKeyMap

const std::vector<std::string>& CGuiKeyMap::CommandNames()
{
    static const std::vector<std::string> names = {
        "AppFullScreen",     "LiveTabSwitch",     "LayoutToggle",       "LayoutNext",    "LayoutPrev",
        "LayoutSelNext",     "LayoutSelPrev",     "GroupNext",          "GroupPrev",     "EmergencyAnnounce",
        "SearchForwardPlay", "SearchForwardStep", "SearchBackwardStep", "SearchSpeedUp", "SearchSpeedDown",
        "SearchStepUp",      "SearchStepDown",    "SearchBackwardPlay", "CheckPing"};
    return names;
}

void CGuiKeyMap::SetHandler(GuiKeyHandler handler, void* context)
{
    m_handler = handler;
    m_context = context;
}

void CGuiKeyMap::Execute(bool press, uint32_t command)
{
    if (press && m_handler != nullptr) {
        m_handler(command, nullptr, 0, m_context);
    }
}

uint32_t CGuiKeyMap::CommandFromName(const std::string& name) const
{
    return key_map_detail::FindName(CommandNames(), name, GUI_APP_FULL_SCREEN);
}

bool CGuiKeyMap::CanRepeat()
{
    // The elapsed time in unsigned arithmetic, right across the tick count's wrap: a repeat in the same
    // millisecond as the last one is refused too.
    const uint32_t now = GetTickCount32();
    if (now - m_lastRepeatTick < 200) {
        return false;
    }
    m_lastRepeatTick = now;
    return true;
}

// ---- CPTZKeyMap

const std::vector<std::string>& CPTZKeyMap::CommandNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {"MoveLeft",  "MoveLeftUp", "MoveUp",   "MoveRightUp", "MoveRight",
                                         "MoveRightDown", "MoveDown", "MoveLeftDown", "ZoomIn", "ZoomOut",
                                         "FocusIn",   "FocusOut",   "IrisOpen", "IrisClose"};
        for (int n = 1; n <= 9; ++n) {
            list.push_back("SetPreset" + std::to_string(n));
        }
        for (int n = 1; n <= 9; ++n) {
            list.push_back("MovePreset" + std::to_string(n));
        }
        list.insert(list.end(), {"StartTour", "StopTour", "Aux1On", "Aux2On", "Aux1Off", "Aux2Off"});
        return list;
    }();
    return names;
}

void CPTZKeyMap::SetHandler(PtzKeyHandler handler, void* context)
{
    m_handler = handler;
    m_context = context;
}

uint32_t CPTZKeyMap::CommandFromName(const std::string& name) const
{
    return key_map_detail::FindName(CommandNames(), name, PTZ_MOVE_LEFT);
}

void CPTZKeyMap::Execute(bool press, uint32_t command)
{
    if (m_handler == nullptr) {
        return;
    }
    char query[64] = {};
    if (!press) {
        if (command >= 4 && command <= 11) {
            m_handler(PTZ_MOVE_STOP, "move=stop", 0, nullptr, m_context);
        } else if (command == 12 || command == 13) {
            m_handler(PTZ_ZOOM_STOP, "zoom=stop", 0, nullptr, m_context);
        } else if (command == 14 || command == 15) {
            m_handler(PTZ_FOCUS_STOP, "focus=stop", 0, nullptr, m_context);
        }
        return;
    }
    static const char* const kMoves[] = {"left", "leftup", "up", "rightup", "right", "rightdown", "down", "leftdown"};
    static const char* const kLenses[] = {"zoom=tele", "zoom=wide", "focus=near", "focus=far"};
    int32_t value = 0;
    if (command >= 4 && command <= 11) {
        std::snprintf(query, sizeof(query), "move=%s&speed=%d", kMoves[command - 4], m_speed);
        value = m_speed;
    } else if (command >= 12 && command <= 15) {
        std::snprintf(query, sizeof(query), "%s&speed=%d", kLenses[command - 12], m_speed);
        value = m_speed;
    } else if (command >= 18 && command <= 26) {
        value = static_cast<int32_t>(command) - 17;
        std::snprintf(query, sizeof(query), "presetsave=%d", value);
    } else if (command >= 27 && command <= 35) {
        value = static_cast<int32_t>(command) - 26;
        std::snprintf(query, sizeof(query), "preset=%d", value);
    } else if (command == 36 || command == 37) {
        std::snprintf(query, sizeof(query), "%s", command == 36 ? "tour=start" : "tour=stop");
    } else if (command >= 38 && command <= 41) {
        const bool on = command <= 39;
        value = static_cast<int32_t>(command) - (on ? 37 : 39);
        std::snprintf(query, sizeof(query), "aux=%s&number=%d", on ? "on" : "off", value);
    } else {
        return;  // the iris commands send nothing
    }
    m_handler(command, query, value, nullptr, m_context);
}
