// The corrective-measure search area on the program's road: the detail monitor's second work area as the program
// installs it (apps/zem), over the program's configuration store and analytics metadata storage on a seeded
// MariaDB, finds a handled plate event of the recorder fixture's day and plays its recording with the event's
// stored plate box.

#include "MonitorParts.h"
#include "ProgramInstallation.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "app/DetailMonitor.h"
#include "core/DateTime.h"
#include "local/GlobalLocalInfo.h"
#include "panels/AlarmInfoPanel.h"
#include "panels/PBVideoPanel.h"
#include "recorder/tests/RecorderFixtureTime.h"
#include "ui/controls/ListCtrlEx.h"
#include "workareas/correct/CorrectiveMeasureAreas.h"

#include <gtest/gtest.h>

using qelsearchtest::MetaSearchSeed;

namespace {

// The local settings as they were before the test, put back when it ends.
struct SettingsPutBack {
    LocalInfoValues saved = *CGlobalLocalInfo::GetInstance().Values();
    ~SettingsPutBack()
    {
        CGlobalLocalInfo::GetInstance().Update([this](LocalInfoValues& v) { v = saved; });
    }
};

}  // namespace

// A measure found by the program's search area plays with the event's stored box: the event's key names the
// configuration store by its identifier, which the playback's stored-overlay search matches the event's camera
// against. Both with the store numbered as the program numbers it and with a number apart from the store's key
// in the analytics storage.
TEST(SearchAreaPlaybackTest, AFoundMeasurePlaysWithTheEventsStoredBox)
{
    ZEM_REQUIRE_RECORDER(recorder);
    ZEM_REQUIRE_MARIADB(maria);
    std::string error;
    std::unique_ptr<MetaSearchSeed> seed = MetaSearchSeed::Create(maria, error);
    ASSERT_TRUE(seed) << error;
    // The sighting of the recorder's day, handled by an operator under rule 7.
    ASSERT_TRUE(seed->MakeCopies({"TBL_QelMeta", "TBL_QelMetaObject", "TBL_QelEventActionHistory"}, "20240131"));
    ASSERT_TRUE(programroad::SeedStoredPlateSighting(*seed, recorder, maria));
    ASSERT_TRUE(seed->Insert("TBL_QelEventActionHistory_20240131",
                             {{"QelMetaID", "1"}, {"QelDeviceID", "101"}, {"UserID", "0"}, {"ClassID", "21"},
                              {"QelIntelligentEventID", "7"}, {"AlarmResult", "1"}, {"IsRightEvent", "1"},
                              {"IsProcessed", "1"}, {"SyncPoint", "0"}, {"DateTimeDetected", "2024-01-31 00:01:05"},
                              {"DateTimeAdded", "2024-01-31 00:05:00"}, {"Description", "checked"}}));
    // The installation's class catalogue names the plate the overlay draws.
    const std::string demo = ZEM_DEMO_DIR;
    CQelClassesManager::GetInstance().Init(demo + "/Setting", demo + "/Language", "English");
    SettingsPutBack settings;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.MonitorRectInfo.SetFilePath("");
        v.MonitorRectInfo.DetailMonitor = MonitorRect{0, 0, 1600, 1000, false};
        v.AppSettings.ShowObjectsOnDetailPlay = true;
        v.AppSettings.PlayFromEventOccurs = false;
        v.AppSettings.PlaySecondsBeforeEventOccurrence = 2;  // the event's second soon
        v.EventPause = false;
    });

    for (const int32_t storeNumber : {0, 5}) {
        SCOPED_TRACE("configuration store numbered " + std::to_string(storeNumber));
        programroad::ProgramInstallation program(*seed, "measures", recorder.password, storeNumber);
        ASSERT_TRUE(program.Loaded());
        ASSERT_TRUE(uitest::WaitFor([&] { return program.Storage().IsDateInfoLoaded(); }, 20000));
        InstallMonitorParts();
        CDetailMonitor detail;
        ASSERT_TRUE(detail.Create());
        auto* area = dynamic_cast<CSearchCorrectiveMeasureArea*>(detail.Area(1));
        ASSERT_NE(area, nullptr) << "the program's corrective-measure search area";

        // The conditions the search dialog keeps: the day, device 101, rule 7, every result.
        EventActionSearchConditions& conditions = area->ResultList().Conditions();
        conditions.start = RecorderFixtureTime(0);
        conditions.useStart = true;
        conditions.end = AddSecondsToSystemTime(conditions.start, 86399);
        conditions.useEnd = true;
        conditions.devices = {{storeNumber, 101}};
        conditions.useDevices = true;
        conditions.options[0] = 7;
        conditions.options[1] = 2;
        conditions.options[2] = 2;
        conditions.eventIDs = {7};
        conditions.userID = 0;
        area->OnSearch();
        ASSERT_TRUE(uitest::WaitFor([&] { return !area->AreTimersRunning(); }, 20000));
        ASSERT_EQ(area->ResultList().GetRowCount(), 1);

        // A double click on the row replays the event: its recording from the recorder, with its stored box.
        CListCtrlEx& list = area->ResultList().List();
        emit list.doubleClicked(list.model()->index(0, 0));
        CPBVideoPanel& playback = area->PlaybackPanel();
        ASSERT_TRUE(playback.GetCurrentRequest().IsValid());
        EXPECT_EQ(playback.GetCurrentRequest().key.first, storeNumber) << "the store, by its identifier";
        EXPECT_EQ(area->AlarmPanel().GetEventKey().m_nDBIndex, playback.GetCurrentRequest().key.first)
            << "the alarm panel names the event as the list does";
        EXPECT_TRUE(uitest::WaitFor(
            [&] { return programroad::ShowsStoredPlateBox(playback) && playback.Area()->GetDrawnFrames(0) > 0; },
            30000))
            << "the recording with the event's stored plate box";
        playback.ClosePlayback();
    }
}
