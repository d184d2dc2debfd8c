#include "app/FoundActionKey.h"

#include "analytics/search/QelMetaSearcher.h"
#include "analytics/search/QelMetaSearcherEventActionHistory.h"
#include "management/GlobalDBInfo.h"

_EVENT_KEY FoundActionEventKey(const ACTION_HISTORY_RESULT& action, IQelMetaStorage* storage)
{
    if (storage == nullptr) {
        storage = dynamic_cast<IQelMetaStorage*>(CGlobalDBInfo::GetInstance().GetQelMetaStorage());
    }
    _EVENT_KEY key(QelStorageStoreID(storage, action.m_nQelKey), action.m_nQelDeviceID, action.m_stDetected,
                   static_cast<int32_t>(action.m_nSubMilliseconds));
    key.m_stCreated = action.m_stDetected;
    return key;
}
