#include "management/DBStore.h"

#include "core/Log.h"
#include "core/ZemError.h"
#include "local/GlobalLocalInfo.h"

CDBStore& CDBStore::GetInstance()
{
    static CDBStore instance;
    return instance;
}

CDBStore::CDBStore() = default;

CDBStore::~CDBStore()
{
    // The readers' rows go before the connection that filled them.
    if (IsConnectionOpened(kMainStore)) {
        m_main.client.Clear();
    }
}

bool CDBStore::Open(const std::string& login, const std::string& password, const std::string& address, int32_t port,
                    const std::string& kind, const std::string& database)
{
    return OpenHalf(m_main, false, login, password, address, port, kind, database);
}

bool CDBStore::OpenFR(const std::string& login, const std::string& password, const std::string& address,
                      int32_t port, const std::string& kind, const std::string& database)
{
    return OpenHalf(m_fr, true, login, password, address, port, kind, database);
}

bool CDBStore::OpenHalf(Half& half, bool fr, const std::string& login, const std::string& password,
                        const std::string& address, int32_t port, const std::string& kind,
                        const std::string& database)
{
    const char* function = fr ? "CDBStore::OpenFR" : "CDBStore::Open";
    // The login and password may be empty (a database without accounts); the rest names the database.
    if (address.empty() || kind.empty() || database.empty()) {
        CZemError::GetInstance().SetLastError(function, __LINE__,
                                              fr ? "Failed to open FR DB store" : "Failed to open DB store", 0);
        return false;
    }
    if (CGlobalLocalInfo::GetInstance().Values()->TestMode == 1) {
        // The test mode traces each attempt; the password is never written out.
        WriteLog(ZEM_LOG_SITE(function), "%s - id:%s, pw:%s, addr:%s, port:%d, kind:%s, name:%s\n",
                 fr ? "Open FR DBStore!" : "Open DBStore!", login.c_str(), password.empty() ? "" : "****",
                 address.c_str(), port, kind.c_str(), database.c_str());
    }
    std::lock_guard guard(m_openLock);
    half.database.GetConnectionManager().SetDBKind(kind);
    bool unanswered = false;
    half.database.Open(address, port, database, login, password, &unanswered);
    half.client.SetStoreID(0);
    half.client.SetDataService(&half.database);
    const bool opened = half.client.IsOpen();
    // Taken from the open itself: what the store reads next through a connection that did not open says no more.
    half.openUnanswered = !opened && unanswered;
    return opened;
}

void CDBStore::CloseFR()
{
    std::lock_guard guard(m_openLock);
    m_fr.client.Clear();
    m_fr.database.GetConnectionManager().CloseAllConnections();
}

CDBStore::Half* CDBStore::FindHalf(int kind)
{
    return kind == kMainStore ? &m_main : kind == kFRStore ? &m_fr : nullptr;
}

bool CDBStore::IsConnectionOpened(int kind)
{
    if (Half* half = FindHalf(kind)) {
        return half->client.IsOpen();
    }
    WriteLog(ZEM_LOG_SITE("CDBStore::IsConnectionOpened"), "Unknown type (%d)\n", kind);
    return false;
}

bool CDBStore::IsLastOpenUnanswered(int kind)
{
    Half* half = FindHalf(kind);
    return half != nullptr && half->openUnanswered.load();
}
