#pragma once
// The connections of one database data service: the settings for new connections, and the connections by
// number and by the thread that made them.
//
// Thread binding: a connection belongs to the thread that created it, and connection number 0 (any number of 0
// or less) stands for the calling thread's lowest-numbered connection that is not inside a transaction (a
// transaction's connection is reached by its number only, so that no read outside the transaction sees its
// uncommitted rows). When a thread ends, the connections it
// made are closed and forgotten, except one inside a transaction (it lives until its commit or rollback) and a
// kept one (a data service's default connection): those are only unbound, so no later thread inherits them.

#include "core/Lock.h"
#include "data/DBConnectionInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CDBConnectionManager {
public:
    // No connections; kind "MARIADB", other settings empty, port 0.
    CDBConnectionManager();
    // Closes every connection.
    ~CDBConnectionManager();
    CDBConnectionManager(const CDBConnectionManager&) = delete;
    CDBConnectionManager& operator=(const CDBConnectionManager&) = delete;

    // The settings of connections made from now on.
    void SetDBKind(const std::string& kind);
    void SetConnectionInfo(const std::string& address, int32_t port, const std::string& database,
                           const std::string& login, const std::string& password);
    std::string GetDBKind() const;
    std::string GetAddress() const;
    int32_t GetPort() const;
    std::string GetDatabaseName() const;
    std::string GetLoginID() const;
    std::string GetPassword() const;

    // Makes a connection bound to the calling thread, registers it and opens it. A connection whose open
    // failed is returned and stays registered (its adapter tries again on the next statement). None, and
    // nothing registered, when the kind names no adapter.
    DBConnectionPtr CreateConnection();
    // Number 0 or less: the calling thread's lowest-numbered connection outside a transaction; else the
    // connection of that number.
    // None when there is no such connection.
    DBConnectionPtr GetConnection(int32_t number);
    // Closes and forgets the connection GetConnection finds; a holder of it keeps a valid, closed object.
    void CloseConnection(int32_t number);
    void CloseAllConnections();
    // The number of registered connections.
    size_t GetConnectionCount() const;

private:
    struct State;
    friend struct DBConnectionThreadRecord;

    std::shared_ptr<State> m_state;
};
