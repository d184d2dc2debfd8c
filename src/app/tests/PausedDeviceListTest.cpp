// The list of paused devices: the pause length text, the pauses that ran out ended on opening, the release of
// the chosen pauses.

#include "AppTestSupport.h"
#include "QtTestEnvironment.h"

#include "app/DlgEventPausedDeviceList.h"
#include "data/DataStore.h"
#include "local/GlobalLocalInfo.h"
#include "tables/RegisterTableEntities.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelDeviceEventPausedStatus.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/MessageBox.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace apptest;

namespace pausetest {

class ScriptedList : public CDlgEventPausedDeviceList {
public:
    using CDlgEventPausedDeviceList::CDlgEventPausedDeviceList;
    std::vector<int> asked;

protected:
    int Ask(int textNumber, int) override
    {
        asked.push_back(textNumber);
        return CDlgMessageBox::kIdYes;
    }
};

void AddPause(CDataStore& store, int32_t key, int32_t device, int64_t pausedAt, int32_t minutes)
{
    CTBLQelDeviceEventPausedStatus pause;
    pause.SetQelDeviceEventPausedStatusID(key);
    pause.SetQelDeviceID(device);
    pause.SetUserID(7);
    pause.SetEventPausedStatus(1);
    pause.SetDateTimePausedEx(ToUtcSystemTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(pausedAt))));
    pause.SetPausedTime(minutes);
    ASSERT_TRUE(store.AddEntity(pause));
}

int StatusOf(CDataStore& store, int32_t key)
{
    auto pause = std::dynamic_pointer_cast<CTBLQelDeviceEventPausedStatus>(
        store.GetEntity(CDlgEventPausedDeviceList::kTable, key));
    return pause ? pause->GetEventPausedStatus() : -1;
}

}  // namespace pausetest

using namespace pausetest;

TEST(PausedDeviceListTest, PauseLengthText)
{
    EXPECT_EQ(CDlgEventPausedDeviceList::FormatPausedTime(90), "1 h 30 min");
    EXPECT_EQ(CDlgEventPausedDeviceList::FormatPausedTime(60), "1 h");
    EXPECT_EQ(CDlgEventPausedDeviceList::FormatPausedTime(45), "45 min");
    EXPECT_EQ(CDlgEventPausedDeviceList::FormatPausedTime(0), "");
}

TEST(PausedDeviceListTest, RunOutPausesEndOnOpeningAndTheChosenOnesAreReleased)
{
    RegisterTableEntities();
    CDataStore store;
    CTBLUser user;
    user.SetNo(7);
    user.SetId("op");
    ASSERT_TRUE(store.AddEntity(user));
    CTBLQel server;
    server.SetQelID(1);
    server.SetNameColumn("Analytics-1");
    ASSERT_TRUE(store.AddEntity(server));
    for (int key : {1, 2, 3}) {
        CTBLCamera camera;
        camera.SetNo(10 + key);
        camera.SetNameColumn("Camera " + std::to_string(key));
        ASSERT_TRUE(store.AddEntity(camera));
        CTBLQelDevice device;
        device.SetQelDeviceID(key);
        device.SetQelID(1);
        device.SetDeviceID(10 + key);
        ASSERT_TRUE(store.AddEntity(device));
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    AddPause(store, 100, 1, now - 3600, 30);  // ran out half an hour ago
    AddPause(store, 101, 2, now - 60, 90);
    AddPause(store, 102, 3, now - 60, 120);
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.LoginUserNo = 7; });

    ScriptedList list(&store);
    // The rows are read on a worker: on a busy machine they come after the dialog shows, so the script waits
    // for them in the dialog's own loop.
    std::function<void()> script;
    int waits = 0;
    script = [&] {
        if (list.List().GetItemCount() != 2 && ++waits < 500) {
            Later(20, script);
            return;
        }
        [&] {
            ASSERT_EQ(list.List().GetItemCount(), 2);
            EXPECT_EQ(list.List().GetItemText(0, 2), "Camera 2");
            EXPECT_EQ(list.List().GetItemText(0, 7), "1 h 30 min");
            EXPECT_EQ(list.List().GetItemText(0, 8), "op");
            SaveShot(list, "paused_devices");
            list.List().SelectRow(1);
            list.OnRelease();
            EXPECT_EQ(list.List().GetItemCount(), 1);
        }();
        list.OnCancel();
    };
    RunModal(list, script);
    EXPECT_EQ(StatusOf(store, 100), 2);
    EXPECT_EQ(StatusOf(store, 101), 1);
    EXPECT_EQ(StatusOf(store, 102), 3);
    EXPECT_EQ(list.asked, (std::vector<int>{CDlgEventPausedDeviceList::kConfirmText,
                                            CDlgEventPausedDeviceList::kReleasedText}));
    auto released = std::dynamic_pointer_cast<CTBLQelDeviceEventPausedStatus>(
        store.GetEntity(CDlgEventPausedDeviceList::kTable, 102));
    EXPECT_EQ(released->GetResumedUserID(), 7);
    EXPECT_FALSE(released->GetDateTimeResumed().empty());
}
