#include "app/StartupUi.h"

#include "app/DlgBaseForZem.h"
#include "app/DlgLogin.h"
#include "app/LoadResourceWnd.h"
#include "core/Log.h"
#include "local/GlobalLocalInfo.h"

namespace {

class CStartupUi : public IStartupUi {
public:
    int ShowMessage(const std::string& text, int style) override
    {
        return ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, text, style, nullptr);
    }
    bool RunLoginDialog(LoginDialogValues& values) override
    {
        CDlgLogin dialog;
        dialog.SetLoginId(values.loginID);
        dialog.SetPassword(std::string());
        dialog.SetServerAddress(values.serverAddress);
        dialog.SetServerPort(values.serverPort);
        dialog.SetLoginIdLocked(values.lockLoginID);
        dialog.SetAddressShown(values.showAddress);
        dialog.SetPortShown(values.showPort);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        values.loginID = dialog.GetLoginId();
        values.password = dialog.GetPassword();
        values.serverAddress = dialog.GetServerAddress();
        values.serverPort = static_cast<uint16_t>(dialog.GetServerPort());
        return true;
    }
    void RunMacRegistration(const std::string&, uint16_t, const std::string& loginID, const std::string&) override
    {
        WriteLogLevel(ZEM_LOG_SITE("CStartupUi::RunMacRegistration"), 1,
                      "ERROR - This build has no registration request dialog; '%s' is not registered here.\r\n",
                      loginID.c_str());
    }
    IGlobalLoadView* GetLoadView() override { return &m_loadView; }

private:
    CLoadResourceView m_loadView{nullptr};
};

}  // namespace

std::unique_ptr<IStartupUi> MakeStartupUi()
{
    return std::make_unique<CStartupUi>();
}
