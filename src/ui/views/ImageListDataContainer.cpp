#include "ui/views/ImageListDataContainer.h"

#include "core/Log.h"

#include <algorithm>

CImageListDataContainer::~CImageListDataContainer()
{
    Clear();
}

bool CImageListDataContainer::Add(ListItemPtr item, bool front, const char* site)
{
    if (!item) {
        return false;
    }
    const int32_t key = item->key;
    {
        std::scoped_lock locks(m_itemLock, m_orderLock);
        if (m_items.count(key) != 0) {
            WriteLog(ZEM_LOG_SITE(site), "Add failed - already exists item : %d\n", key);
            return false;
        }
        // The capacity is checked and kept under the locks, so concurrent pushes never overfill it.
        if (!front && static_cast<int64_t>(m_order.size()) >= m_capacity) {
            return false;
        }
        m_items.emplace(key, std::move(item));
        if (front) {
            m_order.push_front(key);
            while (static_cast<int64_t>(m_order.size()) > std::max(m_capacity, 0)) {
                m_items.erase(m_order.back());
                m_order.pop_back();
            }
        } else {
            m_order.push_back(key);
        }
    }
    Publish(GetNewItemTopic(), 0, 0);
    return true;
}

bool CImageListDataContainer::PushFront(ListItemPtr item)
{
    return Add(std::move(item), true, "CImageListDataContainer::PushFront");
}

bool CImageListDataContainer::PushBack(ListItemPtr item)
{
    return Add(std::move(item), false, "CImageListDataContainer::PushBack");
}

bool CImageListDataContainer::Remove(int32_t key)
{
    {
        std::lock_guard<std::mutex> order(m_orderLock);
        const auto at = std::find(m_order.begin(), m_order.end(), key);
        if (at != m_order.end()) {
            m_order.erase(at);
        }
    }
    std::lock_guard<std::mutex> items(m_itemLock);
    return m_items.erase(key) != 0;
}

ListItemPtr CImageListDataContainer::Find(int32_t key) const
{
    std::lock_guard<std::mutex> items(m_itemLock);
    const auto at = m_items.find(key);
    return at == m_items.end() ? ListItemPtr() : at->second;
}

std::shared_ptr<_EVENT_KEY> CImageListDataContainer::GetEventKey(int32_t key) const
{
    const ListItemPtr item = Find(key);
    return item ? item->eventKey : std::shared_ptr<_EVENT_KEY>();
}

void CImageListDataContainer::GetItems(std::vector<int32_t>& keys, ListItemMap& items) const
{
    std::scoped_lock locks(m_itemLock, m_orderLock);
    if (&items != &m_items) {
        items = m_items;
    }
    keys.insert(keys.end(), m_order.begin(), m_order.end());
}

uint32_t CImageListDataContainer::GetCount() const
{
    std::lock_guard<std::mutex> items(m_itemLock);
    return static_cast<uint32_t>(m_items.size());
}

bool CImageListDataContainer::GetLastKey(int32_t& key) const
{
    std::lock_guard<std::mutex> order(m_orderLock);
    if (m_order.empty()) {
        return false;
    }
    key = m_order.back();
    return true;
}

bool CImageListDataContainer::GetKeyAt(int32_t index, int32_t& key) const
{
    std::lock_guard<std::mutex> order(m_orderLock);
    if (index < 0 || static_cast<size_t>(index) >= m_order.size()) {
        return false;
    }
    key = *std::next(m_order.rbegin(), index);
    return true;
}

void CImageListDataContainer::Clear()
{
    {
        std::lock_guard<std::mutex> order(m_orderLock);
        m_order.clear();
    }
    std::lock_guard<std::mutex> items(m_itemLock);
    m_items.clear();
}

void CImageListDataContainer::SetCapacity(int32_t capacity)
{
    std::lock_guard<std::mutex> items(m_itemLock);
    m_capacity = capacity;
}

int32_t CImageListDataContainer::GetCapacity() const
{
    std::lock_guard<std::mutex> items(m_itemLock);
    return m_capacity;
}
