#include "entity/ExportCameraData.h"

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"

void CExportCameraData::Serialize(CSerializationInfo& node) const
{
    node.SetName(kNodeName);
    node.AddIntValue("id", m_id);
    node.AddValue("name", m_name);
    node.AddIntValue("xunid", m_xunId);
    node.AddIntValue("xunchannel", m_xunChannel);
    node.AddIntValue("datastoreid", m_dataStoreId);
}

void CExportCameraData::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), kNodeName)) {
        return;
    }
    m_id = CColumnValue::ParseInt(node.GetTextValue("id"));
    m_name = node.GetTextValue("name");
    m_xunId = CColumnValue::ParseInt(node.GetTextValue("xunid"));
    m_xunChannel = CColumnValue::ParseInt(node.GetTextValue("xunchannel"));
    m_dataStoreId = CColumnValue::ParseInt(node.GetTextValue("datastoreid"));
}
