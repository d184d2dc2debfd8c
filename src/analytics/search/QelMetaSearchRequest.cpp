// The search request's device-key list and its one-second window.
#include "analytics/search/QelMetaSearcher.h"

#include "core/DateTime.h"
#include "data/DataService.h"
#include "tables/TableEntity.h"
#include "tables/analytics/TBLQelDevice.h"

std::string META_SEARCH_PARM::BuildQelDeviceIdList(IDataStore& store) const
{
    std::string list;
    for (const SEARCH_DEVICE& entry : m_vecDevices) {
        if (entry.m_nStoreID % 100 != store.GetStoreID() % 100) {
            continue;
        }
        const EntityPtr camera = store.GetEntity("TBL_Camera", static_cast<int32_t>(entry.m_nKey));
        IDataStore* owner = camera ? GetOwnerStore(*camera) : nullptr;
        if (owner == nullptr) {
            continue;
        }
        for (const auto& [key, entity] : owner->GetRelatedEntities("TBL_Camera", camera->GetKey(), "TBL_QelDevice",
                                                                   "DeviceID")) {
            const auto device = std::dynamic_pointer_cast<CTBLQelDevice>(entity);
            if (m_nSearchKind == 3 && !(device && device->GetQelUseFR())) {
                continue;
            }
            if (m_nSearchKind == 4 && !(device && device->IsLPR())) {
                continue;
            }
            list += (list.empty() ? "" : ",") + std::to_string(entity->GetKey());
        }
    }
    return list;
}

void META_SEARCH_PARM::SetSecondWindow(const SystemTime& time, bool backward)
{
    // The second through the calendar and back: a year before 1900 counts as the epoch.
    SystemTime second = ToLocalSystemTime(std::chrono::system_clock::from_time_t(
        static_cast<time_t>(time.wYear < 1900 ? 0 : SystemTimeToTime(time))));
    second.wMilliseconds = 0;
    if (second.wYear != time.wYear || second.wMonth != time.wMonth || second.wDay != time.wDay) {
        second = time;
        second.wHour = backward ? 0 : 23;
        second.wMinute = backward ? 0 : 59;
        second.wSecond = backward ? 0 : 59;
    }
    if (backward) {
        m_stStart = second;
        m_stStart.wMilliseconds = 0;
        m_stEnd = time;
    } else {
        m_stStart = time;
        m_stEnd = second;
    }
    m_stEnd.wMilliseconds = 999;
}
