// The login and the database-information request against the management-server fixture (Digest, query and
// Digest-refusing modes, over plain HTTP and over TLS) and against Apache httpd's Digest.

#include "MgmtTestSupport.h"

#include "core/HashCalculator.h"
#include "core/StringCipher.h"
#include "local/LocalDatabase.h"
#include "management/JovDataAdapter.h"
#include "net/SecureSock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace mgmttest;

namespace logintest {

std::string ToText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value User(const std::string& id, const std::string& password)
{
    Json::Value user;
    user["id"] = id;
    user["password"] = password;
    return user;
}

Json::Value UserWithStatus(const std::string& id, int status, bool policy = false)
{
    Json::Value user = User(id, "pw");
    user["status"] = status;
    if (policy) {
        user["policy"]["UseAuthFailPolicy"] = 1;
        user["policy"]["RemainTryCount"] = 2;
        user["policy"]["UseDailyAuthFailPolicy"] = 1;
        user["policy"]["RemainDailyTryCount"] = 4;
    }
    return user;
}

enum class Fixture { Digest, Query, DigestRefuse };

struct LoginRow {
    const char* name;
    Fixture fixture;
    int startMode;
    const char* user;
    const char* password;
    int success;
    int code;
    int policy[4];
    int modeAfter;
    size_t requests;  // login requests on the wire
};

const LoginRow kLoginRows[] = {
    {"digest accepted", Fixture::Digest, 2, "ok", "ok-pass", 1, 0, {}, 2, 2},
    {"digest wrong password", Fixture::Digest, 2, "ok", "wrong", 0, -100, {}, 2, 2},
    {"computer not registered", Fixture::Digest, 2, "othermac", "pw", 0, -105, {}, 2, 2},
    {"status 3", Fixture::Digest, 2, "s3", "pw", 0, -101, {}, 2, 2},
    {"status 4", Fixture::Digest, 2, "s4", "pw", 0, -102, {}, 2, 2},
    {"status 5", Fixture::Digest, 2, "s5", "pw", 0, -103, {}, 2, 2},
    {"status 6", Fixture::Digest, 2, "s6", "pw", 0, -104, {}, 2, 2},
    {"status 7", Fixture::Digest, 2, "s7", "pw", 0, -106, {}, 2, 2},
    {"status 8", Fixture::Digest, 2, "s8", "pw", 0, -105, {}, 2, 2},
    {"status 9", Fixture::Digest, 2, "s9", "pw", 0, -107, {}, 2, 2},
    {"status 0 with the fail policy", Fixture::Digest, 2, "s0", "pw", 0, 100, {1, 2, 1, 4}, 2, 2},
    {"status 3 leaves the policy out", Fixture::Digest, 2, "s3p", "pw", 0, -101, {}, 2, 2},
    {"status 11", Fixture::Digest, 2, "s11", "pw", 0, 100, {}, 2, 2},
    {"query accepted", Fixture::Query, 3, "ok", "ok-pass", 1, 0, {}, 3, 1},
    {"query wrong password", Fixture::Query, 3, "ok", "wrong", 0, -100, {}, 3, 1},
    {"status 2 in query mode", Fixture::Query, 3, "s2", "pw", 0, 100, {}, 3, 1},
    {"digest refused, query accepted", Fixture::DigestRefuse, 2, "ok", "ok-pass", 1, 0, {}, 3, 3},
    {"refused twice", Fixture::DigestRefuse, 2, "twice", "pw", 0, 100, {}, 2, 3},
};

class LoginMatrixTest : public MgmtTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Tls() const { return GetParam(); }

    bool StartFixtures()
    {
        auto macs = AdapterItems();
        if (!macs) {
            return false;
        }
        Json::Value digest;
        digest["auth"] = "digest";
        Json::Value ok = User("ok", "ok-pass");
        for (const std::string& item : *macs) {
            ok["mac_items"].append(item);
        }
        digest["users"].append(ok);
        Json::Value other = User("othermac", "pw");
        other["mac_items"].append("not-this-computer");
        digest["users"].append(other);
        for (int status : {3, 4, 5, 6, 7, 8, 9, 11}) {
            digest["users"].append(UserWithStatus("s" + std::to_string(status), status));
        }
        digest["users"].append(UserWithStatus("s0", 0, true));
        digest["users"].append(UserWithStatus("s3p", 3, true));

        Json::Value query;
        query["auth"] = "uri";
        query["users"].append(User("ok", "ok-pass"));
        query["users"].append(UserWithStatus("s2", 2));

        Json::Value refuse;
        refuse["auth"] = "digest-refuse";
        refuse["users"].append(User("ok", "ok-pass"));
        refuse["users"].append(UserWithStatus("twice", 2));

        return m_servers[0].Start(Dir() + "/digest", ToText(digest), 1, Tls()) &&
               m_servers[1].Start(Dir() + "/query", ToText(query), 1, Tls()) &&
               m_servers[2].Start(Dir() + "/refuse", ToText(refuse), 1, Tls());
    }

    // The enciphered MAC items of the test adapters, from the openssl command line.
    std::optional<std::vector<std::string>> AdapterItems()
    {
        std::vector<std::string> items;
        for (const std::string& mac : AdapterMacs()) {
            auto item = OracleCipher(mac, Dir());
            if (!item) {
                return std::nullopt;
            }
            items.push_back(*item);
        }
        return items;
    }

    MgmtServer& Server(Fixture f) { return m_servers[static_cast<int>(f)]; }
    int PortOf(Fixture f) { return Tls() ? Server(f).TlsPort() : Server(f).Port(); }

    MgmtServer m_servers[3];
};

}  // namespace logintest

using namespace logintest;

TEST_P(LoginMatrixTest, EveryResultCodeAndTheWire)
{
    if (Tls() && !MgmtTest::Tls()) {
        ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_HTTPS"));
    }
    ASSERT_TRUE(StartFixtures());
    auto items = AdapterItems();
    ASSERT_TRUE(items);
    std::string body = "<LoginInfo>\r\n\t<TwoFAInfo>\r\n\t\t<MacAddressList>\r\n\t\t\t<EncType>1</EncType>\r\n";
    for (const std::string& item : *items) {
        body += "\t\t\t<MacAddressItem>" + item + "</MacAddressItem>\r\n";
    }
    body += "\t\t</MacAddressList>\r\n\t</TwoFAInfo>\r\n</LoginInfo>\r\n\r\n";

    for (const LoginRow& row : kLoginRows) {
        SCOPED_TRACE(row.name);
        ResetAdapterSettings();
        CJovDataAdapter::SetAdapterSource([] {
            std::vector<NetworkAdapterInfo> adapters;
            for (const std::string& mac : AdapterMacs()) {
                adapters.push_back({"eth", "", mac, ""});
            }
            return adapters;
        });
        CJovDataAdapter::SetUseSecure(Tls());
        // Over plain HTTP the login may go in the query only where the installation allows it.
        CJovDataAdapter::SetAllowQueryLoginWithoutTls(!Tls());
        CJovDataAdapter::SetAuthMode(row.startMode);
        const size_t before = Server(row.fixture).Requests("/system/login.cgi").size();

        CLoginResult result =
            CJovDataAdapter::Login("127.0.0.1", PortOf(row.fixture), row.user, row.password, "kind=5");
        EXPECT_EQ(result.Success, row.success);
        EXPECT_EQ(result.ResultCode, row.code);
        EXPECT_EQ(result.UseAuthFailPolicy, row.policy[0]);
        EXPECT_EQ(result.RemainTryCount, row.policy[1]);
        EXPECT_EQ(result.UseDailyAuthFailPolicy, row.policy[2]);
        EXPECT_EQ(result.RemainDailyTryCount, row.policy[3]);
        EXPECT_EQ(CJovDataAdapter::GetAuthMode(), row.modeAfter);

        auto requests = Server(row.fixture).Requests("/system/login.cgi");
        ASSERT_EQ(requests.size() - before, row.requests);
        for (size_t i = before; i < requests.size(); ++i) {
            const Json::Value& r = requests[i];
            EXPECT_EQ(r["method"].asString(), "POST");
            EXPECT_EQ(r["tls"].asBool(), Tls());
            EXPECT_EQ(Header(r, "User-Agent"), "OVIX");
            EXPECT_EQ(HeaderCount(r, "Content-Type"), 0);
            EXPECT_EQ(Header(r, "Content-Length"), std::to_string(r["body_length"].asInt()));
            EXPECT_EQ(r["body"].asString(), body);
            const bool query = r["path"].asString().find("&id=") != std::string::npos;
            const std::string expectedPath = "/system/login.cgi?method=get&kind=5" +
                                             (query ? "&id=" + std::string(row.user) + "&password=" + row.password
                                                    : std::string());
            EXPECT_EQ(r["path"].asString(), expectedPath);
            // The Digest leg answers the challenge of the one before it.
            EXPECT_EQ(Header(r, "Authorization").rfind("Digest ", 0) == 0, !query && (i - before) % 2 == 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transport, LoginMatrixTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

TEST_F(MgmtTest, TheLoginStaysOutOfUrlsOnPlainHttp)
{
    MgmtServer query;
    MgmtServer refuse;
    ASSERT_TRUE(query.Start(Dir() + "/query", R"({"auth": "uri", "users": [{"id": "ok", "password": "ok-pass"}]})"));
    ASSERT_TRUE(refuse.Start(Dir() + "/refuse",
                             R"({"auth": "digest-refuse", "users": [{"id": "ok", "password": "ok-pass"}]})"));

    CJovDataAdapter::SetAuthMode(3);
    CLoginResult result = CJovDataAdapter::Login("127.0.0.1", query.Port(), "ok", "ok-pass", "kind=5");
    EXPECT_EQ(result.ResultCode, kLoginNotSentInsecure);
    EXPECT_TRUE(query.Requests("/system/login.cgi").empty());
    EXPECT_TRUE(CJovDataAdapter::GetDatabaseInformations("127.0.0.1", query.Port(), "ok", "ok-pass").empty());
    EXPECT_TRUE(query.WireLog().empty());

    // A refused Digest does not fall back to the query on plain HTTP.
    CJovDataAdapter::SetAuthMode(2);
    result = CJovDataAdapter::Login("127.0.0.1", refuse.Port(), "ok", "ok-pass", "kind=5");
    EXPECT_EQ(result.ResultCode, kLoginNotSentInsecure);
    EXPECT_EQ(CJovDataAdapter::GetAuthMode(), 2);
    for (const Json::Value& r : refuse.WireLog()) {
        EXPECT_EQ(r["path"].asString().find("password="), std::string::npos) << r["path"].asString();
    }

    // With the installation's consent it does, and the mode that worked is kept.
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    result = CJovDataAdapter::Login("127.0.0.1", refuse.Port(), "ok", "ok-pass", "kind=5");
    EXPECT_EQ(result.Success, 1);
    EXPECT_EQ(CJovDataAdapter::GetAuthMode(), 3);
}

TEST_F(MgmtTest, AnUnverifiedTlsPeerIsNotLoggedInTo)
{
    auto http = MgmtTest::Tls();
    if (!http) {
        ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_HTTPS"));
    }
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server", R"({"users": [{"id": "ok", "password": "ok-pass"}]})", 1, true));
    CJovDataAdapter::SetUseSecure(true);
    CSecureSock::SetCaFile("");
    CLoginResult result = CJovDataAdapter::Login("127.0.0.1", server.TlsPort(), "ok", "ok-pass", "kind=5");
    EXPECT_EQ(result.ResultCode, kLoginUnreachable);
    EXPECT_TRUE(server.WireLog().empty());
    CSecureSock::SetCaFile(http->caFile);
    EXPECT_EQ(CJovDataAdapter::Login("127.0.0.1", server.TlsPort(), "ok", "ok-pass", "kind=5").Success, 1);
}

TEST_F(MgmtTest, UnreachableAndUnreadableServersGiveMinusOne)
{
    const int closedPort = zemtest::FreeTcpPort();
    CLoginResult result = CJovDataAdapter::Login("127.0.0.1", closedPort, "ok", "ok-pass", "kind=5");
    EXPECT_EQ(result.Success, 0);
    EXPECT_EQ(result.ResultCode, -1);

    CJovDataAdapter::SetTimeouts(JovTimeouts());  // the installation's own login deadline
    MgmtServer silent;
    ASSERT_TRUE(silent.Start(Dir() + "/silent", R"({"users": [{"id": "ok", "password": "ok-pass"}],
                                                    "hostile": {"mode": "silent"}})"));
    const auto start = std::chrono::steady_clock::now();
    result = CJovDataAdapter::Login("127.0.0.1", silent.Port(), "ok", "ok-pass", "kind=5");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.ResultCode, -1);
    EXPECT_LE(seconds, 7.0);

}

// A refusal whose reply cannot be read (it is not XML) is still a refusal, told by its status: only a status that
// refuses nothing (IsJovUnanswered) makes it a server that did not answer.
TEST_F(MgmtTest, AnUnreadableLoginReplyIsToldByItsStatus)
{
    const struct {
        const char* name;
        const char* scenario;
        int status;
        int32_t code;
    } cases[] = {
        {"refused", R"("users": [{"id": "ok", "password": "pw", "status": 3}])", 403, kLoginRefused},
        {"not authorised", R"("users": [{"id": "ok", "password": "pw"}], "force_status": {"/system/login.cgi": 401})",
         401, kLoginRefused},
        {"cannot serve now",
         R"("users": [{"id": "ok", "password": "pw"}], "force_status": {"/system/login.cgi": 503})", 503,
         kLoginUnreachable},
        {"asked too often",
         R"("users": [{"id": "ok", "password": "pw"}], "force_status": {"/system/login.cgi": 429})", 429,
         kLoginUnreachable},
    };
    CJovDataAdapter::SetAuthMode(3);
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MgmtServer garbage;
        ASSERT_TRUE(garbage.Start(Dir() + "/garbage-" + std::to_string(&c - cases),
                                  std::string(R"({"auth": "uri", )") + c.scenario +
                                      R"(, "hostile": {"mode": "garbage"}})"));
        const CLoginResult result = CJovDataAdapter::Login("127.0.0.1", garbage.Port(), "ok", "pw", "kind=5");
        EXPECT_EQ(result.Success, 0);
        EXPECT_EQ(result.HttpStatus, c.status);
        EXPECT_EQ(result.ResultCode, c.code);
    }
}

TEST_F(MgmtTest, AHashedPasswordGoesAsItsSha256Hex)
{
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server", R"({"auth": "uri", "hash_support": true,
        "users": [{"id": "hashed", "password": "typed secret", "hashed": true}]})"));
    CJovDataAdapter::SetAuthMode(3);
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    ASSERT_TRUE(CJovDataAdapter::GetSupportHashPassword("127.0.0.1", server.Port()));
    // What the login loop does when the server takes hashed passwords.
    const std::string hashed = CHashCalculator().GetHash("typed secret");
    EXPECT_EQ(CJovDataAdapter::Login("127.0.0.1", server.Port(), "hashed", hashed, "kind=5").Success, 1);
    EXPECT_EQ(CJovDataAdapter::Login("127.0.0.1", server.Port(), "hashed", "typed secret", "kind=5").ResultCode, -100);

    std::string oracle;
    ASSERT_EQ(zemtest::RunProgram({"sh", "-c", "printf %s 'typed secret' | openssl dgst -sha256 -r"}, &oracle), 0);
    oracle = oracle.substr(0, 64);
    auto logins = server.Requests("/system/login.cgi");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0]["path"].asString(), "/system/login.cgi?method=get&kind=5&id=hashed&password=" + oracle);
    // The probe asks without credentials.
    auto probes = server.Requests("/system/support.cgi");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0]["path"].asString(), "/system/support.cgi?function=hashpassword");
    EXPECT_EQ(HeaderCount(probes[0], "Authorization"), 0);
}

TEST_F(MgmtTest, HashedPasswordSupportNeedsTwoHundredAndNoResultCode)
{
    // The status tells a server that said no from one that did not answer.
    const struct {
        const char* scenario;
        bool expected;
        int status;
        bool unanswered;
    } cases[] = {
        {R"({"hash_support": true})", true, 200, false},
        {R"({"hash_support": false})", false, 404, false},
        {R"({"hash_support": "coded"})", false, 200, false},
        {R"({"hash_support": true, "force_status": {"/system/support.cgi": 503}})", false, 503, true},
        {R"({"hash_support": true, "force_status": {"/system/support.cgi": 500}})", false, 500, true},
        // It gave up waiting for the question, or is asked too often: asked later, it may answer.
        {R"({"hash_support": true, "force_status": {"/system/support.cgi": 408}})", false, 408, true},
        {R"({"hash_support": true, "force_status": {"/system/support.cgi": 429}})", false, 429, true},
        // Said no to the question itself.
        {R"({"hash_support": true, "force_status": {"/system/support.cgi": 400}})", false, 400, false},
        {R"({"hash_support": true, "hostile": {"mode": "drop"}})", false, kJovNoReply, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/s" + std::to_string(&c - cases), c.scenario));
        int status = 0;
        EXPECT_EQ(CJovDataAdapter::GetSupportHashPassword("127.0.0.1", server.Port(), &status), c.expected);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(IsJovUnanswered(status), c.unanswered);
    }
    int status = 0;
    EXPECT_FALSE(CJovDataAdapter::GetSupportHashPassword("127.0.0.1", zemtest::FreeTcpPort(), &status));
    EXPECT_EQ(status, kJovNoReply);
}

TEST_F(MgmtTest, DatabaseInformation)
{
    const std::string entry = R"({"DBKind": "MARIADB", "Name": "main", "Address": "db.example", "Port": 3307,
                                  "ID": "zem", "Password": "%PW%", "DBName": "tovarin"})";
    auto with = [&](const std::string& password) {
        std::string text = entry;
        return text.replace(text.find("%PW%"), 4, password);
    };
    const std::string cipher = AriaEncryptString("db secret");
    ASSERT_FALSE(cipher.empty());
    const struct {
        const char* name;
        std::string scenario;
        size_t entries;
    } cases[] = {
        {"version 1.2", R"({"db_version": "1.2", "databases": [)" + with(cipher) + "]}", 1},
        {"version 1.1, plain password", R"({"db_version": "1.1", "databases": [)" + with("db secret") + "]}", 1},
        {"no version", R"({"db_version": null, "databases": [)" + with(cipher) + "]}", 1},
        {"empty version", R"({"db_version": "", "databases": [)" + with(cipher) + "]}", 1},
        {"no entries", R"({"databases": []})", 0},
        {"two entries", R"({"databases": [)" + with(cipher) + "," + with(cipher) + "]}", 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MgmtServer server;
        std::string scenario = c.scenario;
        scenario.insert(1, R"("users": [{"id": "ok", "password": "ok-pass"}], )");
        ASSERT_TRUE(server.Start(Dir() + "/db" + std::to_string(n++), scenario));
        auto entries = CJovDataAdapter::GetDatabaseInformations("127.0.0.1", server.Port(), "ok", "ok-pass");
        ASSERT_EQ(entries.size(), c.entries);
        for (const CLocalDatabase& e : entries) {
            EXPECT_EQ(e.GetAddress(), "db.example");
            EXPECT_EQ(e.GetPort(), 3307);
            EXPECT_EQ(e.GetDatabaseName(), "tovarin");
            EXPECT_EQ(e.GetPasswordKind(), CLocalDatabase::kPasswordCipher);
            EXPECT_EQ(e.GetPassword(), cipher);
            EXPECT_EQ(e.GetPlainPassword(), "db secret");
        }
        auto requests = server.Requests("/system/databaseinfo.cgi");
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0]["path"].asString(), "/system/databaseinfo.cgi?version=1.2&method=get");
    }
}

TEST_F(MgmtTest, DatabaseInformationFallsBackOnceAfterFourHundred)
{
    MgmtServer refuse;
    ASSERT_TRUE(refuse.Start(Dir() + "/refuse", R"({"auth": "digest-refuse",
        "users": [{"id": "ok", "password": "ok-pass"}], "databases": [{"DBKind": "sqlite", "Name": "x"}]})"));
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    auto entries = CJovDataAdapter::GetDatabaseInformations("127.0.0.1", refuse.Port(), "ok", "ok-pass");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].GetDBKind(), "sqlite");
    EXPECT_EQ(CJovDataAdapter::GetAuthMode(), 3);
    auto requests = refuse.Requests("/system/databaseinfo.cgi");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2]["path"].asString(), "/system/databaseinfo.cgi?version=1.2&method=get&id=ok&password=ok-pass");

    // 400 in the query mode ends the request with nothing.
    MgmtServer forced;
    ASSERT_TRUE(forced.Start(Dir() + "/forced", R"({"auth": "uri", "users": [{"id": "ok", "password": "ok-pass"}],
        "force_status": {"/system/databaseinfo.cgi": 400}})"));
    EXPECT_TRUE(CJovDataAdapter::GetDatabaseInformations("127.0.0.1", forced.Port(), "ok", "ok-pass").empty());
    EXPECT_EQ(forced.Requests("/system/databaseinfo.cgi").size(), 1u);
}

TEST_F(MgmtTest, DigestLoginAgainstApache)
{
    ZEM_REQUIRE_HTTP(http);
    CJovDataAdapter::SetAuthMode(2);
    CLoginResult result = CJovDataAdapter::Login(http.http.host, http.http.port, http.user, http.password, "kind=5");
    EXPECT_EQ(result.Success, 1);
    EXPECT_EQ(result.ResultCode, 0);
    EXPECT_EQ(CJovDataAdapter::GetAuthMode(), 2);

    auto entries = CJovDataAdapter::GetDatabaseInformations(http.http.host, http.http.port, http.user, http.password);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].GetEntryName(), "apache");
    EXPECT_EQ(entries[0].GetPlainPassword(), "db-pass");

    // Apache answers a wrong password with a fresh challenge and its own error page.
    result = CJovDataAdapter::Login(http.http.host, http.http.port, http.user, "wrong", "kind=5");
    EXPECT_EQ(result.Success, 0);
    EXPECT_NE(result.ResultCode, 0);

    // And over TLS.
    CJovDataAdapter::SetUseSecure(true);
    EXPECT_EQ(CJovDataAdapter::Login(http.https.host, http.https.port, http.user, http.password, "kind=5").Success, 1);
    // Apache writes its access log after the reply: wait for both lines.
    const auto loggedLogins = [] {
        return zemtest::LinesWith(zemtest::Env("ZEM_TEST_HTTP_LOG").value_or(""),
                                  "\"POST /system/login.cgi?method=get&kind=5 HTTP/1.1\" 200")
            .size();
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loggedLogins() < 2u && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(loggedLogins(), 2u);
}
