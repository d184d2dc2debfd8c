#include "tables/analytics/TBLQelDevice.h"

#include "core/TextUtil.h"
#include "data/DataService.h"
#include "tables/TableEntity.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/devices/TBLCamera.h"
#include "tables/events/TBLScheduleTask.h"

#include <algorithm>
#include <set>

namespace {

const char kDeviceLinkColumn[] = "QelDeviceID";

template <class T>
std::map<int32_t, std::shared_ptr<T>> DeviceTypedRows(const EntityMap& rows)
{
    std::map<int32_t, std::shared_ptr<T>> typed;
    for (const auto& [key, row] : rows) {
        if (auto cast = std::dynamic_pointer_cast<T>(row)) {
            typed.emplace(key, std::move(cast));
        }
    }
    return typed;
}

// The rules the rows (regions or lines) name, by rule key.
template <class Rows>
QelIntelligentEventMap DeviceRulesOf(const Rows& rows)
{
    QelIntelligentEventMap rules;
    for (const auto& [key, row] : rows) {
        if (auto rule = row->GetQelIntelligentEvent()) {
            rules.emplace(rule->GetKey(), std::move(rule));
        }
    }
    return rules;
}

bool DeviceListHas(const ClassIdList& ids, int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// ---- Related rows

std::shared_ptr<CTBLQel> CTBLQelDevice::GetQel() const
{
    return GetOwnedRowAs<CTBLQel>(*this, CTBLQelBase::TableName(), GetQelID());
}

std::shared_ptr<CTBLCamera> CTBLQelDevice::GetCamera() const
{
    return GetOwnedRowAs<CTBLCamera>(*this, CTBLCameraBase::TableName(), GetDeviceID());
}

std::shared_ptr<CTBLQelClassGroup> CTBLQelDevice::GetClassGroup() const
{
    return FirstRowAs<CTBLQelClassGroup>(GetChildRows(*this, CTBLQelClassGroupBase::TableName(), kDeviceLinkColumn));
}

std::string CTBLQelDevice::GetClassList() const
{
    std::shared_ptr<CTBLQelClassGroup> group = GetClassGroup();
    return group ? group->GetClassList() : std::string();
}

bool CTBLQelDevice::GetQelUseFR() const
{
    std::shared_ptr<CTBLQel> server = GetQel();
    return server && server->GetUseFR() != 0;
}

int32_t CTBLQelDevice::GetAnalysisChannelNo() const
{
    std::shared_ptr<CTBLQel> server = GetQel();
    if (server && server->GetServerKind() == CTBLQel::kKindXunAI) {
        if (std::shared_ptr<CTBLCamera> camera = GetCamera()) {
            return camera->GetXunChannel();
        }
    }
    return GetChannelNo();
}

// ---- The camera

std::string CTBLQelDevice::GetCameraName() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return camera ? camera->GetNameColumn() : std::string();
}

std::string CTBLQelDevice::GetCameraAddress() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return camera ? camera->GetAddr() : std::string();
}

int32_t CTBLQelDevice::GetCameraXunChannel() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return camera ? camera->GetCurrentXunChannel() : -1;
}

bool CTBLQelDevice::IsCameraMetaEnabled() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return camera && camera->GetMetaEnabled() != 0;
}

std::string CTBLQelDevice::FormatLogDescription(const CTBLCamera* camera) const
{
    std::string text = FormatText("QelDeviceID=%d", GetQelDeviceID());
    if (camera != nullptr) {
        text += "&" + camera->GetDeviceDescription();
    }
    return text;
}

std::string CTBLQelDevice::GetLogDescription() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return FormatLogDescription(camera.get());
}

// ---- Regions

QelROIMap CTBLQelDevice::GetAllROIs() const
{
    return DeviceTypedRows<CTBLQelROI>(GetChildRows(*this, CTBLQelROIBase::TableName(), kDeviceLinkColumn));
}

QelROIMap CTBLQelDevice::GetROIs() const
{
    QelROIMap regions = GetAllROIs();
    std::erase_if(regions, [](const auto& entry) { return entry.second->GetType() == CTBLQelROI::kTypeWholePicture; });
    return regions;
}

namespace {

// The regions by ROINumber; of regions with the same number the last one (highest key) stays.
QelROIMap NumberRegions(const QelROIMap& regions, bool includeWholePicture)
{
    QelROIMap numbered;
    for (const auto& [key, region] : regions) {
        if (includeWholePicture || region->GetType() != CTBLQelROI::kTypeWholePicture) {
            numbered[region->GetROINumber()] = region;
        }
    }
    return numbered;
}

}  // namespace

QelROIMap CTBLQelDevice::GetROIsByNumber(bool includeWholePicture) const
{
    return NumberRegions(GetAllROIs(), includeWholePicture);
}

QelROIMap CTBLQelDevice::GetROIsByNumberCached(bool includeWholePicture) const
{
    IDataStore* store = GetOwnerStore(*this);
    if (store == nullptr) {
        return {};
    }
    const RowCacheStamp stamp = GetRowCacheStamp(*this, *store, {CTBLQelROIBase::TableName()});
    std::lock_guard<std::mutex> hold(m_regionLock);
    // A version of 0 (never counted) cannot tell a change: the map is built at every call then.
    if (!m_regionsBuilt || stamp != m_regionStamp || stamp.versions < 1) {
        const QelROIMap regions = GetAllROIs();
        m_regionsByNumber = NumberRegions(regions, false);
        m_allRegionsByNumber = NumberRegions(regions, true);
        m_regionStamp = stamp;
        m_regionsBuilt = true;
    }
    return includeWholePicture ? m_allRegionsByNumber : m_regionsByNumber;
}

std::shared_ptr<CTBLQelROI> CTBLQelDevice::FindROIByNumber(int32_t number) const
{
    for (auto& [key, region] : GetROIs()) {
        if (region->GetROINumber() == number) {
            return region;
        }
    }
    return nullptr;
}

QelROIMap CTBLQelDevice::GetTypeOneROIs() const
{
    QelROIMap regions = GetROIs();
    std::erase_if(regions, [](const auto& entry) { return entry.second->GetType() != CTBLQelROI::kTypePolygon; });
    return regions;
}

// ---- Lines

EntityMap CTBLQelDevice::GetLineCrosses() const
{
    return GetChildRows(*this, CTBLQelLineCrossBase::TableName(), kDeviceLinkColumn);
}

template <class Test>
QelLineCrossMap CTBLQelDevice::SelectLineCrosses(Test test) const
{
    QelLineCrossMap lines = DeviceTypedRows<CTBLQelLineCross>(GetLineCrosses());
    std::erase_if(lines, [&](const auto& entry) { return entry.second->GetEnable() == 0 || !test(*entry.second); });
    return lines;
}

QelLineCrossMap CTBLQelDevice::GetEnabledLineCrosses() const
{
    return SelectLineCrosses([](const CTBLQelLineCross&) { return true; });
}

QelLineCrossMap CTBLQelDevice::GetEventLineCrosses() const
{
    return SelectLineCrosses([](const CTBLQelLineCross& line) { return line.GetUseEvent() != 0; });
}

QelLineCrossMap CTBLQelDevice::GetCountingLineCrosses() const
{
    return SelectLineCrosses([](const CTBLQelLineCross& line) { return line.GetUseObjectCounting() != 0; });
}

QelLineCrossMap CTBLQelDevice::GetLineCrossesByNumber() const
{
    QelLineCrossMap numbered;
    for (auto& [key, line] : GetEnabledLineCrosses()) {
        numbered[line->GetNumber()] = line;
    }
    return numbered;
}

std::shared_ptr<CTBLQelLineCross> CTBLQelDevice::FindLineCrossByNumber(int32_t number) const
{
    for (auto& [key, line] : GetEnabledLineCrosses()) {
        if (line->GetNumber() == number) {
            return line;
        }
    }
    return nullptr;
}

// ---- Schedules

std::shared_ptr<CTBLScheduleTask> CTBLQelDevice::FindScheduleTask(int32_t key) const
{
    return GetOwnedRowAs<CTBLScheduleTask>(*this, CTBLScheduleTaskBase::TableName(), key);
}

int32_t CTBLQelDevice::ScheduleTaskKey(bool region, int32_t number) const
{
    IDataStore* store = GetOwnerStore(*this);
    if (store == nullptr) {
        return 0;
    }
    const RowCacheStamp stamp =
        GetRowCacheStamp(*this, *store, {CTBLQelROIBase::TableName(), CTBLQelLineCrossBase::TableName(),
                                         CTBLScheduleTaskBase::TableName()});
    std::lock_guard<std::mutex> hold(m_scheduleLock);
    if (!m_schedulesBuilt || stamp != m_scheduleStamp) {
        m_roiTasks.fill(0);
        m_lineTasks.fill(0);
        for (const auto& [key, roi] : GetROIs()) {
            const int32_t roiNumber = roi->GetROINumber();
            if (roi->GetEnable() == 0 || roi->GetQelIntelligentEventID() == 0 || roiNumber < 1 ||
                roiNumber > kScheduledROINumbers) {
                continue;
            }
            if (auto task = FindScheduleTask(roi->GetScheduleTaskID())) {
                m_roiTasks[roiNumber] = task->GetKey();
            }
        }
        for (const auto& [key, line] : GetEventLineCrosses()) {
            const int32_t lineNumber = line->GetNumber();
            if (line->GetQelIntelligentEventID() == 0 || lineNumber < 1 || lineNumber > kScheduledLineNumbers) {
                continue;
            }
            if (auto task = FindScheduleTask(line->GetScheduleTaskID())) {
                m_lineTasks[lineNumber] = task->GetKey();
            }
        }
        m_scheduleStamp = stamp;
        m_schedulesBuilt = true;
    }
    if (region) {
        return number >= 1 && number <= kScheduledROINumbers ? m_roiTasks[number] : 0;
    }
    return number >= 1 && number <= kScheduledLineNumbers ? m_lineTasks[number] : 0;
}

std::shared_ptr<CTBLScheduleTask> CTBLQelDevice::GetROISchedule(int32_t number) const
{
    return FindScheduleTask(ScheduleTaskKey(true, number));
}

std::shared_ptr<CTBLScheduleTask> CTBLQelDevice::GetLineCrossSchedule(int32_t number) const
{
    return FindScheduleTask(ScheduleTaskKey(false, number));
}

bool CTBLQelDevice::IsScheduleActive(bool region, int32_t number, const SystemTime& local) const
{
    const int32_t last = region ? kScheduledROINumbers : kScheduledLineNumbers;
    if (number < 1 || number > last || GetOwnerStore(*this) == nullptr) {
        return false;
    }
    const int32_t key = ScheduleTaskKey(region, number);
    if (key == 0) {
        return true;  // no schedule: always on
    }
    std::shared_ptr<CTBLScheduleTask> task = FindScheduleTask(key);
    return task && task->GetSlotValue(local) != 0;
}

bool CTBLQelDevice::IsROIScheduleActive(int32_t number, const SystemTime& local) const
{
    return IsScheduleActive(true, number, local);
}

bool CTBLQelDevice::IsLineCrossScheduleActive(int32_t number, const SystemTime& local) const
{
    return IsScheduleActive(false, number, local);
}

// ---- Rules and classes

QelIntelligentEventMap CTBLQelDevice::GetROIIntelligentEvents() const
{
    return DeviceRulesOf(GetROIs());
}

QelIntelligentEventMap CTBLQelDevice::GetLineCrossIntelligentEvents() const
{
    return DeviceRulesOf(GetEnabledLineCrosses());
}

QelIntelligentEventMap CTBLQelDevice::GetIntelligentEvents() const
{
    QelIntelligentEventMap rules = GetROIIntelligentEvents();
    rules.merge(GetLineCrossIntelligentEvents());
    return rules;
}

void CTBLQelDevice::GetClassIds(ClassIdList& ids) const
{
    std::shared_ptr<CTBLQelClassGroup> group = GetClassGroup();
    if (!group) {
        ids.clear();
        return;
    }
    const std::string text = group->GetClassList();
    std::lock_guard<std::mutex> hold(m_classLock);
    ids = m_classIds.Get(text);
}

bool CTBLQelDevice::HasClassId(int32_t classId) const
{
    ClassIdList ids;
    GetClassIds(ids);
    return DeviceListHas(ids, classId);
}

void CTBLQelDevice::GetAllClassIds(ClassIdList& ids) const
{
    GetClassIds(ids);
    if (GetTypeOneROICount() == 0) {
        return;
    }
    for (const auto& [key, region] : GetROIs()) {
        std::shared_ptr<CTBLQelIntelligentEvent> rule = region->GetQelIntelligentEvent();
        if (!rule) {
            continue;
        }
        ClassIdList classes;
        rule->GetEventClassIdList(classes);
        for (int32_t id : classes) {
            if (!DeviceListHas(ids, id)) {
                ids.push_back(id);
            }
        }
    }
}

bool CTBLQelDevice::IsClassInROIsAt(const std::vector<int32_t>& numbers, int32_t classId, const SystemTime* local,
                                    bool& inListedROI) const
{
    inListedROI = false;
    bool found = false;
    for (const auto& [key, region] : GetROIs()) {
        std::shared_ptr<CTBLQelIntelligentEvent> rule = region->GetQelIntelligentEvent();
        bool counts = false;
        if (rule && rule->IsType8To10()) {
            counts = classId < 0;
        } else if (region->GetQelIntelligentEventID() >= CTBLQelIntelligentEvent::kFirstBuiltInEvent) {
            counts = true;
        } else if (rule) {
            ClassIdList classes;
            rule->GetEventClassIdList(classes);
            counts = DeviceListHas(classes, classId);
        }
        if (counts && local != nullptr) {
            counts = IsROIScheduleActive(region->GetROINumber(), *local);
        }
        if (!counts) {
            continue;
        }
        found = true;
        if (std::find(numbers.begin(), numbers.end(), region->GetROINumber()) != numbers.end()) {
            inListedROI = true;
            return true;
        }
    }
    return found;
}

bool CTBLQelDevice::IsClassInROIs(const std::vector<int32_t>& numbers, int32_t classId, bool& inListedROI) const
{
    return IsClassInROIsAt(numbers, classId, nullptr, inListedROI);
}

bool CTBLQelDevice::IsClassInActiveROIs(const std::vector<int32_t>& numbers, int32_t classId, const SystemTime& local,
                                        bool& inListedROI) const
{
    return IsClassInROIsAt(numbers, classId, &local, inListedROI);
}

bool CTBLQelDevice::HasLineCrossClass(int32_t classId) const
{
    for (const auto& [key, line] : GetEnabledLineCrosses()) {
        if (std::shared_ptr<CTBLQelIntelligentEvent> rule = line->GetQelIntelligentEvent()) {
            ClassIdList classes;
            rule->GetClassIdList(classes);
            if (DeviceListHas(classes, classId)) {
                return true;
            }
        }
    }
    return false;
}

void CTBLQelDevice::GetShowTogetherClassIds(ClassIdList& ids) const
{
    IDataStore* store = GetOwnerStore(*this);
    if (store == nullptr) {
        ids.clear();
        return;
    }
    const RowCacheStamp stamp =
        GetRowCacheStamp(*this, *store, {CTBLQelROIBase::TableName(), CTBLQelLineCrossBase::TableName(),
                                         CTBLQelIntelligentEventBase::TableName()});
    std::lock_guard<std::mutex> hold(m_showTogetherLock);
    if (!m_showTogetherBuilt || stamp != m_showTogetherStamp) {
        std::set<int32_t> classes;
        for (const auto& [key, rule] : GetIntelligentEvents()) {
            const int32_t screens = rule->GetScreensToShowTogether();
            if (screens != 1 && screens != 3) {
                continue;
            }
            ClassIdList listed;
            rule->GetClassesToShowTogetherIdList(listed);
            classes.insert(listed.begin(), listed.end());
        }
        m_showTogether.assign(classes.begin(), classes.end());
        m_showTogetherStamp = stamp;
        m_showTogetherBuilt = true;
    }
    ids = m_showTogether;
}

bool CTBLQelDevice::HasShowTogetherClass(int32_t classId) const
{
    ClassIdList ids;
    GetShowTogetherClassIds(ids);
    return DeviceListHas(ids, classId);
}
