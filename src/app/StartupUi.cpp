#include "app/StartupUi.h"

#include "core/Log.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "ui/controls/MessageBox.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Runs a call on the user-interface thread and waits for it; at once when already there.
template <class Call>
void OnUiThread(Call call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}

// The load's reports, called on the loading thread, shown on the user-interface thread.
class CLoadView : public IGlobalLoadView {
public:
    explicit CLoadView(IStartupUi& ui) : m_ui(ui) {}
    void ShowProgress(const std::vector<std::string>&) override {}
    void MarkStepDone(int) override {}
    void CloseProgress() override {}
    void ShowMessage(const std::string&, const std::string& text) override
    {
        OnUiThread([&] { m_ui.ShowMessage(text, IStartupUi::kStyleOk); });
    }
    void ShowNotice(const std::string& text) override
    {
        WriteLog(ZEM_LOG_SITE("CGlobalDBInfo"), "INFO - %s\r\n", text.c_str());
    }

private:
    IStartupUi& m_ui;
};

class CStartupUi : public IStartupUi {
public:
    int ShowMessage(const std::string& text, int style) override
    {
        const std::string caption = CGlobalLocalInfo::GetInstance().Values()->ProductName;
        return ShowMessageBox(caption, text, style, nullptr);
    }
    bool RunLoginDialog(LoginDialogValues&) override
    {
        WriteLogLevel(ZEM_LOG_SITE("CStartupUi::RunLoginDialog"), 1,
                      "ERROR - No login dialog in this build: start with -loginid= and -password=.\r\n");
        return false;
    }
    void RunMacRegistration(const std::string&, uint16_t, const std::string&, const std::string&) override {}
    IGlobalLoadView* GetLoadView() override { return &m_loadView; }

private:
    CLoadView m_loadView{*this};
};

}  // namespace

std::unique_ptr<IStartupUi> MakeStartupUi()
{
    return std::make_unique<CStartupUi>();
}
