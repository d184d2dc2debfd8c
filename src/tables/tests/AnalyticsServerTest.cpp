// Analytics servers and their databases without a database: how the client reaches a server, its names and
// tree node, and what copies carry.
#include "TablesTestSupport.h"

#include "core/PathEnvironments.h"
#include "core/StringCipher.h"
#include "entity/EntityTreeNode.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDatabase.h"

#include <gtest/gtest.h>

namespace {

// Restores the process-wide mode at the end of a test.
struct ServerModeGuard {
    ~ServerModeGuard() { CTBLQel::SetExternalAddressMode(false); }
};

}  // namespace

TEST(AnalyticsServer, ConnectAddressAndPortFollowTheModeTheSubstituteAndTLS)
{
    ServerModeGuard guard;
    struct Case {
        bool useExternal;
        bool externalMode;
        const char* addr;
        const char* substitute;
        bool useSecure;
        const char* address;
        int32_t port;
    };
    const Case cases[] = {
        {false, false, "10.0.0.5", "", false, "10.0.0.5", 7080},
        {false, false, "10.0.0.5", "db-host", true, "10.0.0.5", 7443},  // not a loopback: no substitute
        {false, false, "LocalHost", "db-host", false, "db-host", 7080},
        {false, false, "127.0.0.1", "db-host", true, "db-host", 7443},
        {false, false, "localhost", "", false, "localhost", 7080},
        {true, true, "localhost", "db-host", true, "outside.example", 9000},  // outside pair wins over TLS
        {true, false, "10.0.0.5", "", true, "10.0.0.5", 7443},               // the mode is off: ignored
        {false, true, "10.0.0.5", "", false, "10.0.0.5", 7080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.addr) + (c.externalMode ? " external" : "") + (c.useSecure ? " tls" : ""));
        CTBLQel::SetExternalAddressMode(c.externalMode);
        CTBLQel server;
        server.SetUseExternalAddress(c.useExternal ? 1 : 0);
        server.SetExternalAddress("outside.example");
        server.SetExternalPort(9000);
        server.SetAddr(c.addr);
        server.SetLoopbackSubstitute(c.substitute);
        server.SetUseSecure(c.useSecure ? 1 : 0);
        EXPECT_EQ(server.GetConnectAddress(), c.address);
        EXPECT_EQ(server.GetConnectPort(), c.port);
    }
}

TEST(AnalyticsServer, KindsAndDisplayNames)
{
    struct Case {
        int32_t type;
        int32_t kind;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, "TovarinQEL[Lab_A:7080]"},
        {2, 2, "OGQ Inference Server[Lab_A:7080]"},
        {3, 3, "Unknown QEL[Lab_A:7080]"},
        {9, 0, "Unknown QEL[Lab_A:7080]"},
        {0, 0, "Unknown QEL[Lab_A:7080]"},
    };
    for (const Case& c : cases) {
        CTBLQel server;
        server.SetNameColumn("Lab");
        server.SetAddr("A");
        server.SetType(c.type);
        EXPECT_EQ(server.GetServerKind(), c.kind) << c.type;
        EXPECT_EQ(server.GetDisplayName(), c.name) << c.type;
        EXPECT_EQ(server.IsTovarinServer(), c.kind == 1);
        EXPECT_EQ(server.IsXunAIServer(), c.kind == 3);
    }
    CTBLQel server;
    server.SetNameColumn("Lab");
    server.SetAddr("10.1.2.3");
    EXPECT_EQ(server.GetDisplayText(), "Lab (10.1.2.3)");
    EXPECT_EQ(CTBLQel::GetDefaultDensityLevels(), (std::vector<float>{0.0f, 1.0f, 2.0f, 4.0f, 6.0f}));
}

TEST(AnalyticsServer, TreeNode)
{
    CTBLQel server;
    server.SetQelID(12);
    server.SetNameColumn("North Lab");
    server.SetAddr("10.1.2.3");
    IEntityTreeNode* node = GetEntityInterface<IEntityTreeNode>(server);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(server.GetInterface("ientitytreenode"), nullptr);
    EXPECT_EQ(node->GetNodeText(), "North Lab");
    EXPECT_EQ(node->GetNodeKind(), kNodeAnalyticsServer);
    EXPECT_EQ(node->GetNodeID(), 12);
    EXPECT_EQ(node->GetNodeSortWeight(), 100);
    EXPECT_EQ(node->GetNodeState(), 0);
    EXPECT_TRUE(node->GetParentNodes().empty());
    EXPECT_TRUE(node->GetChildNodes().empty());  // no store
    struct Case {
        int32_t flags;
        const char* term;
        bool matched;
    };
    const Case cases[] = {
        {0, "Lab", true}, {0, "lab", false}, {0, "10.1", false}, {2, "10.1", true}, {3, "2.3", true},
        {1, "10.1", false}, {0, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(node->IsNodeMatched(c.flags, c.term), c.matched) << c.flags << " " << c.term;
    }
}

TEST(AnalyticsServer, CopiesCarryTheSignInButNotTheSubstitute)
{
    tablestest::RegisterTables();
    CTBLQel server;
    server.SetQelID(3);
    server.SetNameColumn("Lab");
    server.SetAccessUser("operator");
    server.SetAccessPassword("pw");
    server.SetLoopbackSubstitute("db-host");

    CTBLQel target;
    target.SetLoopbackSubstitute("own");
    ASSERT_TRUE(server.CopyColumnValues(target));
    EXPECT_EQ(target.GetNameColumn(), "Lab");
    EXPECT_EQ(target.GetAccessUser(), "operator");
    EXPECT_EQ(target.GetAccessPassword(), "pw");
    EXPECT_EQ(target.GetLoopbackSubstitute(), "own");
    EXPECT_FALSE(target.IsModified());

    auto clone = std::dynamic_pointer_cast<CTBLQel>(server.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetAccessPassword(), "pw");
    EXPECT_EQ(clone->GetLoopbackSubstitute(), "");
    // The sign-in never becomes a column: not listed, not serialised.
    EXPECT_EQ(tablestest::ColumnText(server, "AccessPassword"), "(absent)");
    EXPECT_EQ(server.GetColumnValues().size(), 19u);
}

TEST(AnalyticsServer, DatabasePasswordIsDecipheredWithTheStringCipher)
{
    zemtest::TempDir dir;
    CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
    CTBLQelDatabase database;
    EXPECT_EQ(database.GetPlainPassword(), "");
    const std::string cipher = AriaEncryptString("an4lytics!");
    ASSERT_FALSE(cipher.empty());
    database.SetPassword(cipher);
    EXPECT_EQ(database.GetPlainPassword(), "an4lytics!");
    CPathEnvironments::GetInstance().Init("");
}
