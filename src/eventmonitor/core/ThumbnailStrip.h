#pragma once
// The events waiting for a cell, in the order the thumbnail strip shows them (front first), each with its
// picture and caption item. The strip pane draws it; the event monitor puts events in and takes them out.
//
// Two containers move together: the ordered item ids with their items (capacity 10000), and the events by key,
// each event's thumbnail position naming its item. When the front grows past the capacity the items at the back
// go, and their events leave the strip with them (they stay pending in their groups); an item that cannot be
// added at the back is refused, and its event is not kept.
//
// Threads: the user-interface thread changes the strip; the event monitor's workers read copies of its events.
// The id list and the event map each have a lock; they are taken one after the other, never one inside the
// other. The change callback runs after a change, on the changing thread, outside the locks.

#include "eventmonitor/core/EventRecords.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IDataStore;

// One item of the strip: its id, the event's picture (JPEG or other image file bytes; none when the record
// had none) and the caption "<rule name> | <camera name>".
struct ImageListItemData {
    int32_t m_nItemID = 0;
    std::shared_ptr<const std::string> m_pImage;
    int32_t m_nImageSize = 0;
    std::string m_strCaption;
};

class CThumbnailStrip {
public:
    static constexpr size_t kCapacity = 10000;

    CThumbnailStrip();
    ~CThumbnailStrip();
    CThumbnailStrip(const CThumbnailStrip&) = delete;
    CThumbnailStrip& operator=(const CThumbnailStrip&) = delete;

    // The store the rule names of the captions come from (none: captions carry no rule name).
    void SetDataStore(IDataStore* store) { m_store = store; }
    void SetChangeCallback(std::function<void()> callback);

    // Puts the event at the front (newest first) or the back. False for an event without a record or whose
    // record has no valid camera, or when the strip is full at the back.
    bool AddThumbnail(const EventPtr& event, bool front);
    // Takes the event of the key out; false for an invalid or unknown key. The event's thumbnail position is
    // left as it was.
    bool RemoveThumbnail(const _EVENT_KEY& key, EventPtr* event);
    // Takes the last item's event out (thumbnail position -1).
    bool TakeLast(_EVENT_KEY* key, EventPtr* event);
    // Takes the event of the item `position` places from the back (0 the last) out (thumbnail position -1).
    bool TakeAt(size_t position, _EVENT_KEY* key, EventPtr* event);
    // Empties the strip; every event in it gets thumbnail position -1.
    void RemoveAll();
    // Events in the strip.
    int GetCount() const;
    // Items in the strip.
    size_t GetItemCount() const;

    // Copies for the views and the workers.
    std::vector<ImageListItemData> GetItems() const;  // front first
    std::vector<EventPtr> GetEvents() const;           // key order
    EventPtr FindEvent(const _EVENT_KEY& key) const;

    // The caption of an event: the rule's intelligent-event name (language text 314 without a rule) and the
    // camera name of its record.
    std::string MakeCaption(const _ASSIGNED_EVENT_DATA& event) const;
    // The next item id (tests of the wrap at 2^31-1 set it).
    void SetNextItemID(int32_t id);

private:
    bool RemoveItem(int32_t id);
    bool TakeItem(int32_t id, _EVENT_KEY* key, EventPtr* event);
    void Changed();

    IDataStore* m_store = nullptr;
    std::function<void()> m_changed;
    std::mutex m_callbackLock;

    // The item ids, front first, and the items by id.
    mutable std::mutex m_itemLock;
    std::deque<int32_t> m_ids;
    std::map<int32_t, ImageListItemData> m_items;
    int32_t m_nextItemID = 0;

    // The strip lock: the events by key.
    mutable std::mutex m_eventLock;
    std::map<_EVENT_KEY, EventPtr, EventKeyLess> m_events;
};
