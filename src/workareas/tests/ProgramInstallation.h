#pragma once
// What the work areas' tests on the program's road share: the program's configuration store and analytics
// metadata storage over a seeded database as the start-up leaves them, the recorder fixture's day with a plate
// sighting whose stored record holds a plate box, and the look for that box over a playback's picture.

#include "QelMetaSearchSeed.h"
#include "TestServices.h"
#include "analytics/search/QelMetaStorageManager.h"
#include "app/DetailMonitor.h"
#include "app/StoredOverlaySearcher.h"
#include "core/StringCipher.h"
#include "display/qt/wall/D3Display.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "panels/PBVideoPanel.h"
#include "player/SyncPlayerPB.h"
#include "tables/client/ClientDataStore.h"
#include "tables/servers/TBLXUN.h"

#include <cstdint>
#include <string>
#include <utility>

namespace programroad {

// The program's analytics storage and configuration store over the seeded database: the store numbered as the
// program's opening of the database numbers it (0) unless told otherwise, read by the global load, which opens
// the storage listed in TBL_QelDatabase; every playback player made meanwhile searches that storage's stored
// overlays. Recorder 1's login is this computer's. Going, it takes all that and the work areas the test
// installed out of the process again.
class ProgramInstallation {
public:
    ProgramInstallation(qelsearchtest::MetaSearchSeed& seed, const std::string& login, const std::string& password,
                        int32_t storeNumber = 0)
        : m_storeNumber(Store().GetStoreID())
    {
        Store().Clear();
        Store().SetStoreID(storeNumber);  // before any row is read: each row takes its store's number
        Store().SetDataService(&seed.Db().Service());
        CGlobalDBInfo::GetInstance().SetQelMetaStorage(&m_storage);
        m_loaded = CGlobalDBInfo::GetInstance().Load(&Store());
        CSyncPlayerPB::SetSearcherFactory([this] { return std::make_unique<CStoredOverlaySearcher>(&m_storage); });
        if (auto row = std::dynamic_pointer_cast<CTBLXUN>(Store().GetEntity("TBL_Xun", 1))) {
            row->SetLoginID(login);
            row->SetLoginPassword(password);
            row->SetSubstituteAddress("127.0.0.1");
        }
    }
    ~ProgramInstallation()
    {
        CDetailMonitorBase::SetAreaFactory(nullptr);
        CSyncPlayerPB::SetSearcherFactory(nullptr);
        CGlobalDBInfo::GetInstance().SetQelMetaStorage(nullptr);
        Store().SetDataService(nullptr);
        Store().Clear();
        Store().SetStoreID(m_storeNumber);
    }
    static CClientDataStore& Store() { return CDBStore::GetInstance().GetClientDataStore(); }
    bool Loaded() const { return m_loaded; }
    CQelMetaStorageManager& Storage() { return m_storage; }

private:
    const int32_t m_storeNumber;
    CQelMetaStorageManager m_storage;
    bool m_loaded = false;
};

// The recorder fixture's day in the seed (the day's metadata tables made by the caller): the plate sighting of
// camera 11 (analytics device 101) at 00:01:05, its stored record a plate box (40, 30, 120, 90) of class 21 in a
// 160 x 120 picture; camera 11 on recorder 1, the fixture; rule 7 "Plate watch" of plates, alarmed by device
// 101's region 1 over the whole picture; the seed's database as the analytics database. False when a row could
// not be written (the seed reports it).
inline bool SeedStoredPlateSighting(qelsearchtest::MetaSearchSeed& seed, const zemtest::RecorderService& recorder,
                                    const zemtest::MariaDbService& maria)
{
    int order = 0;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{160, 0}, std::pair{160, 120}, std::pair{0, 120}}) {
        if (!seed.Insert("TBL_QelROIPoints", {{"QelROIPointID", std::to_string(order + 1)}, {"QelROIID", "501"},
                                              {"ROIPointX", std::to_string(x)}, {"ROIPointY", std::to_string(y)},
                                              {"PointOrder", std::to_string(order)}})) {
            return false;
        }
        ++order;
    }
    return seed.Insert("TBL_QelROI", {{"QelROIID", "501"}, {"QelDeviceID", "101"}, {"Enable", "1"}, {"IsAlarm", "1"},
                                      {"Priority", "1"}, {"ROINumber", "1"}, {"Type", "1"}, {"BaseWidth", "160"},
                                      {"BaseHeight", "120"}, {"QelIntelligentEventID", "7"}}) &&
           seed.Exec("INSERT INTO TBL_QelMeta_20240131 (QelMetaID, QelDeviceID, DateTimeDetected, SyncPoint,"
                     " DetectionTrigger, BaseWidth, BaseHeight, ClassListEvent, ClassListEventFiltered)"
                     " VALUES (1, 101, '2024-01-31 00:01:05', 0, 1, 160, 120, '21', '')") &&
           seed.Exec("INSERT INTO TBL_QelMetaObject_20240131 (QelMetaID, ObjectCount, ClassID, Rects, Top1Info,"
                     " Top3Info) VALUES (1, 1, 21, '40|30|120|90', 'x|21|95|0|0|7|0', '12AB3456|1')") &&
           seed.Insert("TBL_Xun", {{"no", "1"}, {"name", "Recorder"}, {"addr", "127.0.0.1"},
                                   {"streaming_type", "HTTP"}, {"web_port", std::to_string(recorder.http.port)}}) &&
           seed.Exec("UPDATE TBL_Camera SET xun_no = 1, xun_channel = 1 WHERE no = 11") &&
           seed.Insert("TBL_QelIntelligentEvent",
                       {{"QelIntelligentEventID", "7"}, {"Name", "Plate watch"}, {"ClassList", "21"}}) &&
           seed.Insert("TBL_QelDatabase", {{"QelDatabaseID", "1"},
                                           {"DBName", seed.Db().QueryText("SELECT DATABASE()")},
                                           {"Address", maria.address.host},
                                           {"Port", std::to_string(maria.address.port)},
                                           {"LoginID", maria.user},
                                           {"Password", AriaEncryptString(maria.password)}});
}

// Whether one of the playback's last pictures carries the sighting's stored plate box.
inline bool ShowsStoredPlateBox(CPBVideoPanel& playback)
{
    CLayoutList& layout = playback.Area()->GetDisplay().Layout();
    for (int slot = 0; slot < 3; ++slot) {
        if (const auto record = layout.GetAnalyticsRecord(0, slot)) {
            for (const QelMetaObject& item : record->items) {
                if (item.classId == 21 && item.box.left == 40 && item.box.top == 30 && item.box.right == 120 &&
                    item.box.bottom == 90) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace programroad
