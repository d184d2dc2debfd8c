// The account and network pages, and the store of the application settings that most pages share.

#include "app/ClientSkin.h"
#include "core/Log.h"
#include "core/WindowMessageHub.h"
#include "local/GlobalLocalInfo.h"
#include "settings/SettingPages.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "ui/windows/UiThreadRunner.h"
#include "ui/windows/WMManager.h"

#include <QPainter>

bool StoreAppSettings(const std::function<void(CAppSettings&)>& change)
{
    CGlobalLocalInfo& info = CGlobalLocalInfo::GetInstance();
    info.Update([&change](LocalInfoValues& values) { change(values.AppSettings); });
    return LocalFileSaves().AddJob([] {
        const auto values = CGlobalLocalInfo::GetInstance().Values();
        if (!values->AppSettings.SaveToFile()) {
            WriteLogLevel(ZEM_LOG_SITE("StoreAppSettings"), 1,
                          "ERROR - Failed to save the application settings : %s\n",
                          values->AppSettings.GetFilePath().c_str());
        }
    }) == 1;
}

std::shared_ptr<const LocalInfoValues> CurrentLocalValues()
{
    return CGlobalLocalInfo::GetInstance().Values();
}

// Account ------------------------------------------------------------------------------------------------------------

bool CSystemAccountSettingPage::CreateControls()
{
    AddCheckBox(m_loginStart, kLoginStart, Span(90, 120, 220, 150), 199);
    AddCheckBox(m_loginEnd, kLoginEnd, Span(90, 144, 220, 174), 200);
    AddCheckBox(m_autoLogoff, kAutoLogoff, Span(90, 220, 220, 250), 378);
    AddEdit(m_timeout, kAutoLogoffSeconds, InsetEditCell(Span(230, 270, 430, 294)), 1, true);
    return true;
}

void CSystemAccountSettingPage::LayoutControls()
{
    m_loginStart.move(90, 120);
    m_loginEnd.move(90, 144);
}

void CSystemAccountSettingPage::DrawContent(QPainter& painter)
{
    const int w = width();
    DrawGroupFrame(painter, Span(20, 20, w - 20, 80), LangText(197));
    DrawLabel(painter, Span(90, 40, 220, 64), LangText(49), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    DrawValueBox(painter, Span(230, 40, 430, 64), CGlobalLocalInfo::GetInstance().Values()->ConnectionInfo.UserLoginID);
    DrawGroupFrame(painter, Span(20, 100, w - 20, 180), LangText(198));
    DrawGroupFrame(painter, Span(20, 200, w - 20, 307), LangText(377));
    DrawLabel(painter, Span(90, 270, 220, 294), LangText(379), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    DrawEditFrame(painter, m_timeout);
}

bool CSystemAccountSettingPage::OnEnter()
{
    WriteLog(ZEM_LOG_SITE("CSystemAccountSettingPage::OnEnter"), "%s\n", "CSystemAccountSettingPage::OnEnter");
    const auto values = CurrentLocalValues();
    const CAppSettings& s = values->AppSettings;
    m_loginStart.setChecked(s.LoginStart);
    m_loginEnd.setChecked(s.LoginEnd);
    m_autoLogoff.setChecked(s.EnableAutoLogoff);
    m_timeout.setText(QString::number(s.AutoLogoffTimeoutSeconds));
    update();
    return true;
}

bool CSystemAccountSettingPage::OnLeave()
{
    WriteLog(ZEM_LOG_SITE("CSystemAccountSettingPage::OnLeave"), "%s\n", "CSystemAccountSettingPage::OnLeave");
    return true;
}

bool CSystemAccountSettingPage::IsModified()
{
    const auto values = CurrentLocalValues();
    const CAppSettings& s = values->AppSettings;
    return m_loginStart.isChecked() != s.LoginStart || m_loginEnd.isChecked() != s.LoginEnd ||
           m_autoLogoff.isChecked() != s.EnableAutoLogoff || ReadEditNumber(m_timeout) != s.AutoLogoffTimeoutSeconds;
}

bool CSystemAccountSettingPage::Apply()
{
    const bool start = m_loginStart.isChecked();
    const bool end = m_loginEnd.isChecked();
    const bool logoff = m_autoLogoff.isChecked();
    const int32_t seconds = ReadEditNumber(m_timeout);
    const bool saved = StoreAppSettings([&](CAppSettings& s) {
        s.LoginStart = start;
        s.LoginEnd = end;
        s.EnableAutoLogoff = logoff;
        s.AutoLogoffTimeoutSeconds = seconds;
    });
    CWMManagerEx::GetInstance()->SendToAll(UM_SETTINGS_CHANGED, 0, 0);
    return saved;
}

// Network ------------------------------------------------------------------------------------------------------------

bool CSystemNetworkSettingPage::CreateControls()
{
    AddEdit(m_port, kInteropPort, InsetEditCell(Span(230, 84, 430, 108)), 1, true);
    m_port.setMaxLength(10);
    return true;
}

void CSystemNetworkSettingPage::DrawContent(QPainter& painter)
{
    DrawGroupFrame(painter, Span(20, 20, width() - 20, 130), LangText(191));
    DrawLabel(painter, Span(90, 40, 220, 64), LangText(201), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    DrawValueBox(painter, Span(230, 40, 430, 64), CGlobalLocalInfo::GetInstance().Values()->LocalAddress);
    DrawLabel(painter, Span(90, 84, 220, 108), LangText(202), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    DrawEditFrame(painter, m_port);
}

bool CSystemNetworkSettingPage::OnEnter()
{
    WriteLog(ZEM_LOG_SITE("CSystemNetworkSettingPage::OnEnter"), "%s\n", "CSystemNetworkSettingPage::OnEnter");
    m_port.setText(QString::number(CurrentLocalValues()->AppSettings.InteropServerPort));
    update();
    return true;
}

bool CSystemNetworkSettingPage::OnLeave()
{
    WriteLog(ZEM_LOG_SITE("CSystemNetworkSettingPage::OnLeave"), "%s\n", "CSystemNetworkSettingPage::OnLeave");
    return true;
}

bool CSystemNetworkSettingPage::IsModified()
{
    return ReadEditNumber(m_port) != CurrentLocalValues()->AppSettings.InteropServerPort;
}

bool CSystemNetworkSettingPage::Apply()
{
    const int32_t port = ReadEditNumber(m_port);
    if (!StoreAppSettings([port](CAppSettings& s) { s.InteropServerPort = port; })) {
        return false;
    }
    // The interop server takes its port at the next start.
    AskOperator(LangText(220), 0);
    return true;
}
