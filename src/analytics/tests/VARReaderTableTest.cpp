// Every JSON fixture of the three dialects is read and the record compared field by field with the
// ".expected" file beside it (tests/data/var/<dialect>/). The fixtures cover the image trailer window,
// scores and colours, the event merge rules, details, crowds and water levels, mistyped keys, and the
// OGQ required keys and time texts.

#include "VARTestSupport.h"
#include "analytics/records/VARSerializer.h"
#include "analytics/records/VARSerializerOGQ.h"
#include "analytics/records/VARSerializerXunAI.h"
#include "core/TextUtil.h"
#include "ScopedEnv.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

struct VARFixture {
    std::string dialect;  // own, xunai or ogq
    std::string name;     // the file name without ".json"
};

void PrintTo(const VARFixture& fixture, std::ostream* os)
{
    *os << fixture.dialect << "/" << fixture.name << ".json";
}

std::vector<VARFixture> VARFixtures()
{
    std::vector<VARFixture> fixtures;
    for (const char* dialect : {"own", "xunai", "ogq"}) {
        std::vector<std::string> names;
        const std::string folder = vartest::DataPath(std::string("var/") + dialect);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".json") {
                names.push_back(entry.path().stem().string());
            }
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            fixtures.push_back({dialect, name});
        }
    }
    return fixtures;
}

// The reader of the fixture's dialect on the file's bytes, as a record dump.
std::vector<std::string> VARReadFixture(const VARFixture& fixture, const std::string& text)
{
    CVAR record;
    if (fixture.dialect == "ogq") {
        int32_t camera = -1;
        std::string eventName;
        const bool ok = CVARSerializerOGQ::Deserialize(text.c_str(), static_cast<int32_t>(text.size()), record, &camera,
                                                       &eventName);
        std::vector<std::string> dump = vartest::DumpVAR(ok, record);
        dump.push_back(FormatText("camera=%d", camera));
        dump.push_back("eventName=" + eventName);
        return dump;
    }
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    if (fixture.dialect == "xunai") {
        std::vector<std::string> names;
        const bool ok =
            CVARSerializerXunAI::Deserialize(buffer.data(), static_cast<int32_t>(text.size()), record, names);
        return vartest::DumpVAR(ok, record, &names);
    }
    const bool ok = CVARSerializer::Deserialize(buffer.data(), static_cast<int32_t>(text.size()), record);
    return vartest::DumpVAR(ok, record);
}

class VARReaderTableTest : public testing::TestWithParam<VARFixture> {};

TEST_P(VARReaderTableTest, RecordMatchesExpectedFieldByField)
{
    // The OGQ times are seconds since 1970 shown in local time; this zone has no daylight saving.
    zemtest::ScopedEnv zone("TZ", std::string("Asia/Seoul"));
    vartest::ScopedSmallObjectRule noRemap(SmallObjectClassRule{});
    const VARFixture& fixture = GetParam();
    const std::string base = vartest::DataPath("var/" + fixture.dialect + "/" + fixture.name);
    const std::string text = zemtest::ReadFile(base + ".json");
    ASSERT_FALSE(text.empty()) << base << ".json";
    const std::vector<std::string> expected = vartest::SplitLines(zemtest::ReadFile(base + ".expected"));
    ASSERT_FALSE(expected.empty()) << base << ".expected";

    const std::vector<std::string> actual = VARReadFixture(fixture, text);
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "<none>", i < expected.size() ? expected[i] : "<none>")
            << fixture.dialect << "/" << fixture.name << ".expected line " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VARReaderTableTest, testing::ValuesIn(VARFixtures()),
                         [](const testing::TestParamInfo<VARFixture>& info) {
                             return info.param.dialect + "_" + info.param.name;
                         });

}  // namespace
