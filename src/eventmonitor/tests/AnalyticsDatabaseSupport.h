#pragma once
// The program's analytics database made a private database of the test server for a test: closed events wait
// for that connection before they are finished.

#include "data/tests/DataTestSupport.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalAnalyticDBAdapter.h"

#include "TestServices.h"

// The program's analytics database connection made to a database of its own on the test server, reached through
// a proxy the test can take away and bring back; the former connection settings come back at the end.
class ScopedAnalyticsDatabase {
public:
    explicit ScopedAnalyticsDatabase(const zemtest::MariaDbService& server)
        : m_db(datatest::Backend::MariaDB, server), m_proxy(server.address.host, server.address.port)
    {
        m_ready = m_db.Open() && m_proxy.Start();
        m_former = CGlobalLocalInfo::GetInstance().Values()->AnalyticsDBConnection;
        LocalDBConnection connection;
        connection.Address = "127.0.0.1";
        connection.Port = static_cast<uint32_t>(m_proxy.Port());
        connection.Kind = "mariadb";
        connection.DBName = m_db.Name();
        connection.Login = server.user;
        connection.Password = server.password;
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.AnalyticsDBConnection = connection; });
        CGlobalAnalyticDBAdapter::GetInstance().Close();
    }
    ~ScopedAnalyticsDatabase()
    {
        CGlobalAnalyticDBAdapter::GetInstance().Close();
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.AnalyticsDBConnection = m_former; });
    }
    bool IsReady() const { return m_ready; }
    // The database goes away (its connections end with it) or comes back on the same address.
    void TakeAway() { m_proxy.Stop(); }
    bool BringBack() { return m_proxy.Start(); }

private:
    datatest::TestDatabase m_db;
    datatest::TcpProxy m_proxy;
    LocalDBConnection m_former;
    bool m_ready = false;
};
