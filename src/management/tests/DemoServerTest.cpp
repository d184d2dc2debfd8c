// The management-server fixture that scripts/services.sh runs with its demo seed, as the demo set-up uses it:
// log in, learn the database (a SQLite file), and read the same cameras through the file and through the
// server. Reads only: other tests share this server.

#include "MgmtTestSupport.h"

#include "data/DataAdapter.h"
#include "local/LocalDatabase.h"
#include "management/JovDataAdapter.h"
#include "management/NetDataAdapter.h"

#include <gtest/gtest.h>

using namespace mgmttest;

namespace {

struct DemoServer {
    zemtest::HostPort plain;
    zemtest::HostPort tls;
    std::string user;
    std::string password;
};

std::optional<DemoServer> FindDemoServer()
{
    auto plain = zemtest::Env("ZEM_TEST_MGMT");
    auto tls = zemtest::Env("ZEM_TEST_MGMT_TLS");
    auto user = zemtest::Env("ZEM_TEST_MGMT_USER");
    auto password = zemtest::Env("ZEM_TEST_MGMT_PASSWORD");
    if (!plain || !tls || !user || !password) {
        return std::nullopt;
    }
    auto p = zemtest::ParseHostPort(*plain);
    auto t = zemtest::ParseHostPort(*tls);
    if (!p || !t) {
        return std::nullopt;
    }
    return DemoServer{*p, *t, *user, *password};
}

}  // namespace

TEST_F(MgmtTest, TheDemoServerLeadsToItsSqliteFile)
{
    ZEM_REQUIRE_SERVICE(demo, FindDemoServer, "ZEM_TEST_MGMT");
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        const zemtest::HostPort& at = tls ? demo.tls : demo.plain;
        CJovDataAdapter::SetUseSecure(tls);
        ASSERT_TRUE(CJovDataAdapter::GetSupportHashPassword(at.host, at.port));
        CLoginResult login = CJovDataAdapter::Login(at.host, at.port, demo.user, demo.password, "kind=5");
        ASSERT_EQ(login.Success, 1);
        auto entries = CJovDataAdapter::GetDatabaseInformations(at.host, at.port, demo.user, demo.password);
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_EQ(entries[0].GetDBKind(), "sqlite");

        DataAdapterPtr file = CreateDataAdapter(entries[0].GetDBKind());
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Open(entries[0].GetAddress(), entries[0].GetPort(), entries[0].GetDatabaseName(),
                               entries[0].GetLoginID(), entries[0].GetPlainPassword()));
        EntityMap direct;
        ASSERT_TRUE(file->GetEntityList("TBL_Camera", direct));
        EXPECT_GE(direct.size(), 4u);

        RegisterRemoteDataAdapter();
        DataAdapterPtr remote = CreateDataAdapter("remotedb");
        ASSERT_TRUE(remote);
        ASSERT_TRUE(remote->Open(at.host, at.port, entries[0].GetDatabaseName(), demo.user, demo.password));
        EntityMap throughServer;
        ASSERT_TRUE(remote->GetEntityList("TBL_Camera", SqlCondition("WHERE `IsDeleted` = 0"), throughServer));
        ASSERT_EQ(throughServer.size(), direct.size());
        for (const auto& [key, entity] : direct) {
            ASSERT_TRUE(throughServer.count(key));
            EXPECT_EQ(throughServer.at(key)->GetColumnValues().size(), entity->GetColumnValues().size());
        }
        remote->Close();
    }
}
