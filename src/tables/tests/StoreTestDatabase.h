#pragma once
// A database of one test's own on the test MariaDB server, holding every table of the tables library (the
// generated schema script), with data services and stores over it.

#include "data/DBDataStore.h"
#include "data/DataAdapter.h"

#include "TestServices.h"

#include <memory>
#include <string>

namespace tablestest {

class StoreTestDatabase {
public:
    explicit StoreTestDatabase(zemtest::MariaDbService server);
    // Drops the database.
    ~StoreTestDatabase();
    StoreTestDatabase(const StoreTestDatabase&) = delete;
    StoreTestDatabase& operator=(const StoreTestDatabase&) = delete;

    // Creates the database and its tables; false with Error() telling why.
    bool Open();
    const std::string& Error() const { return m_error; }
    const std::string& Name() const { return m_name; }

    // A new data service on the database (its own connections); none when it does not open.
    std::unique_ptr<CDBDataStore> OpenService();
    // An adapter of the test's own on the database, for seeding and checking rows beside the stores.
    IDataAdapter& Adapter() { return *m_adapter; }
    // The first column of the first row of the query; "<none>" when there is no row or the query fails.
    std::string QueryText(const std::string& statement);

private:
    zemtest::MariaDbService m_server;
    std::string m_name;
    bool m_created = false;
    DataAdapterPtr m_adapter;
    std::string m_error;
};

// A text no other test or run uses, for markers in shared logs.
std::string UniqueMarker(const std::string& prefix);

}  // namespace tablestest
