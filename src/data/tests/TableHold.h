#pragma once
// Another client's write lock on tables of a test database: a slow database for a while, so that a test can tell
// work that waits for the database beside the user-interface thread from work that waits on it.

#include "data/DataAdapter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace datatest {

// Taken at once on `connection` (a connection of its own, which the tested code does not use) and let go after
// `time` on a thread of its own. MariaDB locks the tables named; SQLite, whose locks are the whole file's, holds an
// exclusive transaction (readers wait in their busy handler). The object waits for the release when it goes; Held
// says whether the lock was taken, Released whether it has been let go (a test's own reads of the tables wait
// for that, so as not to wait on the user-interface thread themselves).
class TableHold {
public:
    TableHold(std::shared_ptr<IDataAdapter> connection, const std::vector<std::string>& tables,
              std::chrono::milliseconds time)
        : m_connection(std::move(connection))
    {
        if (!m_connection) {
            return;
        }
        const bool sqlite = m_connection->GetAdapterType() == kAdapterTypeSqlite;
        std::string lock = "LOCK TABLES ";
        for (const std::string& table : tables) {
            lock += (&table == &tables.front() ? "`" : ", `") + table + "` WRITE";
        }
        m_held = m_connection->Execute(sqlite ? "BEGIN EXCLUSIVE" : lock);
        if (m_held) {
            m_release = std::thread([this, time, sqlite] {
                {
                    std::unique_lock lock(m_wakeLock);
                    m_wake.wait_for(lock, time, [this] { return m_releaseNow; });
                }
                m_connection->Execute(sqlite ? "COMMIT" : "UNLOCK TABLES");
                m_released = true;
            });
        }
    }
    ~TableHold()
    {
        if (m_release.joinable()) {
            m_release.join();
        }
    }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

    bool Held() const { return m_held; }
    bool Released() const { return !m_held || m_released; }
    // Ends the hold before its time (a test that has seen what it waited for).
    void ReleaseNow()
    {
        {
            std::lock_guard lock(m_wakeLock);
            m_releaseNow = true;
        }
        m_wake.notify_all();
    }

private:
    std::shared_ptr<IDataAdapter> m_connection;
    bool m_held = false;
    std::atomic<bool> m_released{false};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_releaseNow = false;
    std::thread m_release;
};

}  // namespace datatest
