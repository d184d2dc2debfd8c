#include "app/StartupUi.h"

#include "app/DlgBaseForZem.h"
#include "app/DlgLogin.h"
#include "app/DlgLoginWaiting.h"
#include "app/DlgUserMacRegRequest.h"
#include "app/LoadResourceWnd.h"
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
    void RunMacRegistration(const std::string& address, uint16_t port, const std::string& loginID,
                            const std::string& password) override
    {
        CDlgUserMacRegRequest dialog;
        dialog.SetTarget(address, port, loginID, password);
        dialog.exec();
    }
    IGlobalLoadView* GetLoadView() override { return &m_loadView; }
    LoginWaitEnd WaitForManagementServer(const std::function<bool()>& tryAgain, const LoginRetryPlan& plan) override
    {
        CDlgLoginWaiting dialog(tryAgain, plan);
        return dialog.Run();
    }

private:
    CLoadResourceView m_loadView{nullptr};
};

}  // namespace

std::unique_ptr<IStartupUi> MakeStartupUi()
{
    return std::make_unique<CStartupUi>();
}
