#pragma once
// The thumbnails an image list shows, shared between the threads that push them (analytics, search) and the
// user-interface thread that pages through them. Records are held by shared pointers and never changed once
// added; the key order (front = newest of PushFront) is kept beside a key-to-record map, bounded by a
// capacity. "NEW_ITEM_ADDED" is published after the locks are released, so a subscriber may call back in.

#include "core/MessagePublisher.h"

#include <QByteArray>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _EVENT_KEY;

// One thumbnail.
struct _LIST_ITEM_DATA {
    int32_t key = -1;
    QByteArray image;          // the encoded picture (JPEG, PNG, BMP)
    int32_t imageSize = 0;     // bytes of image
    std::string caption;       // "<first> | <second>": the second part is the tool tip
    std::string secondText;
    std::shared_ptr<_EVENT_KEY> eventKey;
    int32_t marked = 0;        // non-zero: highlight background

    void SetImage(const QByteArray& bytes)
    {
        image = bytes;
        imageSize = static_cast<int32_t>(bytes.size());
    }
};
using ListItemPtr = std::shared_ptr<_LIST_ITEM_DATA>;
using ListItemMap = std::map<int32_t, ListItemPtr>;

class CImageListDataContainer : public IMessagePublisher {
public:
    static constexpr int32_t kDefaultCapacity = 10000;

    CImageListDataContainer() = default;
    ~CImageListDataContainer() override;

    // Adds at the front, evicting from the back down to the capacity. False for an empty pointer or a key
    // already present (logged).
    bool PushFront(ListItemPtr item);
    // Adds at the back while below the capacity; false when full, empty or a duplicate.
    bool PushBack(ListItemPtr item);
    // Removes the key from the order and its record; false when there was no record.
    bool Remove(int32_t key);
    ListItemPtr Find(int32_t key) const;
    std::shared_ptr<_EVENT_KEY> GetEventKey(int32_t key) const;
    // Replaces the map's content with the records (shared) and appends the keys front to back.
    void GetItems(std::vector<int32_t>& keys, ListItemMap& items) const;
    uint32_t GetCount() const;
    bool GetLastKey(int32_t& key) const;
    // The key at the index counted from the back (0 = the last).
    bool GetKeyAt(int32_t index, int32_t& key) const;
    void Clear();

    void SetCapacity(int32_t capacity);
    int32_t GetCapacity() const;
    void SetDefaultCapacity() { SetCapacity(kDefaultCapacity); }
    static std::string GetNewItemTopic() { return "NEW_ITEM_ADDED"; }

private:
    bool Add(ListItemPtr item, bool front, const char* site);

    int32_t m_capacity = kDefaultCapacity;
    // Item lock before order lock wherever both are held.
    mutable std::mutex m_itemLock;
    mutable std::mutex m_orderLock;
    std::list<int32_t> m_order;
    ListItemMap m_items;
};
