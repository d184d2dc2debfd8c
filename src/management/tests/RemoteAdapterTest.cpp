// The remote data adapter over the management-server fixture, its rows checked in the fixture's SQLite file.

#include "MgmtTestSupport.h"

#include "data/DataAdapter.h"
#include "entity/DBSchema.h"
#include "entity/JsonSerializer.h"
#include "management/JovDataAdapter.h"
#include "management/NetDataAdapter.h"
#include "tables/devices/TBLCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace mgmttest;

namespace remotetest {

const char* const kUsers = R"("users": [{"id": "ok", "password": "ok-pass"}])";

class RemoteAdapterTest : public MgmtTest {
protected:
    // A fixture with `cameras` cameras and pages of 4 rows, and an adapter opened on it.
    void OpenOn(int cameras, const std::string& extra = std::string())
    {
        ASSERT_TRUE(m_server.Start(Dir() + "/server", std::string("{") + kUsers + ", \"page_size\": 4" + extra + "}",
                                   cameras));
        RegisterRemoteDataAdapter();
        m_adapter = CreateDataAdapter("RemoteDB");
        ASSERT_TRUE(m_adapter);
        EXPECT_EQ(m_adapter->GetAdapterType(), "REMOTEDB");
        ASSERT_TRUE(m_adapter->Open("127.0.0.1", m_server.Port(), "tovarin", "ok", "ok-pass"));
        EXPECT_TRUE(m_adapter->IsOpen());
    }

    std::string Column(const std::string& sql) const
    {
        auto lines = m_server.Query(sql);
        return lines.empty() ? std::string("<none>") : lines[0];
    }

    MgmtServer m_server;
    DataAdapterPtr m_adapter;
};

std::vector<std::string> Names(const EntityMap& entities)
{
    std::vector<std::string> names;
    for (const auto& [key, entity] : entities) {
        names.push_back(std::dynamic_pointer_cast<CTBLCamera>(entity)->GetNameColumn());
    }
    return names;
}

}  // namespace remotetest

using namespace remotetest;

TEST_F(RemoteAdapterTest, ListsPlainWide64AndStreamedInPages)
{
    OpenOn(10);
    const std::vector<Json::Value> sessions = m_server.Requests("/system/opensession.cgi");
    ASSERT_EQ(sessions.size(), 2u);  // Digest: the challenge, then the answer
    EXPECT_EQ(sessions[1]["path"].asString(), "/system/opensession.cgi?name=&log=0&dataservice=1");

    EntityMap plain;
    ASSERT_TRUE(m_adapter->GetEntityList("TBL_Camera", plain));
    ASSERT_EQ(plain.size(), 10u);
    EXPECT_EQ(std::dynamic_pointer_cast<CTBLCamera>(plain.at(3))->GetAddr(), "10.0.0.4");

    EntityMap64 wide;
    ASSERT_TRUE(m_adapter->GetEntityList("TBL_Camera", SqlCondition("WHERE `no` > 8"), wide));
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide.begin()->first, 9);

    // 10 rows in pages of 4: 3 pages, then 204; every row reaches a callback that answers true. One that answers
    // false has what it wants: the list ends there, a success.
    for (const bool more : {true, false}) {
        std::vector<int> seen;
        ASSERT_TRUE(m_adapter->GetEntityList(
            "TBL_Camera", std::nullopt,
            [&](const EntityPtr& entity, intptr_t user) {
                EXPECT_EQ(user, 77);
                seen.push_back(entity->GetKey());
                return more;
            },
            77));
        EXPECT_EQ(seen, (more ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} : std::vector<int>{1}));
    }

    auto plainLists = m_server.Requests("/data/getentitylist.cgi");
    ASSERT_EQ(plainLists.size(), 4u);
    EXPECT_EQ(
        plainLists[1]["path"].asString().rfind("/data/getentitylist.cgi?tablename=TBL_Camera&where=&sessionkey=", 0),
        0u);
    EXPECT_NE(plainLists[3]["path"].asString().find("&where=WHERE+%60no%60+%3e+8&id64=1&sessionkey="),
              std::string::npos)
        << plainLists[3]["path"].asString();
    auto streams = m_server.Requests("/data/getentitylistex.cgi");
    ASSERT_EQ(streams.size(), 4u);  // each: the challenge, then the answer
    EXPECT_NE(streams[1]["path"].asString().find("?tablename=TBL_Camera&where=&query=&sessionkey="), std::string::npos);
}

TEST_F(RemoteAdapterTest, FindAddUpdateDeleteAndRollBack)
{
    OpenOn(3);
    // Found by key, by condition and by statement; a row that is not there is no entity and no error.
    EntityPtr byKey = m_adapter->FindEntity("TBL_Camera", "no", 2);
    ASSERT_TRUE(byKey);
    EXPECT_EQ(std::dynamic_pointer_cast<CTBLCamera>(byKey)->GetNameColumn(), "Camera 2");
    EntityPtr byCondition = m_adapter->FindEntity("TBL_Camera", "`name` = " + m_adapter->QuoteLiteral("Camera 3"));
    ASSERT_TRUE(byCondition);
    EXPECT_EQ(byCondition->GetKey(), 3);
    EXPECT_TRUE(m_adapter->FindEntityEx("TBL_Camera", "SELECT * FROM TBL_Camera WHERE `no` = 1"));
    EXPECT_FALSE(m_adapter->FindEntity("TBL_Camera", "no", 99));
    EXPECT_EQ(m_adapter->GetLastError().HasError, 0);
    auto finds = m_server.Requests("/data/findentity.cgi");
    ASSERT_GE(finds.size(), 2u);
    EXPECT_EQ(finds[1]["path"].asString().rfind(
                  "/data/findentity.cgi?tablename=TBL_Camera&entityid=2&where=&query=&datatype=1&sessionkey=", 0),
              0u);

    // Added: the key the server gives comes back into the entity.
    auto camera = std::make_shared<CTBLCamera>();
    camera->SetNameColumn("Gate 'north'");
    camera->SetAddr("10.9.9.9");
    ASSERT_TRUE(m_adapter->AddEntity(*camera));
    EXPECT_EQ(camera->GetKey(), 4);
    EXPECT_EQ(Column("SELECT name || '|' || addr FROM TBL_Camera WHERE no = 4"), "Gate 'north'|10.9.9.9");
    EXPECT_EQ(m_adapter->GetEntityCount("TBL_Camera", SqlCondition("WHERE `addr` LIKE '10.9.%'")), 1);

    // Updated with a column list: only those columns change.
    camera->SetNameColumn("Gate south");
    camera->SetAddr("10.8.8.8");
    const std::vector<std::string> columns{"name"};
    ASSERT_TRUE(m_adapter->UpdateEntity(*camera, &columns));
    EXPECT_EQ(Column("SELECT name || '|' || addr FROM TBL_Camera WHERE no = 4"), "Gate south|10.9.9.9");
    ASSERT_TRUE(m_adapter->UpdateEntity(*camera, "addr"));
    EXPECT_EQ(Column("SELECT addr FROM TBL_Camera WHERE no = 4"), "10.8.8.8");
    auto updates = m_server.Requests("/data/updateentity.cgi");
    ASSERT_FALSE(updates.empty());
    const std::string body = updates.back()["body"].asString();
    EXPECT_EQ(body.rfind("{\"entity\":\"{", 0), 0u) << body;
    EXPECT_NE(body.find("\"fields\":\"{\\\"Values\\\":[\\\"addr\\\"]}\",\"sessionkey\":\""), std::string::npos) << body;
    EXPECT_EQ(body.find("\"password\""), std::string::npos) << body;  // Digest: no login in the body

    // Soft delete, then a forced one.
    ASSERT_TRUE(m_adapter->DeleteEntity(*camera, false));
    EXPECT_EQ(Column("SELECT IsDeleted FROM TBL_Camera WHERE no = 4"), "1");
    ASSERT_TRUE(m_adapter->DeleteEntity(*camera, true));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM TBL_Camera WHERE no = 4"), "0");

    // A transaction rolled back leaves the file as it was.
    ASSERT_TRUE(m_adapter->BeginTrans());
    auto temporary = std::make_shared<CTBLCamera>();
    temporary->SetNameColumn("for a moment");
    ASSERT_TRUE(m_adapter->AddEntity(*temporary));
    EXPECT_EQ(m_adapter->GetEntityCount("TBL_Camera", std::nullopt), 4);
    ASSERT_TRUE(m_adapter->RollbackTrans());
    EXPECT_EQ(Column("SELECT COUNT(*) FROM TBL_Camera"), "3");
    ASSERT_TRUE(m_adapter->BeginTrans());
    ASSERT_TRUE(m_adapter->AddEntity(*temporary));
    ASSERT_TRUE(m_adapter->CommitTrans());
    EXPECT_EQ(Column("SELECT COUNT(*) FROM TBL_Camera WHERE name = 'for a moment'"), "1");
    for (const char* cgi : {"/data/begintrans.cgi", "/data/rollbacktrans.cgi", "/data/committrans.cgi"}) {
        auto requests = m_server.Requests(cgi);
        ASSERT_FALSE(requests.empty()) << cgi;
        EXPECT_NE(requests.back()["path"].asString().find("?sessionkey="), std::string::npos);
    }
}

TEST_F(RemoteAdapterTest, MapFormsAddToTheCallersMap)
{
    OpenOn(3);
    EntityMap entities;
    entities[42] = std::make_shared<CTBLCamera>();
    ASSERT_TRUE(m_adapter->GetEntityList("TBL_Camera", entities));
    EXPECT_EQ(entities.size(), 4u);
    ASSERT_TRUE(m_adapter->GetEntityListEx("TBL_Camera", "SELECT * FROM TBL_Camera WHERE `no` <= 2", entities));
    EXPECT_EQ(entities.size(), 4u);
    EXPECT_EQ(Names(entities)[0], "Camera 1");
}

TEST_F(RemoteAdapterTest, SqlAndDdlAreRefusedWithoutARequest)
{
    OpenOn(1);
    const size_t before = m_server.WireLog().size();
    SqlColumnMap columns;
    SqlRows rows;
    std::vector<std::string> tables;
    EXPECT_FALSE(m_adapter->Execute("DELETE FROM TBL_Camera"));
    DBErrorInfo error = m_adapter->GetLastError();
    EXPECT_EQ(error.HasError, 1);
    EXPECT_EQ(error.ErrorCode, CNetDataAdapter::kErrorNotOffered);
    EXPECT_EQ(error.ErrorText, "");
    EXPECT_FALSE(m_adapter->ExecuteQuery("SELECT 1", columns, rows));
    EXPECT_FALSE(m_adapter->GetTableList("x", tables));
    EXPECT_FALSE(m_adapter->DropTable("TBL_Camera"));
    EXPECT_FALSE(m_adapter->AddField("TBL_Camera", "x", "INT", ""));
    EXPECT_FALSE(m_adapter->ChangePassword("zem", "new"));
    EXPECT_EQ(m_adapter->GetLastInsertID(), 0);
    auto camera = std::make_shared<CTBLCamera>();
    EXPECT_FALSE(m_adapter->AddEntityEx(*camera, "TBL_Camera"));
    // CreateDatabase keeps no code: the last one stays.
    ASSERT_TRUE(m_adapter->FindEntity("TBL_Camera", "no", 1));
    EXPECT_FALSE(m_adapter->CreateDatabase("a.sql", "b.sql"));
    EXPECT_EQ(m_adapter->GetLastError().HasError, 0);
    EXPECT_EQ(m_server.WireLog().size(), before + 2);  // only the find (Digest: two legs)
}

TEST_F(RemoteAdapterTest, SchemaOncePerSessionAndTheSessionClosed)
{
    OpenOn(1);
    CDBSchema& schema = m_adapter->GetDBSchema();
    EXPECT_TRUE(schema.HasTable("TBL_Camera"));
    auto column = schema.GetTable("TBL_Camera")->GetColumn("no");
    ASSERT_TRUE(column);
    EXPECT_TRUE(column->primary);
    EXPECT_TRUE(column->autoIncrement);
    m_adapter->GetDBSchema();
    EXPECT_EQ(m_server.Requests("/data/getdbschema.cgi").size(), 2u);

    m_adapter->Close();
    EXPECT_FALSE(m_adapter->IsOpen());
    auto closes = m_server.Requests("/system/closesession.cgi");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]["status"].asInt(), 200);
    EXPECT_EQ(HeaderCount(closes[0], "Authorization"), 0);
    // Without a session the transactions send nothing.
    const size_t before = m_server.WireLog().size();
    EXPECT_FALSE(m_adapter->BeginTrans());
    EXPECT_EQ(m_adapter->GetLastError().ErrorCode, CNetDataAdapter::kErrorNoSession);
    EXPECT_EQ(m_server.WireLog().size(), before);
    // After Close the schema is fetched again.
    ASSERT_TRUE(m_adapter->Open("127.0.0.1", m_server.Port(), "tovarin", "ok", "ok-pass"));
    m_adapter->GetDBSchema();
    EXPECT_EQ(m_server.Requests("/data/getdbschema.cgi").size(), 4u);
}

TEST_F(RemoteAdapterTest, FailuresKeepTheirCodesAndASuccessClearsThem)
{
    OpenOn(2, R"(, "hostile": {"mode": "garbage", "paths": ["/data/getentitycount.cgi"], "times": 2})");
    EXPECT_EQ(m_adapter->GetEntityCount("TBL_Camera", std::nullopt), 0);
    EXPECT_EQ(m_adapter->GetLastError().ErrorCode, CNetDataAdapter::kErrorCount);
    EXPECT_EQ(m_adapter->GetLastError().ErrorText, "ERROR - Error raised when get entity count.\r\n");
    EXPECT_EQ(m_adapter->GetEntityCount("TBL_Camera", std::nullopt), 2);
    EXPECT_EQ(m_adapter->GetLastError().HasError, 0);

    EntityMap64 wide;
    EXPECT_FALSE(m_adapter->GetEntityListEx("TBL_Nothing", "SELECT * FROM TBL_Nothing", wide));
    EXPECT_EQ(m_adapter->GetLastError().HasError, 0);  // the 64-bit statement list keeps no code
    EntityMap narrow;
    EXPECT_FALSE(m_adapter->GetEntityListEx("TBL_Nothing", "SELECT * FROM TBL_Nothing", narrow));
    EXPECT_EQ(m_adapter->GetLastError().ErrorCode, CNetDataAdapter::kErrorList);

    auto camera = std::make_shared<CTBLCamera>();
    camera->SetKey(1);
    m_server.Query("DROP TABLE TBL_Camera");
    EXPECT_FALSE(m_adapter->UpdateEntity(*camera, nullptr));
    EXPECT_EQ(m_adapter->GetLastError().ErrorCode, CNetDataAdapter::kErrorUpdate);
    EXPECT_FALSE(m_adapter->AddEntity(*camera));
    EXPECT_EQ(m_adapter->GetLastError().ErrorCode, CNetDataAdapter::kErrorAdd);
    EXPECT_FALSE(m_adapter->DeleteEntity(*camera, true));
    EXPECT_EQ(m_adapter->GetLastError().ErrorCode, CNetDataAdapter::kErrorDelete);
    EXPECT_FALSE(m_adapter->FindEntity("TBL_Camera", "no", 1));
    EXPECT_EQ(m_adapter->GetLastError().ErrorCode, CNetDataAdapter::kErrorFind);
}

// Whatever kept the session from opening, the code is 3; only a server that did not answer (no reply, a 5xx, 408
// or 429) leaves an error that may go once asked again.
TEST_F(MgmtTest, ARefusedSessionIsCodeThree)
{
    const struct {
        const char* name;
        const char* scenario;
        bool unanswered;
        int32_t portAbove = 0;  // added to the server's port
    } cases[] = {
        {"refused", R"("refuse_session": true)", false},
        // Not the server's port again, 65536 further on: no port at all.
        {"a port above 65535", R"("refuse_session": false)", false, 65536},
        {"asked wrongly", R"("force_status": {"/system/opensession.cgi": 400})", false},
        {"cannot serve now", R"("force_status": {"/system/opensession.cgi": 503})", true},
        {"failed inside", R"("force_status": {"/system/opensession.cgi": 500})", true},
        {"gave up waiting for the request", R"("force_status": {"/system/opensession.cgi": 408})", true},
        {"asked too often", R"("force_status": {"/system/opensession.cgi": 429})", true},
        {"no reply", R"("hostile": {"mode": "drop", "paths": ["/system/opensession.cgi"]})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/server-" + std::to_string(&c - cases),
                                 std::string("{") + kUsers + ", " + c.scenario + "}"));
        CNetDataAdapter adapter;
        EXPECT_FALSE(adapter.Open("127.0.0.1", server.Port() + c.portAbove, "tovarin", "ok", "ok-pass"));
        EXPECT_FALSE(adapter.IsOpen());
        EXPECT_EQ(adapter.GetLastError().ErrorCode, CNetDataAdapter::kErrorOpenSession);
        EXPECT_EQ(adapter.GetLastError().ErrorText, "ERROR - Error raised when open session\r\n");
        EXPECT_EQ(adapter.IsLastErrorUnanswered(), c.unanswered);
        EXPECT_FALSE(adapter.RollbackTrans());
        EXPECT_EQ(adapter.GetLastError().ErrorCode, CNetDataAdapter::kErrorNoSession);
        EXPECT_FALSE(adapter.IsLastErrorUnanswered());
    }
}

// A find, list or count the server did not answer (the connection dropped, a 503) may go once asked again, as a
// session that was not answered may; one it refused may not.
TEST_F(MgmtTest, AStatementTheServerDidNotAnswerIsUnanswered)
{
    enum class Call { Find, List, Count };
    const struct {
        const char* name;
        Call call;
        const char* scenario;
        bool unanswered;
    } cases[] = {
        {"find dropped", Call::Find, R"("hostile": {"mode": "drop", "paths": ["/data/findentity.cgi"]})", true},
        {"list dropped", Call::List, R"("hostile": {"mode": "drop", "paths": ["/data/getentitylist.cgi"]})", true},
        {"count dropped", Call::Count, R"("hostile": {"mode": "drop", "paths": ["/data/getentitycount.cgi"]})", true},
        {"find cannot be served now", Call::Find, R"("force_status": {"/data/findentity.cgi": 503})", true},
        {"list cannot be served now", Call::List, R"("force_status": {"/data/getentitylist.cgi": 503})", true},
        {"find refused", Call::Find, R"("force_status": {"/data/findentity.cgi": 403})", false},
        {"list refused", Call::List, R"("force_status": {"/data/getentitylist.cgi": 403})", false},
        {"count refused", Call::Count, R"("force_status": {"/data/getentitycount.cgi": 403})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/server-" + std::to_string(&c - cases),
                                 std::string("{") + kUsers + ", " + c.scenario + "}", 1));
        CNetDataAdapter adapter;
        ASSERT_TRUE(adapter.Open("127.0.0.1", server.Port(), "tovarin", "ok", "ok-pass"));
        EntityMap entities;
        switch (c.call) {
        case Call::Find:
            EXPECT_FALSE(adapter.FindEntity("TBL_Camera", "no", 1));
            EXPECT_EQ(adapter.GetLastError().ErrorCode, CNetDataAdapter::kErrorFind);
            break;
        case Call::List:
            EXPECT_FALSE(adapter.GetEntityList("TBL_Camera", entities));
            EXPECT_EQ(adapter.GetLastError().ErrorCode, CNetDataAdapter::kErrorList);
            break;
        case Call::Count:
            EXPECT_EQ(adapter.GetEntityCount("TBL_Camera", std::nullopt), 0);
            EXPECT_EQ(adapter.GetLastError().ErrorCode, CNetDataAdapter::kErrorCount);
            break;
        }
        EXPECT_EQ(adapter.IsLastErrorUnanswered(), c.unanswered);
    }
}

TEST_F(MgmtTest, RemoteAdapterOverTlsInQueryMode)
{
    if (!MgmtTest::Tls()) {
        ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_HTTPS"));
    }
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server", std::string("{\"auth\": \"uri\", ") + kUsers + ", \"page_size\": 2}",
                             5, true));
    CJovDataAdapter::SetUseSecure(true);
    CJovDataAdapter::SetAuthMode(3);
    CNetDataAdapter adapter;
    ASSERT_TRUE(adapter.Open("127.0.0.1", server.TlsPort(), "tovarin", "ok", "ok-pass"));
    int rows = 0;
    ASSERT_TRUE(
        adapter.GetEntityList("TBL_Camera", std::nullopt, [&](const EntityPtr&, intptr_t) { return ++rows; }, 0));
    EXPECT_EQ(rows, 5);
    auto camera = std::make_shared<CTBLCamera>();
    camera->SetNameColumn("over TLS");
    ASSERT_TRUE(adapter.AddEntity(*camera));
    EXPECT_EQ(camera->GetKey(), 6);
    for (const Json::Value& r : server.WireLog()) {
        EXPECT_TRUE(r["tls"].asBool());
    }
    // The query mode also puts the login into the add body.
    auto adds = server.Requests("/data/addentity.cgi");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_NE(adds[0]["body"].asString().find("\"id\":\"ok\",\"password\":\"ok-pass\",\"sessionkey\":"),
              std::string::npos);
    EXPECT_NE(adds[0]["path"].asString().find("id=ok&password=ok-pass"), std::string::npos);
    auto streams = server.Requests("/data/getentitylistex.cgi");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams[0]["path"].asString().find("&id=ok&password=ok-pass"), std::string::npos);
}

TEST_F(RemoteAdapterTest, OneAdapterSharedByThreads)
{
    OpenOn(6);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                bool ok = true;
                switch ((t + i) % 3) {
                case 0:
                    ok = m_adapter->FindEntity("TBL_Camera", "no", 1 + i) != nullptr;
                    break;
                case 1:
                    ok = m_adapter->GetEntityCount("TBL_Camera", std::nullopt) == 6;
                    break;
                default: {
                    int rows = 0;
                    ok = m_adapter->GetEntityList("TBL_Camera", std::nullopt,
                                                  [&](const EntityPtr&, intptr_t) { return ++rows > 0; }, 0) &&
                         rows == 6;
                }
                }
                failures += ok ? 0 : 1;
            }
        });
    }
    // The last error and the settings are read while requests run.
    std::thread reader([&] {
        while (!stop) {
            (void)m_adapter->GetLastError();
            (void)m_adapter->IsOpen();
            (void)CJovDataAdapter::GetAuthMode();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
}

// A store over the remote adapter loads a list whose entities stay within their bound, and refuses one past it
// with a line: 60 MB of rows that name their key alone would make entities of some 12 GB. Each list is loaded in a
// child process, so that its memory is its own: its peak grows by at most the reply's text and the bound's worth
// of entities (measured: about 210 MiB for the 60 MB list), and a list that is not bounded ends on the child's
// address-space limit rather than on the machine's memory. Asked by several threads at once (a load and finds, as
// a client's start-up and its database checker ask for their clients table), the list is held once at a time and
// what each refusal built is given back: the peak is still one list's.
TEST_F(MgmtTest, AStoresRemoteListIsBoundedByTheMemoryItsEntitiesTake)
{
    constexpr size_t kMiB = size_t{1} << 20;
    constexpr size_t kPeakGrowth = 300 * kMiB;
    const struct {
        const char* what;
        size_t bytes;
        std::string row;  // the members of each row beside its key, as the fixture writes them
        bool loads;
        int threads;  // the first loads the table, the others ask the store for lists of it
    } lists[] = {
        {"60 MB of rows naming their key alone", 60 * kMiB, "", false, 1},
        {"60 MB of rows asked by three threads at once", 60 * kMiB, "", false, 3},
        {"a megabyte of named cameras", kMiB, R"("name":"Camera","addr":"10.0.0.1")", true, 1},
    };
    RegisterRemoteDataAdapter();
    const std::string refusal = "The entities of a 'TBL_Camera' list would take more than " +
                                std::to_string(CJsonSerializer::kMaxListEntityBytes / kMiB) + " MiB";
    for (size_t n = 0; n < std::size(lists); ++n) {
        const auto& list = lists[n];
        SCOPED_TRACE(list.what);
        MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/server" + std::to_string(n),
                                 std::string("{") + kUsers + R"(, "big_list": {"bytes": )" +
                                     std::to_string(list.bytes) + R"(, "row": {)" + list.row + "}}}",
                                 1));
        const size_t refusedBefore = LogLinesWith(refusal).size();
        const std::string result = Dir() + "/result" + std::to_string(n);
        std::optional<CDBDataStore> database;
        CDataStore store;
        const MeasuredWork work = MeasureInChild(
            result,
            [&] {
                database.emplace("remotedb");
                store.SetDataService(&*database);
                return database->Open("127.0.0.1", server.Port(), "tovarin", "ok", "ok-pass");
            },
            [&] {
                std::vector<std::thread> others;
                for (int t = 1; t < list.threads; ++t) {
                    others.emplace_back([&store, &database] {
                        database->GetConnectionID();  // a session of its own, as the database checker's
                        EntityMap found;
                        store.QueryEntityList("TBL_Camera", std::string("WHERE no > 0"), found);
                    });
                }
                const EntityMap rows = store.GetEntityList("TBL_Camera");
                for (std::thread& other : others) {
                    other.join();
                }
                return std::pair<int64_t, int64_t>(rows.size(), rows.empty() ? 0 : rows.rbegin()->first);
            });
        ASSERT_EQ(work.ended, 0) << "125 or 134: the child ran out of its address space";
        const size_t growth = work.growth;
        const size_t rows = static_cast<size_t>(work.first);
        const auto lastKey = static_cast<int32_t>(work.second);
        // The fixture writes rows numbered 1.. , each as long as the row of key 1000000 and a comma.
        const std::string longest = "{\"no\":\"1000000\"" + (list.row.empty() ? "" : "," + list.row) + "}";
        const size_t expected = list.loads ? list.bytes / (longest.size() + 1) : 0;
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(lastKey, static_cast<int32_t>(expected));
        EXPECT_EQ(LogLinesWith(refusal).size() > refusedBefore, !list.loads);
        if (!list.loads && !zemtest::UnderSanitizer()) {
            EXPECT_LT(growth, kPeakGrowth) << "grew by " << growth / kMiB << " MiB";
        }
        std::printf("%s: %zu rows, the peak grew by %zu MiB\n", list.what, rows, growth / kMiB);
    }
}

// A find or a schema is read through a document tree, which takes some twenty times its text: a reply past the
// tree's bound is refused with a line, its text held once; one within it is read as before. Each reply is read
// in a child process, so that its memory is its own: a refused reply of 60 MB grows the peak by the reply as
// received (measured: about 70 MiB) and less than two copies of it, where the tree would have taken gigabytes
// (the child's address-space limit ends it then).
TEST_F(MgmtTest, FindAndSchemaRepliesPastTheTreesBoundAreRefused)
{
    constexpr size_t kMiB = size_t{1} << 20;
    constexpr size_t kPeakGrowth = 120 * kMiB;
    const struct {
        const char* what;
        bool schema;
        size_t bytes;
        bool read;
    } replies[] = {
        {"a find of 60 MB", false, 60 * kMiB, false},
        {"a schema of 60 MB", true, 60 * kMiB, false},
        {"a find of a megabyte", false, kMiB, true},
        {"a schema of a megabyte", true, kMiB, true},
    };
    const std::string refusal =
        "a document tree is read only up to " + std::to_string(CJsonSerializer::kMaxTreeBytes / kMiB) + " MiB";
    for (size_t n = 0; n < std::size(replies); ++n) {
        const auto& reply = replies[n];
        SCOPED_TRACE(reply.what);
        MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/server" + std::to_string(n),
                                 std::string("{") + kUsers + R"(, "big_reply": {"bytes": )" +
                                     std::to_string(reply.bytes) + "}}",
                                 1));
        const size_t refusedBefore = LogLinesWith(refusal).size();
        const std::string result = Dir() + "/result" + std::to_string(n);
        const MeasuredWork work = MeasureInChild(
            result, [] { return true; },
            [&] {
                if (reply.schema) {
                    CDBSchema schema;
                    const bool read = CJovDataAdapter::GetDBSchema("127.0.0.1", server.Port(), "ok", "ok-pass", schema);
                    const auto table = schema.GetTable("TBL_Camera");
                    return std::pair<int64_t, int64_t>(read, table ? table->GetColumnNames().size() : 0);
                }
                EntityPtr entity;
                const bool read = CJovDataAdapter::FindEntity("127.0.0.1", server.Port(), "ok", "ok-pass",
                                                              "TBL_Camera", 1, "", "", entity, "");
                return std::pair<int64_t, int64_t>(read, entity ? entity->GetKey() : 0);
            });
        ASSERT_EQ(work.ended, 0) << "125 or 134: the child ran out of its address space";
        const size_t growth = work.growth;
        const bool read = work.first != 0;
        const auto found = static_cast<size_t>(work.second);  // the entity's key, or the schema's columns
        // The fixture's schema writes as many columns as there are, each as long as that of "c1000000" with its
        // comma, between its head and its tail.
        const size_t around =
            std::string(R"({"adaptertype":"SQLITE","name":"big","tables":[{"name":"TBL_Camera","columns":[)").size() +
            std::string("]}]}").size();
        const size_t columns =
            (reply.bytes - around) / (std::string(R"({"field":"c1000000","type":"int"})").size() + 1);
        EXPECT_EQ(read, reply.read);
        EXPECT_EQ(found, !reply.read ? 0 : reply.schema ? columns : 1);
        EXPECT_EQ(LogLinesWith(refusal).size() > refusedBefore, !reply.read);
        if (!reply.read && !zemtest::UnderSanitizer()) {
            EXPECT_LT(growth, kPeakGrowth) << "grew by " << growth / kMiB << " MiB";
        }
        std::printf("%s: the peak grew by %zu MiB\n", reply.what, growth / kMiB);
    }
}
