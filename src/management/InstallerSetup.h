#pragma once
// The settings the client hands to the installer program (file "Installer.conf", root "Installer"): what to
// install and where, the texts the installer shows, the window it belongs to and the login it uses afterwards.

#include "entity/ClientDataBase.h"

#include <cstdint>
#include <string>

class CInstallerSetup : public CClientDataBase {
public:
    static constexpr const char* kRoot = "Installer";
    static constexpr const char* kFileName = "Installer.conf";

    ~CInstallerSetup() override = default;
    // Each text ("" when absent), the numbers as decimal numbers (0 when absent or empty).
    void Read(CXmlCfg& document) override;
    // The root, then InstallMessage, InstallFilePath, TargetPath, MainFilePath, SuccessMessage, FailMessage,
    // Title, InstallVersion, LoginID, Password, WaitSeconds, AllowUserCancellation, Owner and Reboot.
    void Write(CXmlCfg& document) const override;

    uint64_t Owner = 0;
    std::string InstallMessage;
    std::string InstallFilePath;
    std::string TargetPath;
    std::string MainFilePath;
    std::string SuccessMessage;
    std::string FailMessage;
    std::string Title;
    int32_t AllowUserCancellation = 1;
    std::string InstallVersion;
    std::string LoginID;
    std::string Password;
    int32_t WaitSeconds = 0;
    int32_t Reboot = 0;
};
