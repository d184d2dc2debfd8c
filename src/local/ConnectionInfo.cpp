#include "local/ConnectionInfo.h"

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

bool CConnectionInfo::IsDigestAuth() const
{
    return EqualsNoCase(AuthInfo, "DIGEST");
}
