// The requests' bodies and URLs: the JSON members of add, update and delete, the MAC list, the encoding of
// where texts and session keys, and the streamed list's pages.

#include "MgmtTestSupport.h"

#include "entity/JsonSerializer.h"
#include "management/JovDataAdapter.h"
#include "tables/devices/TBLCamera.h"

#include <gtest/gtest.h>

using namespace mgmttest;

namespace {

CTBLCamera Camera()
{
    CTBLCamera camera;
    camera.SetKey(5);
    camera.SetNameColumn("a \"b\"");
    return camera;
}

}  // namespace

TEST_F(MgmtTest, EntityBodiesHoldTheirMembersInByteOrder)
{
    const CTBLCamera camera = Camera();
    const std::string entity = CJsonSerializer::ToJson(camera);
    const std::string quotedEntity = CJsonSerializer::QuoteText(entity);
    const std::vector<std::string> none;
    const std::vector<std::string> two{"name", "addr"};
    const struct {
        const char* name;
        const std::vector<std::string>* columns;
        int force;
        int mode;
        std::string expected;
    } cases[] = {
        {"add in Digest mode", nullptr, -1, 2,
         "{\"entity\":" + quotedEntity + ",\"sessionkey\":\"k1\",\"tablename\":\"TBL_Camera\"}"},
        {"add in query mode", nullptr, -1, 3,
         "{\"entity\":" + quotedEntity + ",\"id\":\"op\",\"password\":\"p&w\",\"sessionkey\":\"k1\","
                                         "\"tablename\":\"TBL_Camera\"}"},
        {"update with two columns", &two, -1, 2,
         "{\"entity\":" + quotedEntity +
             ",\"fields\":\"{\\\"Values\\\":[\\\"name\\\",\\\"addr\\\"]}\",\"sessionkey\":\"k1\","
             "\"tablename\":\"TBL_Camera\"}"},
        {"update with an empty list", &none, -1, 2,
         "{\"entity\":" + quotedEntity + ",\"fields\":\"\",\"sessionkey\":\"k1\",\"tablename\":\"TBL_Camera\"}"},
        {"forced delete", nullptr, 1, 1,
         "{\"entity\":" + quotedEntity + ",\"force\":\"1\",\"id\":\"op\",\"password\":\"p&w\",\"sessionkey\":\"k1\","
                                         "\"tablename\":\"TBL_Camera\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        ASSERT_TRUE(CJovDataAdapter::BuildEntityBody(camera, c.columns, c.force, c.mode, "op", "p&w", "k1", body));
        EXPECT_EQ(body, c.expected);
    }
    // The entity member is the entity's own JSON object, as text.
    EXPECT_EQ(entity.rfind("{\"no\":\"5\",", 0), 0u) << entity;
    EXPECT_NE(entity.find("\"name\":\"a \\\"b\\\"\""), std::string::npos) << entity;
}

TEST_F(MgmtTest, AComputerWithoutAdaptersSendsAnEmptyList)
{
    EXPECT_EQ(CJovDataAdapter::BuildMacAddressList({}),
              "\t\t<MacAddressList>\r\n\t\t\t<EncType>1</EncType>\r\n\t\t</MacAddressList>\r\n");
}

TEST_F(MgmtTest, UrlsOfTheDataRequests)
{
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server", R"({"auth": "uri", "users": [{"id": "ok", "password": "ok-pass"}],
                                                   "page_size": 3})",
                             6));
    CJovDataAdapter::SetAuthMode(3);
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    const uint16_t port = static_cast<uint16_t>(server.Port());
    const std::string where = "WHERE `name` = 'Camera 2' OR `addr` = 'x&y=z'";

    EntityMap entities;
    ASSERT_TRUE(CJovDataAdapter::GetEntityList("127.0.0.1", port, "ok", "ok-pass", "TBL_Camera", where, entities, ""));
    EXPECT_EQ(entities.size(), 1u);
    int32_t count = -1;
    ASSERT_TRUE(CJovDataAdapter::GetEntityCount("127.0.0.1", port, "ok", "ok-pass", "TBL_Camera", "", count, ""));
    EXPECT_EQ(count, 6);
    EntityPtr found;
    ASSERT_TRUE(CJovDataAdapter::FindEntity("127.0.0.1", port, "ok", "ok-pass", "TBL_Camera", 0, "", "", found, ""));
    EXPECT_FALSE(CJovDataAdapter::BeginTrans("127.0.0.1", port, "ok", "ok-pass", ""));

    const std::string encoded = "WHERE+%60name%60+%3d+%27Camera+2%27+OR+%60addr%60+%3d+%27x%26y%3dz%27";
    auto log = server.WireLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["path"].asString(),
              "/data/getentitylist.cgi?tablename=TBL_Camera&where=" + encoded + "&id=ok&password=ok-pass");
    EXPECT_EQ(log[1]["path"].asString(),
              "/data/getentitycount.cgi?tablename=TBL_Camera&where=&id=ok&password=ok-pass");
    EXPECT_EQ(log[2]["path"].asString(),
              "/data/findentity.cgi?tablename=TBL_Camera&entityid=0&where=&query=&datatype=1&id=ok&password=ok-pass");
    EXPECT_EQ(log[3]["path"].asString(), "/data/begintrans.cgi?sessionkey=&id=ok&password=ok-pass");

    // Six rows in pages of three and a 204: six calls in order.
    std::vector<int> keys;
    ASSERT_TRUE(CJovDataAdapter::GetEntityListEx(
        "127.0.0.1", port, "ok", "ok-pass", "TBL_Camera", "", "SELECT * FROM TBL_Camera ORDER BY `no` DESC",
        [&](const EntityPtr& e, intptr_t) {
            keys.push_back(e->GetKey());
            return true;
        },
        0, "k/&"));
    EXPECT_EQ(keys, (std::vector<int>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(server.WireLog().back()["path"].asString(),
              "/data/getentitylistex.cgi?tablename=TBL_Camera&where=&query=SELECT+%2a+FROM+TBL_Camera+ORDER+BY+"
              "%60no%60+DESC&sessionkey=k%2f%26&id=ok&password=ok-pass");
}

TEST_F(MgmtTest, AnAddedRowNeedsTheKeyTheServerGave)
{
    const struct {
        const char* value;
        bool added;
        int key;
    } cases[] = {{"\"57\"", true, 57}, {"null", false, 5}, {"\"0\"", false, 5}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/s" + std::to_string(n++),
                                 std::string(R"({"users": [{"id": "ok", "password": "ok-pass"}], "add_value": )") +
                                     c.value + "}",
                                 1));
        CTBLCamera camera = Camera();
        EXPECT_EQ(CJovDataAdapter::AddEntity("127.0.0.1", server.Port(), "ok", "ok-pass", camera, ""), c.added);
        EXPECT_EQ(camera.GetKey(), c.key);
    }
}
