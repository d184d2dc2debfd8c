#include "management/InstallerSetup.h"

#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/ColumnValue.h"

namespace {

std::string InstallerKey(const char* name)
{
    return FormatText("$%s$$%s$", CInstallerSetup::kRoot, name);
}

}  // namespace

void CInstallerSetup::Read(CXmlCfg& document)
{
    auto text = [&document](const char* name) { return document.GetValue(InstallerKey(name)); };
    Owner = static_cast<uint64_t>(CColumnValue::ParseInt64(text("Owner")));
    InstallMessage = text("InstallMessage");
    InstallFilePath = text("InstallFilePath");
    TargetPath = text("TargetPath");
    MainFilePath = text("MainFilePath");
    SuccessMessage = text("SuccessMessage");
    FailMessage = text("FailMessage");
    Title = text("Title");
    AllowUserCancellation = CColumnValue::ParseInt(text("AllowUserCancellation"));
    InstallVersion = text("InstallVersion");
    LoginID = text("LoginID");
    Password = text("Password");
    WaitSeconds = CColumnValue::ParseInt(text("WaitSeconds"));
    Reboot = CColumnValue::ParseInt(text("Reboot"));
}

void CInstallerSetup::Write(CXmlCfg& document) const
{
    document.SetValue(FormatText("$%s$", kRoot), std::string());
    document.SetValue(InstallerKey("InstallMessage"), InstallMessage);
    document.SetValue(InstallerKey("InstallFilePath"), InstallFilePath);
    document.SetValue(InstallerKey("TargetPath"), TargetPath);
    document.SetValue(InstallerKey("MainFilePath"), MainFilePath);
    document.SetValue(InstallerKey("SuccessMessage"), SuccessMessage);
    document.SetValue(InstallerKey("FailMessage"), FailMessage);
    document.SetValue(InstallerKey("Title"), Title);
    document.SetValue(InstallerKey("InstallVersion"), InstallVersion);
    document.SetValue(InstallerKey("LoginID"), LoginID);
    document.SetValue(InstallerKey("Password"), Password);
    document.SetValue(InstallerKey("WaitSeconds"), FormatText("%d", WaitSeconds));
    document.SetValue(InstallerKey("AllowUserCancellation"), FormatText("%d", AllowUserCancellation));
    document.SetValue(InstallerKey("Owner"), FormatText("%llu", static_cast<unsigned long long>(Owner)));
    document.SetValue(InstallerKey("Reboot"), FormatText("%d", Reboot));
}
