#pragma once
#include "core/SystemTime.h"
#include "tables/TableEntity.h"
#include "tables/analytics/ClassIdList.h"
#include "tables/analytics/TBLQelDeviceBase.h"
#include "tables/analytics/TBLQelROI.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTBLCamera;
class CTBLQel;
class CTBLQelClassGroup;
class CTBLQelIntelligentEvent;
class CTBLQelLineCross;
class CTBLScheduleTask;

using QelLineCrossMap = std::map<int32_t, std::shared_ptr<CTBLQelLineCross>>;
using QelIntelligentEventMap = std::map<int32_t, std::shared_ptr<CTBLQelIntelligentEvent>>;

// An analytics device ("TBL_QelDevice"): one camera channel that one analytics server analyses. It answers its
// server, camera and class group, its regions and lines filtered and keyed in several ways, the schedules of its
// numbered regions and lines, and the classes its rules and class group name.
//
// Its regions are the "TBL_QelROI" rows of the owning store with its key in QelDeviceID, visited in key order;
// its lines the "TBL_QelLineCross" rows likewise. Every answer is empty (or 0, false) without an owning store.
// Maps keyed by a number keep, of rows with one number, the highest key.
//
// Kept per object (not copied, each under a lock of its own, so several threads may ask at once): the regions
// by number, the schedule tasks of region numbers 1-64 and line numbers 1-10, the parsed class list and the
// classes shown together. The cached ones are built again when the store's versions of the tables they come
// from have moved, so an edited region, line, rule or schedule counts at once.
class CTBLQelDevice : public CTBLQelDeviceBase {
public:
    static constexpr int32_t kScheduledROINumbers = 64;
    static constexpr int32_t kScheduledLineNumbers = 10;

    CTBLQelDevice() = default;
    // Columns only: the copy starts with empty caches.
    CTBLQelDevice(const CTBLQelDevice& other) : CTBLQelDeviceBase(other) {}
    CTBLQelDevice& operator=(const CTBLQelDevice& other)
    {
        CTBLQelDeviceBase::operator=(other);
        return *this;
    }

    // ---- Related rows
    // The analytics server of QelID and the camera of DeviceID, through the owning store.
    std::shared_ptr<CTBLQel> GetQel() const;
    std::shared_ptr<CTBLCamera> GetCamera() const;
    // The first (lowest key) "TBL_QelClassGroup" row of the device, and its ClassList ("" without one).
    std::shared_ptr<CTBLQelClassGroup> GetClassGroup() const;
    std::string GetClassList() const;
    // Whether the device's analytics server does face recognition; false without a server.
    bool GetQelUseFR() const;
    bool IsLPR() const { return GetUseLPR() != 0; }
    // The channel the analytics server knows the device by: the camera's xun_channel on a kind-3 server with the
    // camera present, else ChannelNo.
    int32_t GetAnalysisChannelNo() const;

    // ---- The camera for lists and logs ("" or -1 without a camera)
    std::string GetCameraName() const;
    std::string GetCameraAddress() const;
    // The recording channel serving the camera now (following failover).
    int32_t GetCameraXunChannel() const;
    bool IsCameraMetaEnabled() const;
    // "QelDeviceID=<key>", with "&" and the camera's description when a camera is given.
    std::string FormatLogDescription(const CTBLCamera* camera) const;
    std::string GetLogDescription() const;

    // ---- Regions
    // The regions whose Type is not 2 (whole picture), by key.
    QelROIMap GetROIs() const;
    // The regions (Type 2 ones only when asked) by ROINumber.
    QelROIMap GetROIsByNumber(bool includeWholePicture) const;
    // GetROIsByNumber(includeWholePicture), kept and built again when the store's version of "TBL_QelROI" has
    // grown (at every call while that version is 0).
    QelROIMap GetROIsByNumberCached(bool includeWholePicture = false) const;
    // The first region of GetROIs (lowest key) with the number.
    std::shared_ptr<CTBLQelROI> FindROIByNumber(int32_t number) const;
    QelROIMap GetTypeOneROIs() const;
    int32_t GetTypeOneROICount() const { return static_cast<int32_t>(GetTypeOneROIs().size()); }

    // ---- Lines
    EntityMap GetLineCrosses() const;
    QelLineCrossMap GetEnabledLineCrosses() const;
    int32_t GetEnabledLineCrossCount() const { return static_cast<int32_t>(GetEnabledLineCrosses().size()); }
    // Enabled lines that raise events, and enabled lines that count objects.
    QelLineCrossMap GetEventLineCrosses() const;
    QelLineCrossMap GetCountingLineCrosses() const;
    // The enabled lines by Number, and the first (lowest key) enabled line of a number.
    QelLineCrossMap GetLineCrossesByNumber() const;
    std::shared_ptr<CTBLQelLineCross> FindLineCrossByNumber(int32_t number) const;

    // ---- Schedules of numbered regions (1-64) and lines (1-10)
    // A region number's task: that of the last enabled region with a rule and the number whose ScheduleTaskID
    // names a schedule task. None outside 1-64, without a task, or when its row is gone.
    std::shared_ptr<CTBLScheduleTask> GetROISchedule(int32_t number) const;
    // Whether the region number's schedule is on at the local time: false outside 1-64 and without a store; true
    // when the number has no task; false when its task's row is gone.
    bool IsROIScheduleActive(int32_t number, const SystemTime& local) const;
    // The same for lines: the enabled lines that raise events with a rule, numbers 1-10.
    std::shared_ptr<CTBLScheduleTask> GetLineCrossSchedule(int32_t number) const;
    bool IsLineCrossScheduleActive(int32_t number, const SystemTime& local) const;

    // ---- Rules and classes
    // The rules named by the regions of GetROIs, by the enabled lines, and by both (each rule once).
    QelIntelligentEventMap GetROIIntelligentEvents() const;
    QelIntelligentEventMap GetLineCrossIntelligentEvents() const;
    QelIntelligentEventMap GetIntelligentEvents() const;
    // The class group's ids (replacing `ids`; empty without a class group).
    void GetClassIds(ClassIdList& ids) const;
    bool HasClassId(int32_t classId) const;
    // GetClassIds, then, when the device has Type 1 regions, the classes of every region's rule not listed yet.
    void GetAllClassIds(ClassIdList& ids) const;
    // Whether the class matters in some region: a region whose rule is of Type 8-10 counts only for a negative
    // class; another counts when its rule id is a built-in kind (above 100000) or its rule's event classes hold
    // the class. `inListedROI` tells whether a counting region's number is one of `numbers` (the answer is then
    // true at once).
    bool IsClassInROIs(const std::vector<int32_t>& numbers, int32_t classId, bool& inListedROI) const;
    // The same, counting only regions whose schedule is on at the local time.
    bool IsClassInActiveROIs(const std::vector<int32_t>& numbers, int32_t classId, const SystemTime& local,
                             bool& inListedROI) const;
    // Some enabled line's rule lists the class.
    bool HasLineCrossClass(int32_t classId) const;
    // The classes shown together: those of every rule of GetIntelligentEvents whose ScreensToShowTogether is 1
    // or 3, ascending, each once.
    void GetShowTogetherClassIds(ClassIdList& ids) const;
    bool HasShowTogetherClass(int32_t classId) const;

private:
    // Every region of the device, whole-picture ones too, by key.
    QelROIMap GetAllROIs() const;
    // The region number's or line number's task key, from the schedule caches (built when needed).
    int32_t ScheduleTaskKey(bool region, int32_t number) const;
    std::shared_ptr<CTBLScheduleTask> FindScheduleTask(int32_t key) const;
    bool IsScheduleActive(bool region, int32_t number, const SystemTime& local) const;
    bool IsClassInROIsAt(const std::vector<int32_t>& numbers, int32_t classId, const SystemTime* local,
                         bool& inListedROI) const;
    template <class Test>
    QelLineCrossMap SelectLineCrosses(Test test) const;

    mutable std::mutex m_regionLock;
    mutable bool m_regionsBuilt = false;
    mutable RowCacheStamp m_regionStamp;
    mutable QelROIMap m_regionsByNumber;
    mutable QelROIMap m_allRegionsByNumber;  // whole-picture regions included

    mutable std::mutex m_scheduleLock;
    mutable bool m_schedulesBuilt = false;
    mutable RowCacheStamp m_scheduleStamp;
    mutable std::array<int32_t, kScheduledROINumbers + 1> m_roiTasks{};
    mutable std::array<int32_t, kScheduledLineNumbers + 1> m_lineTasks{};

    mutable std::mutex m_classLock;
    mutable CClassIdCache m_classIds;

    mutable std::mutex m_showTogetherLock;
    mutable bool m_showTogetherBuilt = false;
    mutable RowCacheStamp m_showTogetherStamp;
    mutable ClassIdList m_showTogether;
};
