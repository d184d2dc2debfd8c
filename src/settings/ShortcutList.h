#pragma once
// The shortcut list: the per-computer file Setting/ShortcutList.xml that binds key combinations to named
// receivers, kinds of window that want keys whatever has the focus ("CSearchResultPage", "CPlaybackPage").
// Read once at start-up; a window registers its receiver name with the shortcut manager
// (CShortcutManager::RegisterReceiver), which then posts UM_SHORTCUT_KEY to it for each of its combinations.
//
//   <ShortcutList><ShortcutInfo><ReceiverName>CPlaybackPage</ReceiverName><Key>CTRL+SHIFT+F5</Key>
//   </ShortcutInfo></ShortcutList>

#include "entity/Serializable.h"

#include <cstdint>
#include <string>
#include <vector>

class CShortcutInfoNode : public CSerializable {
public:
    CShortcutInfoNode() = default;

    const std::string& GetReceiverName() const { return m_receiverName; }
    uint8_t GetCtrl() const { return m_ctrl; }
    uint8_t GetAlt() const { return m_alt; }
    uint8_t GetShift() const { return m_shift; }
    uint8_t GetKey() const { return m_key; }
    void Set(const std::string& receiverName, uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t key);

    std::string GetName() const override { return "ShortcutInfo"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override { SetObjectData(node); }
    // Reads one "ShortcutInfo" node; another node leaves the entry empty.
    void SetObjectData(const CSerializationInfo& node);

private:
    std::string m_receiverName;
    uint8_t m_ctrl = 0;
    uint8_t m_alt = 0;
    uint8_t m_shift = 0;
    uint8_t m_key = 0;
};

class CShortcutListNode : public CSerializable {
public:
    // The process-wide list, filled at start-up and read on the user-interface thread only.
    static CShortcutListNode& GetInstance();

    std::vector<CShortcutInfoNode> GetItems() const { return m_items; }
    void Add(const CShortcutInfoNode& item) { m_items.push_back(item); }
    void Clear() { m_items.clear(); }

    std::string GetName() const override { return "ShortcutList"; }
    void Serialize(CSerializationInfo& node) const override;
    // Appends an entry for every child of a "ShortcutList" root (case ignored); another root reads nothing.
    void Deserialize(const CSerializationInfo& node) override;

    // Setting/ShortcutList.xml of the program.
    static std::string DefaultPath();
    // Appends the file's entries; false when it is missing or does not parse (logged by the reader).
    bool ReadFile(const std::string& path);

private:
    std::vector<CShortcutInfoNode> m_items;
};
