// Replies nested deep, of every kind the remote data adapter reads (a list, a streamed page, a find, a schema, a
// count, an added row's key, a session): nested to the readers' depth they are read; one level past it they are
// refused with a line like any malformed reply, and the next request to the same server works.

#include "MgmtTestSupport.h"

#include "core/GenericLogger.h"
#include "core/Log.h"

#include "entity/DBSchema.h"
#include "entity/JsonSerializer.h"
#include "management/JovDataAdapter.h"
#include "management/NetDataAdapter.h"
#include "tables/devices/TBLCamera.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace mgmttest;

namespace nestedtest {

// How deep the XML reader (libxml2) reads a document: 256 levels below its root.
constexpr int kXmlDepth = 257;

// What a call made of the reply: read with its values, or refused (nothing read).
enum class Made { Read, Refused, Wrong };

struct NestedKind {
    const char* what;
    const char* path;
    bool xml;
    // The call on an adapter (opened, but for the session); what it made of the reply.
    std::function<Made(CNetDataAdapter& adapter, int port)> call;
};

Made MadeOf(bool done, bool values)
{
    return done ? (values ? Made::Read : Made::Wrong) : Made::Refused;
}

const std::vector<NestedKind>& Kinds()
{
    static const std::vector<NestedKind> kinds = {
        {"list", "/data/getentitylist.cgi", false,
         [](CNetDataAdapter& adapter, int) {
             EntityMap rows;
             const bool listed = adapter.GetEntityList("TBL_Camera", rows);
             return MadeOf(listed, rows.size() == 1 && rows.count(1) == 1);
         }},
        {"streamed_page", "/data/getentitylistex.cgi", false,
         [](CNetDataAdapter& adapter, int) {
             std::vector<int32_t> keys;
             const bool listed = adapter.GetEntityList(
                 "TBL_Camera", std::nullopt,
                 [&](const EntityPtr& row, intptr_t) {
                     keys.push_back(row->GetKey());
                     return true;
                 },
                 0);
             return listed ? MadeOf(true, keys == std::vector<int32_t>{1})
                           : (keys.empty() ? Made::Refused : Made::Wrong);
         }},
        {"find", "/data/findentity.cgi", false,
         [](CNetDataAdapter& adapter, int) {
             const EntityPtr found = adapter.FindEntity("TBL_Camera", "no", 1);
             if (!found) {
                 return adapter.GetLastError().HasError != 0 ? Made::Refused : Made::Wrong;
             }
             return MadeOf(true, std::dynamic_pointer_cast<CTBLCamera>(found)->GetNameColumn() == "Nested");
         }},
        {"schema", "/data/getdbschema.cgi", false,
         [](CNetDataAdapter& adapter, int) {
             const bool has = adapter.GetDBSchema().HasTable("TBL_Camera");
             return adapter.GetLastError().HasError != 0 ? (has ? Made::Wrong : Made::Refused) : MadeOf(true, has);
         }},
        {"count", "/data/getentitycount.cgi", false,
         [](CNetDataAdapter& adapter, int) {
             const int32_t count = adapter.GetEntityCount("TBL_Camera", std::nullopt);
             return adapter.GetLastError().HasError != 0 ? (count == 0 ? Made::Refused : Made::Wrong)
                                                         : MadeOf(true, count == 3);
         }},
        {"added_key", "/data/addentity.cgi", false,
         [](CNetDataAdapter& adapter, int) {
             CTBLCamera camera;
             camera.SetNameColumn("Added");
             const bool added = adapter.AddEntity(camera);
             return MadeOf(added, camera.GetKey() == 57);
         }},
        {"session", "/system/opensession.cgi", true,
         [](CNetDataAdapter& adapter, int port) {
             const bool opened = adapter.Open("127.0.0.1", port, "tovarin", "ok", "ok-pass");
             return MadeOf(opened, adapter.IsOpen());
         }},
    };
    return kinds;
}

struct NestedRow {
    size_t kind;
    bool past;  // one level past the reader's depth
};

void PrintTo(const NestedRow& row, std::ostream* os)
{
    *os << Kinds()[row.kind].what << (row.past ? " past the depth" : " at the depth");
}

std::vector<NestedRow> Rows()
{
    std::vector<NestedRow> rows;
    for (size_t kind = 0; kind < Kinds().size(); ++kind) {
        rows.push_back({kind, false});
        rows.push_back({kind, true});
    }
    return rows;
}

class NestedReplyTest : public MgmtTest, public ::testing::WithParamInterface<NestedRow> {};

}  // namespace nestedtest

using namespace nestedtest;

TEST_P(NestedReplyTest, IsReadAtTheReadersDepthAndRefusedWithALinePastIt)
{
    const NestedRow& row = GetParam();
    const NestedKind& kind = Kinds()[row.kind];
    const int depth = (kind.xml ? kXmlDepth : CJsonSerializer::kMaxTreeDepth) + (row.past ? 1 : 0);
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server",
                             R"({"users": [{"id": "ok", "password": "ok-pass"}], "nested": {"depth": )" +
                                 std::to_string(depth) + R"(, "paths": [")" + kind.path + R"("]}})",
                             3));
    RegisterRemoteDataAdapter();
    CNetDataAdapter adapter;
    if (!kind.xml) {
        ASSERT_TRUE(adapter.Open("127.0.0.1", server.Port(), "tovarin", "ok", "ok-pass"));
    }
    const std::string refusal = kind.xml ? "Error raised when tokenize xml." : "Error raised when parse json text.";
    // A fresh allowance of lines: the refusal is counted.
    GetDefaultLogger()->SetLineLimit(CGenericLogger::kDefaultLineBurst, CGenericLogger::kDefaultLinesPerSecond);
    const size_t before = LogLinesWith(refusal).size();

    Made made = Made::Wrong;
    EXPECT_NO_THROW(made = kind.call(adapter, server.Port()));
    EXPECT_EQ(made, row.past ? Made::Refused : Made::Read);
    EXPECT_EQ(LogLinesWith(refusal).size() > before, row.past);
    ASSERT_EQ(server.Answered(kind.path).size(), 1u) << "the reply came from the fixture";

    // The client goes on: the next request to the same server (with the session, or without one when it was
    // refused) is answered and read.
    const std::string other = std::string(kind.path) == "/data/findentity.cgi" ? "count" : "find";
    if (other == "find") {
        const EntityPtr camera = adapter.FindEntity("TBL_Camera", "no", 2);
        ASSERT_TRUE(camera);
        EXPECT_EQ(std::dynamic_pointer_cast<CTBLCamera>(camera)->GetNameColumn(), "Camera 2");
    } else {
        EXPECT_EQ(adapter.GetEntityCount("TBL_Camera", std::nullopt), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NestedReplyTest, ::testing::ValuesIn(Rows()), [](const auto& info) {
    return std::string(Kinds()[info.param.kind].what) + (info.param.past ? "_past" : "_at");
});
