#pragma once
// What the event log and user log writers share: log rows queued from any thread and written, in the order
// they were queued, by a pool of one worker thread, so that the thread that logs never waits for a database.
//
// Each row names its target store by its store number (CDBEntity::GetStoreNumber, the store's GetStoreID);
// stores are registered first. The worker opens one connection of its own per store (GetConnectionID, bound
// to the worker thread) the first time it writes there, and the derived writer's WriteRow writes the row.
// A step takes every row queued when it starts; rows queued meanwhile wait for the next step, which their
// queueing has asked for. Steps never overlap (one worker).
//
// Stop writes what is still queued before it returns (nothing is lost on a normal exit): it waits for the
// worker to write the queue, up to kStopWaitSeconds, stops the pool, writes on the calling thread whatever the
// worker did not reach, and closes the worker's connections. Rows still queued when the bound has passed are
// dropped with a log line.

#include "core/Lock.h"
#include "core/SimpleThreadPool.h"
#include "entity/EntityTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class IDataStore;

class CLogWriterBase {
public:
    // How long Stop waits for the rows still queued to be written.
    static constexpr int kStopWaitSeconds = 30;

    virtual ~CLogWriterBase();
    CLogWriterBase(const CLogWriterBase&) = delete;
    CLogWriterBase& operator=(const CLogWriterBase&) = delete;

    // Registers the store under its number (GetStoreID), replacing one of that number. Not owned: it must
    // outlive the writer's Stop.
    void AddDataStore(IDataStore* store);

    // When not started: forgets the connections of an earlier run, starts the pool (one worker named after the
    // writer) and starts taking rows. True when it runs afterwards.
    bool Start();
    // Stops taking rows, writes the queued ones (see the top of the file) and closes the worker's connections.
    void Stop();
    bool IsStarted() const;

    // One step: writes the rows queued when it starts, in order. The pool runs it; tests call it directly
    // while the writer is not started.
    void OnWriteCore();

    // The rows waiting to be written.
    size_t GetQueuedCount() const;
    // The number of the connection the worker opened on the store of that number; 0 when none.
    int32_t GetConnectionNumber(int32_t storeNumber) const;

protected:
    // `name`: the pool's and its worker's name.
    explicit CLogWriterBase(std::string name);

    // Appends the rows (each naming its store by its store number) and asks the worker for a step. False, and
    // nothing queued, when the writer is not started.
    bool Queue(std::vector<EntityPtr> rows);
    // The registered store of the number; none when there is none.
    IDataStore* FindStore(int32_t storeNumber) const;
    // The registered stores by number.
    std::map<int32_t, IDataStore*> GetStores() const;

    // Writes one row to its store; called on the writing thread, in queue order.
    virtual void WriteRow(IDataStore& store, CDBEntity& row) = 0;
    // Called by Start before the pool starts.
    virtual void OnStarting() {}

private:
    static void WriteJob(void* context, void* argument);
    // Asks the pool for a step unless one is pending; call it holding m_lock.
    void RequestStepLocked();
    // Waits until the queue is empty and no step runs, up to the deadline; true when so.
    bool WaitIdle(std::chrono::steady_clock::time_point deadline);

    const std::string m_name;
    CSimpleThreadPool m_pool;

    mutable std::mutex m_lock;  // everything below but the connections
    std::condition_variable m_idle;
    std::map<int32_t, IDataStore*> m_stores;
    std::vector<EntityPtr> m_queue;
    bool m_started = false;
    bool m_stepPending = false;  // a step was asked of the pool and has not taken the queue yet
    bool m_writing = false;      // a step is writing rows it took

    // Store number -> connection number; touched by the step only (and by Stop once the pool has stopped).
    std::map<int32_t, int32_t> m_connections;
    mutable std::mutex m_connectionLock;  // lets tests read the map while no step runs
};
