#include "eventmonitor/core/ThumbnailStrip.h"

#include "analytics/records/VAR.h"
#include "core/Base64.h"
#include "core/MultiLang.h"
#include "data/DataService.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kTextNormalEvents = 314;

}  // namespace

CThumbnailStrip::CThumbnailStrip() = default;

CThumbnailStrip::~CThumbnailStrip() = default;

void CThumbnailStrip::SetChangeCallback(std::function<void()> callback)
{
    std::lock_guard guard(m_callbackLock);
    m_changed = std::move(callback);
}

void CThumbnailStrip::Changed()
{
    std::function<void()> callback;
    {
        std::lock_guard guard(m_callbackLock);
        callback = m_changed;
    }
    if (callback) {
        callback();
    }
}

void CThumbnailStrip::SetNextItemID(int32_t id)
{
    std::lock_guard guard(m_itemLock);
    m_nextItemID = id;
}

std::string CThumbnailStrip::MakeCaption(const _ASSIGNED_EVENT_DATA& event) const
{
    std::string rule = CMultiLang::GetInstance().GetText(kTextNormalEvents);
    if (m_store != nullptr && (event.m_nROIID > 0 || event.m_nLineCrossID > 0)) {
        if (event.m_nROIID > 0) {
            if (auto roi = std::dynamic_pointer_cast<CTBLQelROI>(m_store->GetEntity("TBL_QelROI", event.m_nROIID))) {
                rule = roi->GetQelIntelligentEventName();
            }
        } else if (auto line = CastToLineCross(m_store->GetEntity("TBL_QelLineCross", event.m_nLineCrossID))) {
            rule = line->GetQelIntelligentEventName();
        }
    }
    const std::string camera = event.m_pVAR ? event.m_pVAR->GetCameraName() : std::string();
    return rule + " | " + camera;
}

bool CThumbnailStrip::AddThumbnail(const EventPtr& event, bool front)
{
    if (!event || !event->m_pVAR || event->m_pVAR->m_nCameraID < 0) {
        return false;
    }
    ImageListItemData item;
    std::string bytes;
    if (!event->m_pVAR->GetImage().empty() && Base64Decode(event->m_pVAR->GetImage(), bytes) && !bytes.empty()) {
        item.m_nImageSize = static_cast<int32_t>(bytes.size());
        item.m_pImage = std::make_shared<const std::string>(std::move(bytes));
    }
    item.m_strCaption = MakeCaption(*event);
    {
        std::lock_guard guard(m_itemLock);
        if (!front && m_ids.size() >= kCapacity) {
            return false;
        }
        m_nextItemID = m_nextItemID >= INT_MAX ? 1 : m_nextItemID + 1;
        item.m_nItemID = m_nextItemID;
    }
    const int32_t id = item.m_nItemID;
    event->m_nThumbnailPos = id;
    EventPtr replaced;
    {
        std::lock_guard guard(m_eventLock);
        EventPtr& slot = m_events[event->m_key];
        if (slot != event) {
            replaced = slot;
        }
        slot = event;
    }
    if (replaced) {
        // A second event under the same key takes the first one's place: its item goes too.
        const int32_t old = replaced->m_nThumbnailPos.exchange(-1);
        if (old >= 0) {
            RemoveItem(old);
        }
    }
    std::vector<int32_t> dropped;
    {
        std::lock_guard guard(m_itemLock);
        if (m_items.count(id) == 0) {
            m_items.emplace(id, std::move(item));
            if (front) {
                m_ids.push_front(id);
                while (m_ids.size() > kCapacity) {
                    dropped.push_back(m_ids.back());
                    m_items.erase(m_ids.back());
                    m_ids.pop_back();
                }
            } else {
                m_ids.push_back(id);
            }
        }
    }
    if (!dropped.empty()) {
        // The oldest waiting events leave with their items.
        std::lock_guard guard(m_eventLock);
        for (auto it = m_events.begin(); it != m_events.end();) {
            if (std::find(dropped.begin(), dropped.end(), it->second->m_nThumbnailPos.load()) != dropped.end()) {
                it->second->m_nThumbnailPos = -1;
                it = m_events.erase(it);
            } else {
                ++it;
            }
        }
    }
    Changed();
    return true;
}

bool CThumbnailStrip::RemoveItem(int32_t id)
{
    std::lock_guard guard(m_itemLock);
    auto it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it == m_ids.end()) {
        return false;
    }
    m_ids.erase(it);
    m_items.erase(id);
    return true;
}

bool CThumbnailStrip::RemoveThumbnail(const _EVENT_KEY& key, EventPtr* event)
{
    if (!IsValidEventKey(key)) {
        return false;
    }
    EventPtr found;
    {
        std::lock_guard guard(m_eventLock);
        auto it = m_events.find(key);
        if (it == m_events.end()) {
            return false;
        }
        found = it->second;
        m_events.erase(it);
    }
    if (event != nullptr) {
        *event = found;
    }
    const int32_t id = found->m_nThumbnailPos.load();
    if (id < 0) {
        return false;
    }
    RemoveItem(id);
    Changed();
    return true;
}

bool CThumbnailStrip::TakeItem(int32_t id, _EVENT_KEY* key, EventPtr* event)
{
    EventPtr found;
    {
        std::lock_guard guard(m_eventLock);
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (it->second->m_nThumbnailPos.load() == id) {
                found = it->second;
                m_events.erase(it);
                break;
            }
        }
    }
    if (!found) {
        return false;
    }
    found->m_nThumbnailPos = -1;
    if (key != nullptr) {
        *key = found->m_key;
    }
    if (event != nullptr) {
        *event = found;
    }
    RemoveItem(id);
    Changed();
    return true;
}

bool CThumbnailStrip::TakeLast(_EVENT_KEY* key, EventPtr* event)
{
    int32_t id = 0;
    {
        std::lock_guard guard(m_itemLock);
        if (m_ids.empty()) {
            return false;
        }
        id = m_ids.back();
    }
    return TakeItem(id, key, event);
}

bool CThumbnailStrip::TakeAt(size_t position, _EVENT_KEY* key, EventPtr* event)
{
    int32_t id = 0;
    {
        std::lock_guard guard(m_itemLock);
        if (position >= m_ids.size()) {
            return false;
        }
        id = m_ids[m_ids.size() - 1 - position];
    }
    return TakeItem(id, key, event);
}

void CThumbnailStrip::RemoveAll()
{
    {
        std::lock_guard guard(m_itemLock);
        m_ids.clear();
        m_items.clear();
    }
    {
        std::lock_guard guard(m_eventLock);
        for (auto& [key, event] : m_events) {
            event->m_nThumbnailPos = -1;
        }
        m_events.clear();
    }
    Changed();
}

int CThumbnailStrip::GetCount() const
{
    std::lock_guard guard(m_eventLock);
    return static_cast<int>(m_events.size());
}

size_t CThumbnailStrip::GetItemCount() const
{
    std::lock_guard guard(m_itemLock);
    return m_ids.size();
}

std::vector<ImageListItemData> CThumbnailStrip::GetItems() const
{
    std::lock_guard guard(m_itemLock);
    std::vector<ImageListItemData> items;
    items.reserve(m_ids.size());
    for (int32_t id : m_ids) {
        items.push_back(m_items.at(id));
    }
    return items;
}

std::vector<EventPtr> CThumbnailStrip::GetEvents() const
{
    std::lock_guard guard(m_eventLock);
    std::vector<EventPtr> events;
    events.reserve(m_events.size());
    for (const auto& [key, event] : m_events) {
        events.push_back(event);
    }
    return events;
}

EventPtr CThumbnailStrip::FindEvent(const _EVENT_KEY& key) const
{
    std::lock_guard guard(m_eventLock);
    auto it = m_events.find(key);
    return it == m_events.end() ? nullptr : it->second;
}
