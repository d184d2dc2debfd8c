#include "management/ClientAddressInfo.h"

#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/ColumnValue.h"

namespace {

std::string ClientAddressPath(const char* name)
{
    return FormatText("$%s$", CClientAddressInfo::kGroup) + FormatText("$%s$", name);
}

}  // namespace

void CClientAddressInfo::Read(CXmlCfg& document)
{
    Address = document.GetValue(ClientAddressPath("Address"));
    External = CColumnValue::ParseInt(document.GetValue(ClientAddressPath("External")));
}

void CClientAddressInfo::Write(CXmlCfg& document) const
{
    document.SetValue(ClientAddressPath("Address"), Address);
    document.SetValue(ClientAddressPath("External"), FormatText("%d", External));
}
