// The start-up login: the values of this start, the login loop with the dialog and the message of each refusal,
// and the operator's row in the configuration database.

#include "app/LoginMessages.h"
#include "ui/windows/UiThreadRunner.h"
#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/HashCalculator.h"
#include "core/Log.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "core/ZemError.h"
#include "data/DataAdapter.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "net/Sock.h"
#include "tables/accounts/TBLUser.h"
#include "tables/client/ClientDataStore.h"

#include <optional>

namespace {

void RecordError(int line, const std::string& text, int code = 0)
{
    CZemError::GetInstance().SetLastError("CZemApp::GetUserInfo", line, text, code);
}

// An adapter opened on the configuration database the management server names for the login (a loopback address
// meaning the server's own), and its entry. None when any of it fails, the reason recorded as the thread's last
// error; `databaseUnanswered` (when given) then says whether the database did not answer, rather than refused.
DataAdapterPtr OpenNamedDatabase(const StartupLogin& login, CLocalDatabase& entry, bool* databaseUnanswered)
{
    if (databaseUnanswered != nullptr) {
        *databaseUnanswered = false;
    }
    int listed = kJovNoReply;
    const std::vector<CLocalDatabase> entries = CJovDataAdapter::GetDatabaseInformations(
        login.serverAddress, login.serverPort, login.loginID, login.password, &listed);
    if (entries.empty()) {
        // The code tells a server that did not answer from one that lists no database.
        RecordError(__LINE__, kJovNoDatabaseText, listed);
        return nullptr;
    }
    if (entries.size() > 1) {
        RecordError(__LINE__, "DB list size is greater than 1!");
        return nullptr;
    }
    entry = entries.front();
    const std::string address = sock::IsLoopbackName(entry.GetAddress()) ? login.serverAddress : entry.GetAddress();
    DataAdapterPtr adapter = CreateDataAdapter(entry.GetDBKind());
    if (!adapter) {
        RecordError(__LINE__, "Failed create data adapter");
        return nullptr;
    }
    // No error text names a password.
    if (!adapter->Open(address, entry.GetPort(), entry.GetDatabaseName(), entry.GetLoginID(),
                       entry.GetPlainPassword())) {
        RecordError(__LINE__, FormatText("Failed to open data adapter - addr:%s, port:%d, dbname:%s, id:%s",
                                         address.c_str(), entry.GetPort(), entry.GetDatabaseName().c_str(),
                                         entry.GetLoginID().c_str()),
                    adapter->GetLastError().ErrorCode);
        if (databaseUnanswered != nullptr) {
            *databaseUnanswered = adapter->IsLastErrorUnanswered();
        }
        ReleaseDataAdapter(adapter);
        return nullptr;
    }
    return adapter;
}

}  // namespace

std::string BuildLoginFailureText(const CLoginResult& result)
{
    const CMultiLang& texts = CMultiLang::GetInstance();
    switch (result.ResultCode) {
    case -100:
        return texts.GetText(147);
    case -101:
        return texts.GetText(148);
    case -102:
        return texts.GetText(149);
    case -103:
        return texts.GetText(151);
    case -104:
        return texts.GetText(141);
    case -105:
        // The registration question is asked instead.
        return std::string();
    case -106:
        return texts.GetText(489);
    case -107:
        return texts.GetText(491);
    default:
        break;
    }
    if (result.ResultCode < 0) {
        return texts.GetText(150);
    }
    std::string message = texts.GetText(144);
    if (result.UseAuthFailPolicy == 0 && result.UseDailyAuthFailPolicy == 0) {
        return message;
    }
    if (result.UseDailyAuthFailPolicy != 0 && result.RemainDailyTryCount == 1) {
        return message + "\r\n" + texts.GetText(145) + " (" + texts.GetText(425) + ")";
    }
    if (result.UseAuthFailPolicy != 0) {
        if (result.RemainTryCount == 1) {
            return message + "\r\n" + texts.GetText(145);
        }
        message += "\r\n" + texts.GetText(146) + ": " + std::to_string(result.RemainTryCount);
    }
    if (result.UseDailyAuthFailPolicy != 0) {
        message += "\r\n" + texts.GetText(424) + ": " + std::to_string(result.RemainDailyTryCount);
    }
    return message;
}

ServerPasswordForm AskServerPasswordForm(const std::string& address, uint16_t port, int* status)
{
    int replied = kJovNoReply;
    const bool digest = CJovDataAdapter::GetSupportHashPassword(address, port, &replied);
    if (status != nullptr) {
        *status = replied;
    }
    if (IsJovUnanswered(replied)) {
        return ServerPasswordForm::Unknown;
    }
    return digest ? ServerPasswordForm::Digest : ServerPasswordForm::Typed;
}

CLoginResult LoginWithTypedPassword(const std::string& address, uint16_t port, const std::string& loginID,
                                    const std::string& typedPassword, std::string& serverPassword)
{
    int status = kJovNoReply;
    const ServerPasswordForm form = AskServerPasswordForm(address, port, &status);
    if (form == ServerPasswordForm::Unknown) {
        WriteLogLevel(ZEM_LOG_SITE("LoginWithTypedPassword"), 1,
                      "ERROR - [%s:%u] The login is not sent: the server did not answer whether it takes hashed "
                      "passwords.\r\n",
                      address.c_str(), port);
        CLoginResult unanswered;
        unanswered.ResultCode = kLoginUnreachable;
        unanswered.HttpStatus = status > 0 ? status : 0;
        return unanswered;
    }
    serverPassword = form == ServerPasswordForm::Digest ? CZemApp::HashPassword(typedPassword) : typedPassword;
    return CJovDataAdapter::Login(address, port, loginID, serverPassword,
                                  "kind=" + std::to_string(CZemApp::kClientKind));
}

bool LoginToManagementServer(IStartupUi& ui, const std::string& address, uint16_t port, const std::string& loginID,
                             const std::string& typedPassword, CLoginResult* out)
{
    std::string serverPassword = typedPassword;
    const CLoginResult result = RunOffUiThreadFor<CLoginResult>(
        [&] { return LoginWithTypedPassword(address, port, loginID, typedPassword, serverPassword); });
    if (out != nullptr) {
        *out = result;
    }
    ShowLoginRefusal(ui, address, port, loginID, serverPassword, result);
    return result.Success != 0;
}

void ShowLoginRefusal(IStartupUi& ui, const std::string& address, uint16_t port, const std::string& loginID,
                      const std::string& password, const CLoginResult& result)
{
    if (result.Success != 0) {
        return;
    }
    if (result.ResultCode == -105) {
        if (ui.ShowMessage(CMultiLang::GetInstance().GetText(490), IStartupUi::kStyleYesNo) == IStartupUi::kAnswerYes) {
            ui.RunMacRegistration(address, port, loginID, password);
        }
        return;
    }
    const std::string message = BuildLoginFailureText(result);
    if (!message.empty()) {
        ui.ShowMessage(message, IStartupUi::kStyleOk);
    }
}

bool IsLoginUnanswered(const CLoginResult& result)
{
    return result.Success == 0 && (result.ResultCode == kLoginUnreachable || IsJovUnanswered(result.HttpStatus));
}

bool IsDatabaseListUnanswered()
{
    CZemError::Record error;
    return CZemError::GetInstance().GetLastErrorRecord(error) && error.text == kJovNoDatabaseText &&
           IsJovUnanswered(error.code);
}

std::string CZemApp::HashPassword(const std::string& password)
{
    return CHashCalculator(CHashCalculator::Algorithm::SHA256).GetHash(password);
}

StartupLogin CZemApp::ChooseLoginValues() const
{
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    const CConnectionInfo& stored = values->ConnectionInfo;
    StartupLogin login;
    login.serverAddress = stored.ManagementServerAddress;
    login.serverPort = static_cast<uint16_t>(stored.ManagementServerPort);
    login.loginID = !m_commandLine.GetLoginID().empty() ? m_commandLine.GetLoginID() : stored.UserLoginID;
    const auto storedPassword = [&stored] { return stored.UserPW.empty() ? std::string() : AriaDecryptString(stored.UserPW); };
    if (m_commandLine.IsByWatchdog() || !values->AppSettings.LoginStart) {
        login.plainPassword = storedPassword();
    } else if (m_commandLine.IsRestart()) {
        // A restart is given no password on its command line: it takes the stored one of the same login.
        login.plainPassword = !m_commandLine.GetPassword().empty() ? m_commandLine.GetPassword()
                              : login.loginID == stored.UserLoginID ? storedPassword()
                                                                    : std::string();
    } else if (!m_commandLine.GetLoginID().empty()) {
        login.plainPassword = m_commandLine.GetPassword();
    }
    login.password = login.plainPassword;
    login.automatic = !login.plainPassword.empty();
    return login;
}

bool CZemApp::IsUnattended(const StartupLogin& login) const
{
    return login.automatic && (m_commandLine.IsRestart() || m_commandLine.IsByWatchdog());
}

void CZemApp::AskManagementServer(const std::function<void()>& work)
{
    m_ui->ShowServerWait(true);
    RunOffUiThread(work);
    m_ui->ShowServerWait(false);
}

bool CZemApp::Login(StartupLogin& login)
{
    CGlobalLocalInfo& local = CGlobalLocalInfo::GetInstance();
    bool serverFields = login.serverAddress.empty() || local.Values()->ConnectionInfo.ManagementServerConnFailed;
    bool automatic = login.automatic;
    // A start the program ordered itself (its restart, the watchdog's) may find nobody at the keyboard: while
    // the management server does not answer, its stored login is tried again and the dialog waits until the
    // operator asks for it.
    bool unattended = IsUnattended(login);
    for (;;) {
        if (m_exitRequested) {
            return false;
        }
        if (!automatic) {
            LoginDialogValues dialog;
            dialog.serverAddress = login.serverAddress;
            dialog.serverPort = login.serverPort;
            dialog.loginID = login.loginID;
            dialog.showAddress = serverFields;
            dialog.showPort = serverFields;
            if (!m_ui->RunLoginDialog(dialog) || m_exitRequested) {
                return false;
            }
            login.serverAddress = dialog.serverAddress;
            login.serverPort = dialog.serverPort;
            login.loginID = dialog.loginID;
            login.plainPassword = dialog.password;
        }
        const std::string address = login.serverAddress;
        const uint16_t port = login.serverPort;
        // One try: the password as the server takes it, then the login (off the user-interface thread). A server
        // that did not answer whether it takes hashed passwords may want the digest: the login is not sent then,
        // and the try counts as one the server did not answer.
        const auto tryLogin = [&login, address, port] {
            return LoginWithTypedPassword(address, port, login.loginID, login.plainPassword, login.password);
        };
        CLoginResult result;
        AskManagementServer([&result, &tryLogin] { result = tryLogin(); });
        bool byHand = false;
        if (unattended && IsLoginUnanswered(result)) {
            WriteLogLevel(ZEM_LOG_SITE("CZemApp::Login"), 1,
                          "INFO - The management server %s:%u does not answer; the login is tried again until it "
                          "does.\r\n",
                          address.c_str(), port);
            const LoginWaitEnd end = m_ui->WaitForManagementServer(
                [&] {
                    result = tryLogin();
                    return !IsLoginUnanswered(result);
                },
                LoginRetryPlan{});
            if (end == LoginWaitEnd::Cancelled || m_exitRequested) {
                return false;
            }
            byHand = end == LoginWaitEnd::LoginByHand;
            unattended = false;
        }
        if (result.Success != 0) {
            // Whether the login went in without the operator (what follows waits on the server as it did).
            login.automatic = automatic;
            local.Update([&login](LocalInfoValues& v) {
                v.ConnectionInfo.ManagementServerAddress = login.serverAddress;
                v.ConnectionInfo.ManagementServerPort = login.serverPort;
                v.ConnectionInfo.ManagementServerConnFailed = false;
            });
            return true;
        }
        if (!byHand) {
            ShowLoginRefusal(*m_ui, address, port, login.loginID, login.password, result);
        }
        if (result.ResultCode == -1 && !local.Values()->ConnectionInfo.ManagementServerConnFailed) {
            local.Update([](LocalInfoValues& v) { v.ConnectionInfo.ManagementServerConnFailed = true; });
            RunOffUiThread([&local] { local.Values()->ConnectionInfo.SaveToFile(); });
        }
        automatic = false;
        serverFields = true;
    }
}

CZemApp::StartStep CZemApp::WaitForAnswer(WaitedPeer peer, const std::string& why,
                                          const std::function<bool()>& tryAgain)
{
    if (peer == WaitedPeer::Database) {
        WriteLogLevel(ZEM_LOG_SITE("CZemApp::InitInstance"), 1,
                      "INFO - The configuration database does not answer (%s); the start tries again until it "
                      "does.\r\n",
                      why.c_str());
    } else {
        WriteLogLevel(ZEM_LOG_SITE("CZemApp::InitInstance"), 1,
                      "INFO - The management server %s:%u does not answer the database list; it is asked again "
                      "until it does.\r\n",
                      m_login.serverAddress.c_str(), m_login.serverPort);
    }
    LoginRetryPlan plan;
    plan.peer = peer;
    const LoginWaitEnd end = m_ui->WaitForManagementServer(tryAgain, plan);
    if (m_exitRequested || end == LoginWaitEnd::Cancelled) {
        return StartStep::Failed;
    }
    return end == LoginWaitEnd::LoginByHand ? StartStep::LoginByHand : StartStep::Done;
}

CZemApp::StartStep CZemApp::ReadUserInfo()
{
    // The reason of a failure is the working thread's last error; it names no password. Whom a failure left
    // without an answer (none: the server or the database answered, refusing).
    std::string reason;
    std::optional<WaitedPeer> unanswered;
    const auto read = [this, &reason, &unanswered] {
        bool databaseUnanswered = false;
        const bool found = GetUserInfo(m_login, &databaseUnanswered);
        unanswered.reset();
        if (!found && IsDatabaseListUnanswered()) {
            unanswered = WaitedPeer::ManagementServer;
        } else if (!found && databaseUnanswered) {
            unanswered = WaitedPeer::Database;
        }
        reason = found ? std::string() : CZemError::GetInstance().GetLastError();
        return found;
    };
    bool known = false;
    AskManagementServer([&known, &read] { known = read(); });
    // A start the program ordered waits for whichever does not answer; once that one answers and the other does
    // not, it waits for the other.
    while (!known && unanswered && IsUnattended(m_login)) {
        const WaitedPeer peer = *unanswered;
        const StartStep waited = WaitForAnswer(peer, reason, [&known, &read, &unanswered, peer] {
            known = read();
            return unanswered != peer;
        });
        if (waited != StartStep::Done) {
            return waited;
        }
    }
    if (!known) {
        // The operator is told rather than left with a program that ends without a word.
        m_ui->ShowMessage(reason.empty() ? CMultiLang::GetInstance().GetText(150) : reason, IStartupUi::kStyleOk);
        return StartStep::Failed;
    }
    return StartStep::Done;
}

CZemApp::StartStep CZemApp::LoadConfiguration()
{
    CGlobalDBInfo& info = CGlobalDBInfo::GetInstance();
    m_services.PrepareLoad(info);
    // A start the program ordered waits for whichever does not answer, the list's server or the database it
    // names, and loads again; the load then shows no message for a database that does not answer.
    const bool unattended = IsUnattended(m_login);
    for (;;) {
        std::optional<WaitedPeer> unanswered;
        std::string reason;
        info.SetView(m_ui->GetLoadView());
        bool loaded = false;
        AskManagementServer([this, &info, &loaded, &unanswered, &reason, unattended] {
            bool databaseUnanswered = false;
            loaded = info.InitDatabase(m_login.serverAddress, m_login.serverPort, m_login.loginID, m_login.password,
                                       unattended ? &databaseUnanswered : nullptr);
            if (!loaded && IsDatabaseListUnanswered()) {
                unanswered = WaitedPeer::ManagementServer;
            } else if (!loaded && databaseUnanswered) {
                unanswered = WaitedPeer::Database;
            }
            reason = CZemError::GetInstance().GetLastError();
        });
        info.SetView(nullptr);
        if (loaded) {
            return StartStep::Done;
        }
        if (!unanswered || !unattended) {
            WriteLog(ZEM_LOG_SITE("CZemApp::InitInstance"), "ERROR - The configuration could not be loaded.\r\n");
            return StartStep::Failed;
        }
        // Nothing was loaded yet: the load starts again once the one that did not answer does.
        const StartupLogin& login = m_login;
        const StartStep waited =
            *unanswered == WaitedPeer::ManagementServer
                ? WaitForAnswer(WaitedPeer::ManagementServer, reason,
                                [&login] {
                                    int listed = kJovNoReply;
                                    CJovDataAdapter::GetDatabaseInformations(login.serverAddress, login.serverPort,
                                                                             login.loginID, login.password, &listed);
                                    return !IsJovUnanswered(listed);
                                })
                : WaitForAnswer(WaitedPeer::Database, reason, [&login] {
                      // A list that goes unanswered meanwhile is waited for by the next load.
                      CLocalDatabase entry;
                      bool databaseUnanswered = false;
                      DataAdapterPtr adapter = OpenNamedDatabase(login, entry, &databaseUnanswered);
                      ReleaseDataAdapter(adapter);
                      return !databaseUnanswered;
                  });
        if (waited != StartStep::Done) {
            return waited;
        }
    }
}

bool CZemApp::GetUserInfo(const StartupLogin& login, bool* databaseUnanswered)
{
    CLocalDatabase entry;
    DataAdapterPtr adapter = OpenNamedDatabase(login, entry, databaseUnanswered);
    if (!adapter) {
        return false;
    }
    const EntityPtr row = adapter->FindEntity(
        "TBL_User", "id = " + adapter->QuoteLiteral(login.loginID) + " AND (IsDeleted = 0 OR IsDeleted is NULL)");
    // The database may have gone after the open: a find it did not answer is no word about the user.
    const bool findUnanswered = !row && adapter->IsLastErrorUnanswered();
    ReleaseDataAdapter(adapter);
    const auto user = std::dynamic_pointer_cast<CTBLUser>(row);
    if (!user) {
        RecordError(__LINE__, FormatText("Failed to find current user - id:%s", login.loginID.c_str()));
        if (databaseUnanswered != nullptr) {
            *databaseUnanswered = findUnanswered;
        }
        return false;
    }
    const int32_t userNo = user->GetKey();
    // The typed password is kept, not a digest of it: the next automatic login digests it again as needed.
    const std::string cipher = AriaEncryptString(login.plainPassword);
    CGlobalLocalInfo& local = CGlobalLocalInfo::GetInstance();
    local.Update([&](LocalInfoValues& v) {
        v.ConnectionInfo.UserLoginID = login.loginID;
        v.ConnectionInfo.UserPW = cipher;
        v.LoginUserNo = userNo;
    });
    CPathEnvironments& paths = CPathEnvironments::GetInstance();
    paths.SetUserName(login.loginID);
    CreateDirectoryRecursive(paths.GetPath());
    local.GetUserSettings().Load(AppendPath(paths.GetPath(), "UserSettings.xml"));
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    if (store.GetCurrentUserID() != userNo) {
        store.SetCurrentUserID(userNo);
        store.Clear();
    }
    m_mainDatabase = entry;
    return true;
}
