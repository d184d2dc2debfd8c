#pragma once
// One key combination of the key maps (category, Ctrl, Alt and a Windows virtual-key code) and its key text
// as the shortcut file stores it ("Ctrl+Num 1", "Space", "F1"). Shift is never part of a combination.

#include <cstdint>
#include <string>

class CShortcutInfo {
public:
    CShortcutInfo() = default;
    // Category set, flags and key from the key text.
    CShortcutInfo(int32_t category, const std::string& keyText);
    CShortcutInfo(const CShortcutInfo&) = default;
    CShortcutInfo& operator=(const CShortcutInfo&) = default;
    virtual ~CShortcutInfo() = default;

    int32_t GetCategory() const { return m_category; }
    void SetCategory(int32_t category) { m_category = category; }
    int32_t GetCtrl() const { return m_ctrl; }
    int32_t GetAlt() const { return m_alt; }
    int32_t GetKey() const { return m_key; }
    void SetCtrl(int32_t ctrl) { m_ctrl = ctrl; }
    void SetAlt(int32_t alt) { m_alt = alt; }
    void SetKey(int32_t key) { m_key = key; }

    bool operator==(const CShortcutInfo& other) const;
    // Key code, then category, then Ctrl, then Alt.
    bool Less(const CShortcutInfo& other) const;
    bool operator<(const CShortcutInfo& other) const { return Less(other); }

    // "Ctrl+Alt+F1"; Ctrl with key code 0 gives "Ctrl+".
    std::string ToText() const;
    // Tokens split at "+" (a "+" in the last position is a character of the last token), trimmed, compared
    // without case: "Ctrl" and "Alt" set their flag, anything else names the key. Flags are only ever set;
    // the category is left alone.
    void FromText(const std::string& text);

    // The fixed name table of the key texts; an unlisted code is named by the character of its value.
    static std::string KeyCodeToName(int32_t code);
    // Its inverse, without regard to case; an unknown name gives the upper-cased first byte, "" gives 0.
    static int32_t KeyNameToCode(const std::string& name);

private:
    int32_t m_category = 0;
    int32_t m_ctrl = 0;
    int32_t m_alt = 0;
    int32_t m_key = 0;
};
