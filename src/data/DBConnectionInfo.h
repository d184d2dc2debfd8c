#pragma once
// One database connection: the settings it was made from, the adapter that carries it, a process-wide number
// and the thread it is bound to.

#include "data/DataAdapter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class CDBConnectionInfo {
public:
    // Draws the number from the process-wide counter "_DB_CONNECTION_ID", binds the connection to the calling
    // thread and makes the adapter the kind names (none for a kind that names no adapter).
    CDBConnectionInfo(const std::string& kind, const std::string& address, int32_t port, const std::string& database,
                      const std::string& login, const std::string& password);
    // Releases (and so closes) the adapter.
    ~CDBConnectionInfo();
    CDBConnectionInfo(const CDBConnectionInfo&) = delete;
    CDBConnectionInfo& operator=(const CDBConnectionInfo&) = delete;

    int32_t GetNumber() const { return m_number; }
    // The adapter; none when the kind names no adapter. It guards its own calls, so any thread may use it.
    IDataAdapter* GetAdapter() const { return m_adapter.get(); }
    // The thread the connection is bound to; a default id once that thread has ended.
    std::thread::id GetCreatingThread() const { return m_creatingThread.load(); }
    void Unbind() { m_creatingThread.store(std::thread::id()); }
    // A kept connection (a data service's default one) outlives its thread: when the thread ends it is only
    // unbound, not closed.
    void SetKept(bool kept) { m_kept.store(kept); }
    bool IsKept() const { return m_kept.load(); }

    // The adapter's Open with the connection's settings; false with the line
    // "ERROR - Can't connect with '<address>:<port>' database." when it fails.
    bool OpenConnection();
    bool IsOpen() const;
    void Close();
    // The adapter's BeginTrans; on success the transaction start is stamped with the current time.
    bool BeginTrans();
    // End the transaction; true when the database did.
    bool CommitTrans();
    bool RollbackTrans();
    bool IsInTransaction() const { return m_inTransaction.load(); }
    // Seconds since 1970 (UTC) of the last transaction's start; 0 before the first.
    int64_t GetTransactionStart() const { return m_transactionStart.load(); }

    const std::string& GetDBKind() const { return m_kind; }
    const std::string& GetAddress() const { return m_address; }
    int32_t GetPort() const { return m_port; }
    const std::string& GetDatabaseName() const { return m_database; }
    const std::string& GetLoginID() const { return m_login; }
    const std::string& GetPassword() const { return m_password; }

    // Fills a local database entry with the connection's settings through the entry's setters, in this order:
    // DBKind, DatabaseName, Address, Port, LoginID and Password (the password as stored; the entry's password
    // form is left as it is). Returns the entry.
    template <class LocalDatabase>
    LocalDatabase& GetLocalDatabase(LocalDatabase& entry) const
    {
        entry.SetDBKind(m_kind);
        entry.SetDatabaseName(m_database);
        entry.SetAddress(m_address);
        entry.SetPort(m_port);
        entry.SetLoginID(m_login);
        entry.SetPassword(m_password);
        return entry;
    }

private:
    const int32_t m_number;
    DataAdapterPtr m_adapter;
    std::atomic<std::thread::id> m_creatingThread;
    std::atomic<int64_t> m_transactionStart{0};
    std::atomic<bool> m_inTransaction{false};
    std::atomic<bool> m_kept{false};
    const std::string m_kind;
    const std::string m_address;
    const int32_t m_port;
    const std::string m_database;
    const std::string m_login;
    const std::string m_password;
};

using DBConnectionPtr = std::shared_ptr<CDBConnectionInfo>;
