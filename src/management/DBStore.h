#pragma once
// The one place through which the whole client reaches the configuration database the management server named
// at login: a main half (the configuration database) and a face-recognition half ("<analytics db>_fr" on the
// analytics database server), each a database data service with a cached client store over it. Every facade
// and window reads the main half's client store. Only the global load opens the halves; the connections go
// with the object, but for the face-recognition half's, which a move of the analytics database closes. The
// login sets the logged-in user on the main client store before the load, so every table is read as that
// user's working set.

#include "data/DBDataStore.h"
#include "tables/client/ClientDataStore.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CDBStore {
public:
    static constexpr int kMainStore = 0;
    static constexpr int kFRStore = 1;

    // The process-wide store, created on first use with both halves closed.
    static CDBStore& GetInstance();

    // A store of its own (tests); the program uses GetInstance.
    CDBStore();
    ~CDBStore();
    CDBStore(const CDBStore&) = delete;
    CDBStore& operator=(const CDBStore&) = delete;

    // Opens the main half on the database; true when its client store is then open. An empty address, kind or
    // database name is refused (last error "Failed to open DB store"); an empty login or password is passed on.
    // A second call opens a further connection with the new values.
    bool Open(const std::string& login, const std::string& password, const std::string& address, int32_t port,
              const std::string& kind, const std::string& database);
    // The same for the face-recognition half ("Failed to open FR DB store").
    bool OpenFR(const std::string& login, const std::string& password, const std::string& address, int32_t port,
                const std::string& kind, const std::string& database);
    // Closes every connection of the face-recognition half and empties its cache: the next OpenFR opens it on
    // another database. A holder of an old connection keeps a valid, closed object.
    void CloseFR();
    // Whether the half (kMainStore or kFRStore) is open; another kind logs "Unknown type (%d)" and is false.
    bool IsConnectionOpened(int kind);
    // Whether the half's last open failed because its database did not answer (IDataAdapter::IsLastErrorUnanswered):
    // opened again later, it may. False after an open that succeeded, or was refused.
    bool IsLastOpenUnanswered(int kind);

    CClientDataStore& GetClientDataStore() { return m_main.client; }
    CClientDataStore& GetFRClientDataStore() { return m_fr.client; }

private:
    // The client store goes before its database (members are destroyed in reverse order).
    struct Half {
        CDBDataStore database;
        CClientDataStore client;
        std::atomic<bool> openUnanswered{false};
    };
    // The half of kMainStore or kFRStore; none for another kind.
    Half* FindHalf(int kind);
    bool OpenHalf(Half& half, bool fr, const std::string& login, const std::string& password,
                  const std::string& address, int32_t port, const std::string& kind, const std::string& database);

    // Serialises opens of a half; the client stores guard their own caches.
    std::mutex m_openLock;
    Half m_main;
    Half m_fr;
};
