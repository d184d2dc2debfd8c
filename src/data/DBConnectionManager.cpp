#include "data/DBConnectionManager.h"

#include "core/Log.h"

#include <algorithm>
#include <thread>
#include <vector>

struct CDBConnectionManager::State {
    mutable CLock lock;
    std::map<int32_t, DBConnectionPtr> connections;
    std::string kind = kAdapterTypeMariaDB;
    std::string address;
    int32_t port = 0;
    std::string database;
    std::string login;
    std::string password;

    // Closes and forgets the ended thread's connections; unbinds those inside a transaction and kept ones.
    void ReleaseThread(std::thread::id thread)
    {
        std::vector<DBConnectionPtr> closing;
        {
            CScopedLock hold(lock);
            for (auto it = connections.begin(); it != connections.end();) {
                if (it->second->GetCreatingThread() != thread) {
                    ++it;
                } else if (it->second->IsInTransaction() || it->second->IsKept()) {
                    it->second->Unbind();
                    ++it;
                } else {
                    closing.push_back(it->second);
                    it = connections.erase(it);
                }
            }
        }
        for (const DBConnectionPtr& connection : closing) {
            connection->Close();
        }
    }
};

// The managers a thread made connections with, told when the thread ends.
struct DBConnectionThreadRecord {
    std::vector<std::weak_ptr<CDBConnectionManager::State>> managers;

    ~DBConnectionThreadRecord()
    {
        const std::thread::id self = std::this_thread::get_id();
        for (const auto& weak : managers) {
            if (auto state = weak.lock()) {
                state->ReleaseThread(self);
            }
        }
    }

    void Remember(const std::shared_ptr<CDBConnectionManager::State>& state)
    {
        std::erase_if(managers, [](const auto& weak) { return weak.expired(); });
        const bool known = std::any_of(managers.begin(), managers.end(), [&](const auto& weak) {
            return !weak.owner_before(state) && !state.owner_before(weak);
        });
        if (!known) {
            managers.push_back(state);
        }
    }
};

namespace {
thread_local DBConnectionThreadRecord t_dbConnectionThread;
}  // namespace

CDBConnectionManager::CDBConnectionManager() : m_state(std::make_shared<State>())
{
}

CDBConnectionManager::~CDBConnectionManager()
{
    CloseAllConnections();
}

void CDBConnectionManager::SetDBKind(const std::string& kind)
{
    CScopedLock hold(m_state->lock);
    m_state->kind = kind;
}

void CDBConnectionManager::SetConnectionInfo(const std::string& address, int32_t port, const std::string& database,
                                             const std::string& login, const std::string& password)
{
    CScopedLock hold(m_state->lock);
    m_state->address = address;
    m_state->port = port;
    m_state->database = database;
    m_state->login = login;
    m_state->password = password;
}

std::string CDBConnectionManager::GetDBKind() const
{
    CScopedLock hold(m_state->lock);
    return m_state->kind;
}

std::string CDBConnectionManager::GetAddress() const
{
    CScopedLock hold(m_state->lock);
    return m_state->address;
}

int32_t CDBConnectionManager::GetPort() const
{
    CScopedLock hold(m_state->lock);
    return m_state->port;
}

std::string CDBConnectionManager::GetDatabaseName() const
{
    CScopedLock hold(m_state->lock);
    return m_state->database;
}

std::string CDBConnectionManager::GetLoginID() const
{
    CScopedLock hold(m_state->lock);
    return m_state->login;
}

std::string CDBConnectionManager::GetPassword() const
{
    CScopedLock hold(m_state->lock);
    return m_state->password;
}

DBConnectionPtr CDBConnectionManager::CreateConnection()
{
    DBConnectionPtr connection;
    {
        CScopedLock hold(m_state->lock);
        connection = std::make_shared<CDBConnectionInfo>(m_state->kind, m_state->address, m_state->port,
                                                         m_state->database, m_state->login, m_state->password);
        if (connection->GetAdapter() == nullptr) {
            WriteLogLevel(ZEM_LOG_SITE("CDBConnectionManager::CreateConnection"), 1,
                          "ERROR - No database adapter of kind '%s'.\r\n", m_state->kind.c_str());
            return nullptr;
        }
        m_state->connections.emplace(connection->GetNumber(), connection);
    }
    t_dbConnectionThread.Remember(m_state);
    // Opened outside the lock: a slow server must not hold up the other threads' lookups.
    if (!connection->IsOpen()) {
        connection->OpenConnection();
    }
    return connection;
}

DBConnectionPtr CDBConnectionManager::GetConnection(int32_t number)
{
    CScopedLock hold(m_state->lock);
    if (number > 0) {
        auto it = m_state->connections.find(number);
        return it == m_state->connections.end() ? nullptr : it->second;
    }
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& [id, connection] : m_state->connections) {
        // A connection inside a transaction is reached only by its number: reads through it would see (and
        // stores would cache) rows that are not committed.
        if (connection->GetCreatingThread() == self && !connection->IsInTransaction()) {
            return connection;
        }
    }
    return nullptr;
}

void CDBConnectionManager::CloseConnection(int32_t number)
{
    DBConnectionPtr connection = GetConnection(number);
    if (!connection) {
        return;
    }
    connection->Close();
    CScopedLock hold(m_state->lock);
    m_state->connections.erase(connection->GetNumber());
}

void CDBConnectionManager::CloseAllConnections()
{
    std::map<int32_t, DBConnectionPtr> closing;
    {
        CScopedLock hold(m_state->lock);
        closing.swap(m_state->connections);
    }
    for (const auto& [number, connection] : closing) {
        connection->Close();
    }
}

size_t CDBConnectionManager::GetConnectionCount() const
{
    CScopedLock hold(m_state->lock);
    return m_state->connections.size();
}
