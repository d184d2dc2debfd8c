#pragma once
// The playback player's search of the stored analytics overlays: the analytics databases' playback searcher
// behind the player's searcher interface, its groups of records handed on to the player's play store. A player
// opened without a storage of its own searches the program's metadata storage.

#include "analytics/search/QelMetaSearcherPlay.h"
#include "player/PlayStore.h"

#include <atomic>
#include <mutex>

class CStoredOverlaySearcher : public IQelMetaSearcherPlay, private IQelMetaPlayStore {
public:
    // `storage`: searched when Start is given none (not owned; it must outlive the searcher).
    explicit CStoredOverlaySearcher(IQelMetaStorage* storage);
    ~CStoredOverlaySearcher() override;

    bool IsRunning() const override;
    bool Start(IQelMetaStorage* storage) override;
    bool Close() override;
    bool AddSearch(const META_SEARCH_PARM& request) override;
    int32_t GetSearchCount() const override;
    bool IsIdle() const override;
    void SetDropResults(bool drop) override;
    void SetResultStore(CQelMetaPlayStore* store) override;
    void RequestEventMeta(int32_t qelDeviceID, const SystemTime& time, int32_t syncPoint) override;
    bool IsEventMetaDone() const override;

private:
    // Called on the searcher's thread with each finished search.
    void AddGroup(QelMetaVARGroupPtr group) override;

    IQelMetaStorage* m_defaultStorage;
    std::mutex m_storeLock;  // m_store
    CQelMetaPlayStore* m_store = nullptr;
    std::atomic<bool> m_drop{false};
    // Last: its thread calls AddGroup, so it stops before the members above go.
    CQelMetaSearcherPlay m_searcher;
};
