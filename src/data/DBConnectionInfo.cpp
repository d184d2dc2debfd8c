#include "data/DBConnectionInfo.h"

#include "core/Log.h"
#include "data/IDCreater.h"

#include <ctime>

CDBConnectionInfo::CDBConnectionInfo(const std::string& kind, const std::string& address, int32_t port,
                                     const std::string& database, const std::string& login,
                                     const std::string& password)
    : m_number(CreateGlobalID("_DB_CONNECTION_ID", false)),
      m_adapter(CreateDataAdapter(kind)),
      m_creatingThread(std::this_thread::get_id()),
      m_kind(kind),
      m_address(address),
      m_port(port),
      m_database(database),
      m_login(login),
      m_password(password)
{
}

CDBConnectionInfo::~CDBConnectionInfo()
{
    ReleaseDataAdapter(m_adapter);
}

bool CDBConnectionInfo::OpenConnection()
{
    if (m_adapter && m_adapter->Open(m_address, m_port, m_database, m_login, m_password)) {
        return true;
    }
    WriteLogLevel(ZEM_LOG_SITE("CDBConnectionInfo::OpenConnection"), 1, "ERROR - Can't connect with '%s:%d' database.\r\n",
                  m_address.c_str(), m_port);
    return false;
}

bool CDBConnectionInfo::IsOpen() const
{
    return m_adapter && m_adapter->IsOpen();
}

void CDBConnectionInfo::Close()
{
    if (m_adapter) {
        m_adapter->Close();
    }
    m_inTransaction = false;
}

bool CDBConnectionInfo::BeginTrans()
{
    if (!m_adapter || !m_adapter->BeginTrans()) {
        return false;
    }
    m_transactionStart = static_cast<int64_t>(std::time(nullptr));
    m_inTransaction = true;
    return true;
}

bool CDBConnectionInfo::CommitTrans()
{
    const bool done = m_adapter && m_adapter->CommitTrans();
    m_inTransaction = false;
    return done;
}

bool CDBConnectionInfo::RollbackTrans()
{
    const bool done = m_adapter && m_adapter->RollbackTrans();
    m_inTransaction = false;
    return done;
}
