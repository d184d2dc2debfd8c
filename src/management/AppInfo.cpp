#include "management/AppInfo.h"

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"

void CAppInfoBase::Serialize(CSerializationInfo& node) const
{
    node.SetName(kNodeName);
    node.AddUIntValue("ProcessId", m_processId);
    node.AddUIntValue("MainThreadId", m_mainThreadId);
    node.AddInt64Value("MainWindowHandle", m_mainWindowHandle);
    node.AddUIntValue("OwnerProcessId", m_ownerProcessId);
}

void CAppInfoBase::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), kNodeName)) {
        return;
    }
    auto unsignedValue = [&node](const char* key) {
        return static_cast<uint32_t>(CColumnValue::ParseInt64(node.GetTextValue(key)));
    };
    m_processId = unsignedValue("processid");
    m_mainThreadId = unsignedValue("mainthreadid");
    m_mainWindowHandle = CColumnValue::ParseInt64(node.GetTextValue("mainwindowhandle"));
    m_ownerProcessId = unsignedValue("ownerprocessid");
}

bool CAppInfo::Load(const std::string& path)
{
    *this = CAppInfo();
    CAppInfo read;
    if (!CXmlSerializer::FromXmlFile(path, read) || read.GetProcessId() == 0) {
        return false;
    }
    *this = read;
    return true;
}
