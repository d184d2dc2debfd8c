#include "local/ConnectionInfo.h"

#include "entity/XmlSerializer.h"
#include "local/LocalFile.h"
#include "local/RecordFields.h"

#include <array>

namespace {

const std::array<RecordField<CConnectionInfo>, 7> kConnectionFields = {{
    {"UserLoginID", &CConnectionInfo::UserLoginID},
    {"UserPW", &CConnectionInfo::UserPW},
    {"ManagementServerAddress", &CConnectionInfo::ManagementServerAddress},
    {"ManagementServerPort", &CConnectionInfo::ManagementServerPort},
    {"AuthInfo", &CConnectionInfo::AuthInfo},
    {"UseSecureSession", &CConnectionInfo::UseSecureSession},
    {"ManagementServerConnFailed", &CConnectionInfo::ManagementServerConnFailed},
}};

const CConnectionInfo& AbsentConnectionInfo()
{
    static const CConnectionInfo absent = [] {
        CConnectionInfo values;
        values.AuthInfo.clear();
        values.ManagementServerConnFailed = false;
        return values;
    }();
    return absent;
}

}  // namespace

void CConnectionInfo::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    WriteRecordFields<CConnectionInfo>(*this, kConnectionFields, node);
}

void CConnectionInfo::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), GetName())) {
        return;
    }
    ReadRecordFields<CConnectionInfo>(*this, AbsentConnectionInfo(), kConnectionFields, node);
}

bool CConnectionInfo::LoadFromFile(const std::string& path)
{
    m_filePath = path;
    return ReadSerializableFile(path, *this, "<ConnectionInfo>\r\n</ConnectionInfo>\r\n");
}

bool CConnectionInfo::SaveToFile() const
{
    return WriteSerializableFile(*this, m_filePath, kXmlUtf8, LocalFileAccess::OwnerOnly);
}

bool CConnectionInfo::IsDigestAuth() const
{
    return EqualsNoCase(AuthInfo, "DIGEST");
}
