#include "app/StartupUi.h"

#include "app/DlgBaseForZem.h"
#include "app/DlgLogin.h"
#include "app/DlgLoginWaiting.h"
#include "app/DlgUserMacRegRequest.h"
#include "app/LoadResourceWnd.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/Skin.h"

#include <QTimer>

namespace {

class CStartupUi : public IStartupUi {
public:
    CStartupUi()
    {
        m_serverWait.setSingleShot(true);
        QObject::connect(&m_serverWait, &QTimer::timeout, [this] {
            // The loading window in its one-step form, unless the load shows its steps already.
            if (m_loadView.Window() == nullptr) {
                m_loadView.ShowProgress({LangText(CDlgLoginWaiting::kTryingText)});
                m_serverWaitShown = true;
            }
        });
    }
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
    void ShowServerWait(bool waiting) override
    {
        if (waiting) {
            m_serverWait.start(kServerWaitShownAfterMs);
            return;
        }
        m_serverWait.stop();
        if (m_serverWaitShown) {
            m_serverWaitShown = false;
            m_loadView.CloseProgress();
        }
    }
    LoginWaitEnd WaitForManagementServer(const std::function<bool()>& tryAgain, const LoginRetryPlan& plan) override
    {
        CDlgLoginWaiting dialog(tryAgain, plan);
        return dialog.Run();
    }

private:
    CLoadResourceView m_loadView{nullptr};
    QTimer m_serverWait;
    bool m_serverWaitShown = false;
};

}  // namespace

std::unique_ptr<IStartupUi> MakeStartupUi()
{
    return std::make_unique<CStartupUi>();
}
