#include "app/StoredOverlaySearcher.h"

CStoredOverlaySearcher::CStoredOverlaySearcher(IQelMetaStorage* storage) : m_defaultStorage(storage)
{
    m_searcher.SetResultStore(this);
}

CStoredOverlaySearcher::~CStoredOverlaySearcher()
{
    m_searcher.Close();
}

bool CStoredOverlaySearcher::IsRunning() const
{
    return m_searcher.IsRunning();
}

bool CStoredOverlaySearcher::Start(IQelMetaStorage* storage)
{
    IQelMetaStorage* use = storage != nullptr ? storage : m_defaultStorage;
    return use != nullptr && m_searcher.Open(use);
}

bool CStoredOverlaySearcher::Close()
{
    return m_searcher.Close();
}

bool CStoredOverlaySearcher::AddSearch(const META_SEARCH_PARM& request)
{
    return m_searcher.AddSearch(request);
}

int32_t CStoredOverlaySearcher::GetSearchCount() const
{
    return m_searcher.GetSearchCount();
}

bool CStoredOverlaySearcher::IsIdle() const
{
    return m_searcher.IsIdle();
}

void CStoredOverlaySearcher::SetDropResults(bool drop)
{
    m_drop = drop;
    if (drop) {
        m_searcher.CancelSearch();
    }
}

void CStoredOverlaySearcher::SetResultStore(CQelMetaPlayStore* store)
{
    std::lock_guard guard(m_storeLock);
    m_store = store;
}

void CStoredOverlaySearcher::AddGroup(QelMetaVARGroupPtr group)
{
    if (!group || m_drop.load()) {
        return;
    }
    auto copy = std::make_shared<CQelMetaPlayStore::CVARGroup>();
    copy->start = group->m_stStart;
    copy->end = group->m_stEnd;
    copy->records = std::move(group->m_listVAR);
    std::lock_guard guard(m_storeLock);
    if (m_store != nullptr) {
        m_store->AddGroup(std::move(copy));
    }
}

void CStoredOverlaySearcher::RequestEventMeta(int32_t qelDeviceID, const SystemTime& time, int32_t syncPoint)
{
    // A searcher that never started (no storage) would leave the lookup waiting for ever: nothing is asked.
    if (m_searcher.IsRunning()) {
        m_searcher.QueueEventSearch({qelDeviceID, time, syncPoint});
    }
}

bool CStoredOverlaySearcher::IsEventMetaDone() const
{
    return !m_searcher.IsRunning() || m_searcher.IsEventSearchDone();
}
