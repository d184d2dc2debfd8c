#include "settings/ShortcutList.h"

#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"
#include "settings/ShortcutKeys.h"

#include <strings.h>

void CShortcutInfoNode::Set(const std::string& receiverName, uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t key)
{
    m_receiverName = receiverName;
    m_ctrl = ctrl;
    m_alt = alt;
    m_shift = shift;
    m_key = key;
}

void CShortcutInfoNode::Serialize(CSerializationInfo& node) const
{
    node.SetName("ShortcutInfo");
    node.AddValue("ReceiverName", m_receiverName);
    node.AddValue("Key", ShortcutKeyToText(m_ctrl, m_alt, m_shift, m_key));
}

void CShortcutInfoNode::SetObjectData(const CSerializationInfo& node)
{
    if (strcasecmp(node.GetName().c_str(), "ShortcutInfo") != 0) {
        return;
    }
    m_receiverName = node.GetTextValue("receivername");
    const std::string key = node.GetTextValue("key");
    if (!ShortcutTextToKey(key, &m_ctrl, &m_alt, &m_shift, &m_key)) {
        WriteLog(ZEM_LOG_SITE("CShortcutInfoNode::SetObjectData"), "Failed to parse keyboard string!\n");
    }
}

CShortcutListNode& CShortcutListNode::GetInstance()
{
    static CShortcutListNode instance;
    return instance;
}

void CShortcutListNode::Serialize(CSerializationInfo& node) const
{
    node.SetName("ShortcutList");
    CSerializationInfo* item = nullptr;
    for (const auto& entry : m_items) {
        item = item == nullptr ? node.GetChild() : node.GetChild()->AddListItem();
        entry.Serialize(*item);
    }
}

void CShortcutListNode::Deserialize(const CSerializationInfo& node)
{
    if (strcasecmp(node.GetName().c_str(), "ShortcutList") != 0) {
        return;
    }
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        CShortcutInfoNode entry;
        entry.SetObjectData(*child);
        m_items.push_back(entry);
    }
}

std::string CShortcutListNode::DefaultPath()
{
    return CPathEnvironments::GetInstance().GetSettingFolder() + "/ShortcutList.xml";
}

bool CShortcutListNode::ReadFile(const std::string& path)
{
    return CXmlSerializer::FromXmlFile(path, *this);
}
