// The analytics-server fixture's walks (tools/qel/qel_walks.py) as the client reads them: the walks a session
// stores are found by the client's own searchers (objects, colours, confidence, plates, faces), each with its
// snapshot, a stored walk's second plays back with the person's box, and the live stream's event record carries
// the snapshot the strip shows.
#include "QelMetaSearchSeed.h"
#include "QelTestSupport.h"
#include "WalkerFaces.h"
#include "../../tables/tests/TablesTestSupport.h"

#include "analytics/live/LiveAnalyticsAdapter.h"
#include "analytics/search/InsightFace.h"
#include "analytics/search/QelMetaSearcherEvent.h"
#include "analytics/search/QelMetaSearcherPlay.h"
#include "core/Base64.h"
#include "core/FileUtil.h"
#include "core/TextUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <fstream>

using namespace qelsearchtest;

namespace {

// The walks: every 20 s over the last 200 s, on the channels 1, 2 and 3 in turn (the seed's cameras 11, 12 and 13),
// a face every second walk, a plate on the gate's channel 1.
constexpr int kEvery = 20;
constexpr int kHistory = 200;
constexpr int kWalks = kHistory / kEvery;
const char* const kWalkSettings =
    R"("channels": [1, 2, 3], "every_s": 20, "history_s": 200, "face_every": 2, "plate_channels": [1],)"
    R"( "devices": {"1": [101, 11], "2": [102, 12], "3": [103, 13]})";

SystemTime LocalTime(time_t at)
{
    tm local{};
    localtime_r(&at, &local);
    return tablestest::MakeTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                local.tm_sec);
}

int32_t DayKey(const SystemTime& t)
{
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

// Decoded, the snapshot is a PNG picture.
bool IsPng(const std::string& imageText)
{
    std::string bytes;
    return Base64Decode(imageText, bytes) && bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

}  // namespace

TEST(QelFixtureWalksTest, StoredWalksAreFoundByEverySearchWithTheirSnapshots)
{
    ZEM_REQUIRE_MARIADB(server);
    std::string error;
    std::unique_ptr<MetaSearchSeed> seed = MetaSearchSeed::Create(server, error);
    ASSERT_TRUE(seed) << error;
    const std::string database = seed->Db().QueryText("SELECT DATABASE()");

    // The fixture of this test, writing into the seed's database through the MariaDB client, whose login it reads
    // from a file of the test's own.
    zemtest::TempDir dir;
    const std::string options = dir.Path() + "/client.cnf";
    {
        std::ofstream file(options);
        file << "[client]\nhost=" << server.address.host << "\nport=" << server.address.port << "\nuser=" << server.user
             << "\npassword=" << server.password << "\n";
    }
    chmod(options.c_str(), 0600);
    const int controlPort = zemtest::FreeTcpPort();
    zemtest::ChildProcess fixture;
    ASSERT_TRUE(fixture.Start({"/usr/bin/python3", ZEM_QEL_FIXTURE, "--control-port", std::to_string(controlPort),
                               "--meta-sql-command", "mariadb --defaults-file=" + options + " " + database},
                              dir.Path() + "/fixture.log"));
    ASSERT_TRUE(zemtest::WaitForTcpPort(controlPort, 20000));
    const time_t opened = time(nullptr);
    qeltest::FixtureSession session({"127.0.0.1", controlPort},
                                    std::string(R"({"auth": "none", "meta": {"live": {)") + kWalkSettings + "}}}");
    ASSERT_TRUE(session.IsOpen());
    std::string log;
    ReadFileData(dir.Path() + "/fixture.log", log);
    ASSERT_EQ(log.find("not stored"), std::string::npos) << log;

    // The walks lie between the session's opening less the history and its answer.
    const SystemTime from = LocalTime(opened - kHistory - 2);
    const SystemTime to = LocalTime(time(nullptr));
    seed->SetDays(0, {{DayKey(from), 0}, {DayKey(to), 0}});
    auto request = [&](int kind) {
        META_SEARCH_PARM r;
        r.m_nSearchKind = kind;
        r.m_stStart = from;
        r.m_stEnd = to;
        r.m_nRepeatSeconds = 1;
        r.m_vecDevices = {seed->Camera(11), seed->Camera(12), seed->Camera(13)};
        r.m_listClassIDs = {1};
        return r;
    };
    auto search = [&](const META_SEARCH_PARM& r) {
        CQelMetaSearcherEvent searcher;
        return RunSearch(searcher, *seed, r, nullptr);
    };

    // The object search: every walk, the person its object, its snapshot a picture, on the walk's camera in turn.
    std::vector<std::shared_ptr<CVAR>> found = search(request(0));
    ASSERT_EQ(found.size(), static_cast<size_t>(kWalks));
    for (size_t k = 0; k < found.size(); ++k) {
        const CVAR& walk = *found[k];
        EXPECT_TRUE(IsPng(walk.GetImage())) << "walk " << k;
        EXPECT_EQ(walk.m_nCameraID, 11 + static_cast<int>(k % 3)) << "walk " << k;
        std::vector<VARObject> objects;
        walk.GetObjects(objects);
        ASSERT_EQ(objects.size(), 1u) << "walk " << k;
        EXPECT_EQ(objects[0].m_vecClasses[0].m_nClassID, 1);
    }

    // By confidence (the object rows), by colour (the colour rows: walks 0 and 5 wear blue, colour 8, above black),
    // and nothing for a class no walk has.
    struct Case {
        const char* what;
        int confidence;
        int upper;
        int lower;
        std::vector<int> classes;
        size_t walks;
    };
    const Case cases[] = {
        {"confidence 80", 80, 0, 0, {1}, kWalks},
        {"confidence 95", 95, 0, 0, {1}, 0},
        {"blue above", 0, 8, 0, {1}, 2},
        {"blue above black", 0, 8, 1, {1}, 2},
        {"red above black", 0, 4, 1, {1}, 0},
        {"cars", 0, 0, 0, {22}, 0},
    };
    for (const Case& c : cases) {
        META_SEARCH_PARM r = request(0);
        r.m_nMinConfidence = c.confidence;
        r.m_nColorID1 = c.upper;
        r.m_nColorID2 = c.lower;
        r.m_listClassIDs = c.classes;
        found = search(r);
        EXPECT_EQ(found.size(), c.walks) << c.what;
        for (const auto& walk : found) {
            EXPECT_TRUE(IsPng(walk->GetImage())) << c.what;
            std::vector<VARObject> objects;
            walk->GetObjects(objects);
            if (c.upper > 0 && !objects.empty()) {
                EXPECT_EQ(objects[0].m_rcBox.left, 120) << c.what;
                EXPECT_EQ(objects[0].m_rcBox.bottom, 280) << c.what;
            }
        }
    }

    // The plates read at the gate (walks 0, 3, 6, 9 on channel 1), with the car as their vehicle.
    META_SEARCH_PARM plates = request(4);
    plates.m_listClassIDs = {21};
    found = search(plates);
    ASSERT_EQ(found.size(), 4u);
    std::vector<VARObject> objects;
    found[1]->GetObjects(objects);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(std::string(objects[0].GetPlate()), "ZEM003");
    EXPECT_EQ(objects[1].m_vecClasses[0].m_nClassID, 22);
    EXPECT_TRUE(IsPng(found[1]->GetImage()));

    // The faces of every second walk (1, 3, 5, 7, 9: persons 1, 0, 2, 1, 0), searched with person 1's picture, whose
    // feature the face library of the program's folder makes: person 1 is walks 1 and 7.
    zemtest::TempDir faceDir;
    ASSERT_TRUE(facetest::WriteWalkerFaces(faceDir.Path()));
    CInsightFace& library = CInsightFace::GetInstance();
    ASSERT_TRUE(library.IsReady()) << CInsightFace::GetLibraryPath();
    FaceFeature personFeature{};
    ASSERT_EQ(library.GetFeatureMap(facetest::WalkerFacePicture(faceDir.Path(), 1), personFeature), 0);
    META_SEARCH_PARM faces = request(3);
    faces.m_listClassIDs = {2};
    CInsightFace::FeatureMapToStr(personFeature, faces.m_strText);
    found = search(faces);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->m_nCameraID, 12);
    EXPECT_EQ(found[1]->m_nCameraID, 12);
    EXPECT_LT(found[0]->GetTimeText(), found[1]->GetTimeText());

    // The second of the first walk plays back with the person where it raised the event.
    found = search(request(0));
    ASSERT_FALSE(found.empty());
    GroupSink sink;
    CQelMetaSearcherPlay play;
    play.SetResultStore(&sink);
    ASSERT_TRUE(play.Open(seed.get()));
    META_SEARCH_PARM second = request(0);
    second.m_vecDevices = {seed->Camera(11)};
    second.SetSecondWindow(found[0]->m_stTime, false);
    ASSERT_TRUE(play.AddSearch(second));
    QelMetaVARGroupPtr group = sink.WaitGroup(0);
    play.Close();
    ASSERT_TRUE(group);
    ASSERT_EQ(group->m_listVAR.size(), 1u);
    group->m_listVAR[0]->GetObjects(objects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].m_vecClasses[0].m_nClassID, 1);
    EXPECT_EQ(objects[0].m_nTrackID, 1);
    EXPECT_EQ(objects[0].m_rcBox.left, 120);
    EXPECT_EQ(objects[0].m_rcBox.right, 200);
}

TEST(QelFixtureWalksTest, LiveEventRecordCarriesTheSnapshot)
{
    ZEM_REQUIRE_QEL(control);
    qeltest::FixtureSession session(control, R"({"auth": "digest", "meta": {"live": {"channels": [1],)"
                                             R"( "first_s": 0.05, "every_s": 60, "frames": 3, "interval_ms": 20}}})");
    ASSERT_TRUE(session.IsOpen());
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "qel"}, {"Type", "1"}, {"AuthType", "3"},
                                      {"Addr", "127.0.0.1"}, {"WebPort", std::to_string(session.WebPort())}}) &&
                db.Insert("TBL_Camera", {{"no", "5"}, {"name", "Gate"}}) &&
                db.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"DeviceID", "5"},
                                            {"ChannelNo", "1"}, {"Enable", "1"}}) &&
                db.Insert("TBL_QelClassGroup", {{"QelClassGroupID", "71"}, {"QelDeviceID", "11"}, {"ClassList", "1"}}));

    struct Heard {
        std::mutex lock;
        std::vector<std::pair<std::string, std::string>> records;  // (frame stamp, image)
        static void Received(const VARMessage& message, void* context)
        {
            auto* self = static_cast<Heard*>(context);
            if (message.m_pVAR) {
                std::lock_guard guard(self->lock);
                self->records.emplace_back(message.m_pVAR->GetTimeText(), message.m_pVAR->GetImage());
            }
        }
    } heard;
    qeltest::ProgramConfiguration configuration(db.Service(), "qeladmin", "qel-pass");
    CLiveAnalyticsAdapter adapter;
    adapter.SetCallbacks({&heard, Heard::Received, nullptr});
    ASSERT_TRUE(adapter.Open());
    ASSERT_TRUE(adapter.Start());
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard guard(heard.lock);
            if (heard.records.size() >= 3) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    adapter.Stop();
    std::lock_guard guard(heard.lock);
    ASSERT_GE(heard.records.size(), 3u);
    std::sort(heard.records.begin(), heard.records.end());
    EXPECT_TRUE(IsPng(heard.records[0].second)) << "the record that raises the event brings the walk's snapshot";
    for (size_t i = 1; i < heard.records.size(); ++i) {
        EXPECT_TRUE(heard.records[i].second.empty()) << "the records that carry the walk on bring none";
    }
}
