#include "analytics/records/VAR.h"

#include "core/DateTime.h"
#include "entity/ColumnValue.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

void VARObject::SetDetailKind(int32_t kind)
{
    if (kind != m_nDetailKind) {
        m_detail.fill(0);
        m_nDetailKind = kind;
    }
}

int32_t VARObject::GetFaceNumber() const
{
    int32_t number;
    std::memcpy(&number, m_detail.data(), sizeof number);
    return number;
}

void VARObject::SetFaceNumber(int32_t number)
{
    std::memcpy(m_detail.data(), &number, sizeof number);
}

float VARObject::GetFaceScore() const
{
    float score;
    std::memcpy(&score, m_detail.data() + 4, sizeof score);
    return score;
}

void VARObject::SetFaceScore(float score)
{
    std::memcpy(m_detail.data() + 4, &score, sizeof score);
}

namespace {

// The text of a zero-padded field up to its first zero byte.
std::string_view VARFieldText(const char* field, size_t size)
{
    const void* end = std::memchr(field, 0, size);
    return std::string_view(field, end != nullptr ? static_cast<const char*>(end) - field : size);
}

void VARSetFieldText(char* field, size_t size, std::string_view text)
{
    const size_t n = std::min(text.size(), size);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

}  // namespace

std::string_view VARObject::GetFaceFeature() const
{
    return VARFieldText(m_detail.data() + 8, kFaceFeatureSize);
}

void VARObject::SetFaceFeature(std::string_view feature)
{
    VARSetFieldText(m_detail.data() + 8, kFaceFeatureSize, feature);
}

std::string_view VARObject::GetPlate() const
{
    return VARFieldText(m_detail.data(), kDetailSize);
}

void VARObject::SetPlate(std::string_view plate)
{
    VARSetFieldText(m_detail.data(), kDetailSize, plate.substr(0, kDetailSize - 1));
}

CVAR::CVAR()
{
    Clear();
}

// One list of the fields a copy carries, for both the copy constructor and assignment.
template <class Record>
void CVAR::TransferFields(CVAR& to, Record&& from)
{
    to.m_stTime = from.m_stTime;
    to.m_nCameraID = from.m_nCameraID;
    to.m_nQelDeviceID = from.m_nQelDeviceID;
    to.m_nQelID = from.m_nQelID;
    to.m_nSourceQelKey = from.m_nSourceQelKey;
    to.m_stReceived = from.m_stReceived;
    to.m_bChannelOption = from.m_bChannelOption;
    to.m_nEventKindCode = from.m_nEventKindCode;
    to.m_nQelIntelligentEventID = from.m_nQelIntelligentEventID;
    to.m_strType = std::forward<Record>(from).m_strType;
    to.m_nWidth = from.m_nWidth;
    to.m_nHeight = from.m_nHeight;
    to.m_nChannel = from.m_nChannel;
    to.m_strTime = std::forward<Record>(from).m_strTime;
    to.m_strImage = std::forward<Record>(from).m_strImage;
    to.m_strCameraName = std::forward<Record>(from).m_strCameraName;
    to.m_vecObjects = std::forward<Record>(from).m_vecObjects;
    to.m_vecEvents = std::forward<Record>(from).m_vecEvents;
    to.m_vecCrowds = std::forward<Record>(from).m_vecCrowds;
    to.m_vecWaterLevels = std::forward<Record>(from).m_vecWaterLevels;
    to.m_vecTrackRegions = std::forward<Record>(from).m_vecTrackRegions;
    to.m_objectIndex = std::forward<Record>(from).m_objectIndex;
    to.m_bIndexed = from.m_bIndexed;
    to.m_strStartTime = std::forward<Record>(from).m_strStartTime;
    to.m_strEndTime = std::forward<Record>(from).m_strEndTime;
    to.m_nGap = from.m_nGap;
}

CVAR::CVAR(const CVAR& other)
{
    CScopedLock lock(other.m_lock);
    TransferFields(*this, other);
}

CVAR& CVAR::operator=(const CVAR& other)
{
    if (this == &other) {
        return *this;
    }
    // Copy under the source's lock, then move in under ours: never both locks at once.
    CVAR copy(other);
    CScopedLock lock(m_lock);
    TransferFields(*this, std::move(copy));
    return *this;
}

CVAR::~CVAR() = default;

void CVAR::Clear()
{
    {
        CScopedLock lock(m_lock);
        m_strType.clear();
        m_nWidth = 0;
        m_nHeight = 0;
        m_stTime = SystemTime{};
        m_nChannel = -1;
        m_nCameraID = -1;
        m_nQelDeviceID = -1;
        m_nQelID = -1;
        m_nSourceQelKey = -1;
        m_strTime.clear();
        m_vecObjects.clear();
        m_objectIndex.clear();
        m_strImage.clear();
    }
    m_strStartTime.clear();
    m_strEndTime.clear();
    m_nGap = 0;
    m_stReceived = SystemTime{};
    m_nQelIntelligentEventID = 0;
    m_bChannelOption = false;
    m_bIndexed = false;
    m_nEventKindCode = -1;
}

void CVAR::GetObjects(std::vector<VARObject>& out) const
{
    CScopedLock lock(m_lock);
    if (&out != &m_vecObjects) {
        out = m_vecObjects;
    }
}

void CVAR::RebuildIndex()
{
    m_objectIndex.clear();
    m_objectIndex.reserve(m_vecObjects.size());
    for (size_t i = 0; i < m_vecObjects.size(); ++i) {
        if (m_vecObjects[i].m_nTrackID != 0) {
            m_objectIndex.emplace_back(m_vecObjects[i].m_nTrackID, static_cast<int32_t>(i));
        }
    }
    // By track, then position: of the entries of one track the last, the later object, is kept.
    std::sort(m_objectIndex.begin(), m_objectIndex.end());
    auto last = m_objectIndex.begin();
    for (auto it = m_objectIndex.begin(); it != m_objectIndex.end(); ++it) {
        if (std::next(it) == m_objectIndex.end() || std::next(it)->first != it->first) {
            *last++ = *it;
        }
    }
    m_objectIndex.erase(last, m_objectIndex.end());
}

void CVAR::SetObjects(const std::vector<VARObject>& objects, bool buildIndex)
{
    CScopedLock lock(m_lock);
    if (&objects != &m_vecObjects) {
        m_vecObjects = objects;
    }
    if (buildIndex) {
        RebuildIndex();
    }
    m_bIndexed = buildIndex;
}

void CVAR::SetObjects(std::vector<VARObject>&& objects, bool buildIndex)
{
    CScopedLock lock(m_lock);
    if (&objects != &m_vecObjects) {
        m_vecObjects = std::move(objects);
    }
    if (buildIndex) {
        RebuildIndex();
    }
    m_bIndexed = buildIndex;
}

namespace {

template <class T>
void VARCopyList(CLock& lock, const std::vector<T>& from, std::vector<T>& to)
{
    CScopedLock hold(lock);
    if (&from != &to) {
        to = from;
    }
}

template <class T>
void VARReplaceList(CLock& lock, std::vector<T>& list, std::vector<T>&& items)
{
    CScopedLock hold(lock);
    list = std::move(items);
}

}  // namespace

void CVAR::GetEvents(std::vector<VAREvent>& out) const
{
    VARCopyList(m_lock, m_vecEvents, out);
}

void CVAR::SetEvents(std::vector<VAREvent> events)
{
    VARReplaceList(m_lock, m_vecEvents, std::move(events));
}

void CVAR::GetCrowds(std::vector<VARCrowdDensity>& out) const
{
    VARCopyList(m_lock, m_vecCrowds, out);
}

void CVAR::SetCrowds(std::vector<VARCrowdDensity> crowds)
{
    VARReplaceList(m_lock, m_vecCrowds, std::move(crowds));
}

void CVAR::GetWaterLevels(std::vector<VARWaterLevel>& out) const
{
    VARCopyList(m_lock, m_vecWaterLevels, out);
}

void CVAR::SetWaterLevels(std::vector<VARWaterLevel> levels)
{
    VARReplaceList(m_lock, m_vecWaterLevels, std::move(levels));
}

void CVAR::GetTrackRegions(std::vector<VARTrackRegions>& out) const
{
    VARCopyList(m_lock, m_vecTrackRegions, out);
}

void CVAR::SetTrackRegions(std::vector<VARTrackRegions> regions)
{
    VARReplaceList(m_lock, m_vecTrackRegions, std::move(regions));
}

void CVAR::GetLineCounts(VARLineCountMap& out) const
{
    CScopedLock lock(m_lock);
    if (&out != &m_mapLineCounts) {
        out = m_mapLineCounts;
    }
}

void CVAR::SetLineCounts(int32_t line, VARClassLineCounts counts)
{
    CScopedLock lock(m_lock);
    m_mapLineCounts[line] = std::move(counts);
}

VARObject* CVAR::MutableObjectByTrackID(int32_t trackID)
{
    if (m_bIndexed) {
        auto it = std::lower_bound(m_objectIndex.begin(), m_objectIndex.end(), std::make_pair(trackID, INT32_MIN));
        return it == m_objectIndex.end() || it->first != trackID ? nullptr
                                                                 : &m_vecObjects[static_cast<size_t>(it->second)];
    }
    for (VARObject& object : m_vecObjects) {
        if (object.m_nTrackID == trackID) {
            return &object;
        }
    }
    return nullptr;
}

std::optional<VARObject> CVAR::FindObjectByTrackID(int32_t trackID) const
{
    CScopedLock lock(m_lock);
    const VARObject* object = const_cast<CVAR*>(this)->MutableObjectByTrackID(trackID);
    return object != nullptr ? std::optional<VARObject>(*object) : std::nullopt;
}

std::optional<VARObject> CVAR::FindObjectAt(const RECT& area) const
{
    CScopedLock lock(m_lock);
    const VARObject* best = nullptr;
    uint64_t bestArea = 0;
    for (const VARObject& object : m_vecObjects) {
        if (object.m_vecClasses.empty() || !IsRemappableClass(object.m_vecClasses.front().m_nClassID)) {
            continue;
        }
        const RECT common = IntersectRect(object.m_rcBox, area);
        if (common.IsEmpty()) {
            continue;
        }
        // Each side is below 2^32, so the product fits 64 unsigned bits.
        const uint64_t size = static_cast<uint64_t>(common.Width64()) * static_cast<uint64_t>(common.Height64());
        if (best == nullptr || size > bestArea) {
            best = &object;
            bestArea = size;
        }
    }
    return best != nullptr ? std::optional<VARObject>(*best) : std::nullopt;
}

SystemTime CVAR::GetTime() const
{
    SystemTime t;
    StringToSystemTime(t, std::string_view(m_strTime).substr(0, 17), kDateOrderSystem);
    t.wDayOfWeek = 0;
    return t;
}

int32_t CVAR::GetTimeSuffix() const
{
    return m_strTime.size() > 18 ? CColumnValue::ParseInt(std::string_view(m_strTime).substr(18)) : 0;
}

namespace {

std::mutex g_smallObjectRuleLock;
SmallObjectClassRule g_smallObjectRule;

}  // namespace

void SetSmallObjectClass(int32_t classID, int32_t minSize)
{
    SetSmallObjectClassRule(SmallObjectClassRule{true, classID, minSize});
}

void SetSmallObjectClassRule(const SmallObjectClassRule& rule)
{
    std::lock_guard<std::mutex> lock(g_smallObjectRuleLock);
    g_smallObjectRule = rule;
}

SmallObjectClassRule GetSmallObjectClassRule()
{
    std::lock_guard<std::mutex> lock(g_smallObjectRuleLock);
    return g_smallObjectRule;
}

bool IsRemappableClass(int32_t classID)
{
    return (classID >= 22 && classID <= 27) || (classID >= 54 && classID <= 56);
}

void RemapSmallObjectClass(const CVAR* record, VARObject& object)
{
    RemapSmallObjectClass(record, object, GetSmallObjectClassRule());
}

void RemapSmallObjectClass(const CVAR* record, VARObject& object, const SmallObjectClassRule& rule)
{
    if (!rule.enabled || record == nullptr || object.m_vecClasses.empty() ||
        !IsRemappableClass(object.m_vecClasses.front().m_nClassID)) {
        return;
    }
    const int64_t frameArea = int64_t(record->GetWidth()) * record->GetHeight();
    if (frameArea <= 0) {
        return;
    }
    // A box from outside may span the whole 32-bit range, so the product needs more than 64 bits.
    const __int128 boxArea = static_cast<__int128>(object.m_rcBox.Width64()) * object.m_rcBox.Height64();
    const __int128 ratio = boxArea * 10000 / frameArea;
    if (ratio <= rule.minSize) {
        object.m_vecClasses.front().m_nClassID = rule.classID;
    }
}
