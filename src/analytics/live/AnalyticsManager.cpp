#include "analytics/live/AnalyticsManager.h"

#include "analytics/records/VARSerializer.h"
#include "analytics/records/VARSerializerXunAI.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/WindowMessageHub.h"
#include "tables/analytics/ClassIdList.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

void FreeText(void* item, void*)
{
    std::free(item);
}

// Rules whose kind is judged by the server itself, not by the object's class.
bool IsClasslessEventType(int32_t type)
{
    return type == 8 || type == 9 || type == 10;
}

constexpr int32_t kBuiltInEventIDs = 100000;

bool Contains(const ClassIdList& ids, int32_t classID)
{
    return std::find(ids.begin(), ids.end(), classID) != ids.end();
}

}  // namespace

CAnalyticsManager::CAnalyticsManager()
{
    SetupQueue();
}

CAnalyticsManager::~CAnalyticsManager()
{
    Close();
}

void CAnalyticsManager::SetupQueue()
{
    SetLimit(kQueueLimit);
    SetFreeCallback(FreeText, this);
}

bool CAnalyticsManager::Open(int32_t dbIndex, int32_t qelDeviceID, std::shared_ptr<CTBLQelDevice> device,
                             int faceFlag, int kind, const AnalyticsCallbacks& callbacks)
{
    if (!callbacks.receivedCallback || !callbacks.context || !device) {
        WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "no received callback\n");
        return false;
    }
    m_boundDevices.clear();
    m_callbacks = callbacks;
    m_dbIndex = dbIndex;
    m_qelDeviceID = qelDeviceID;
    m_device = device;
    m_cameraID = device->GetDeviceID();
    m_faceFlag = faceFlag;
    m_kind = kind;
    if (m_cameraID < 0) {
        WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "camera id is invalid! [qel_dev_id = %d]\n", qelDeviceID);
    }
    m_cameraName = device->GetCameraName();  // empty without a camera row

    for (const auto& [roiKey, roi] : device->GetROIs()) {
        if (roi->GetQelIntelligentEventID() <= kBuiltInEventIDs) {
            std::shared_ptr<CTBLQelIntelligentEvent> rule = roi->GetQelIntelligentEvent();
            if (!rule) {
                continue;
            }
            const std::string classes = rule->GetClassList();
            if (!IsClasslessEventType(rule->GetType()) && classes.empty()) {
                WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "failed to find class list - TBLQelROI ID :%d\n",
                         roiKey);
                continue;
            }
            std::vector<int32_t>& list = m_roiClasses[roi->GetROINumber()];
            for (int32_t id : ParseClassIdList(classes)) {
                list.push_back(id);
            }
            WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "ROI no (%d), Class (%s)\n", roi->GetROINumber(),
                     classes.c_str());
        }
        m_roiKeys[roi->GetROINumber()] = roiKey;
    }

    for (const auto& [lineKey, line] : device->GetEventLineCrosses()) {
        std::shared_ptr<CTBLQelIntelligentEvent> rule = line->GetQelIntelligentEvent();
        if (!rule) {
            continue;
        }
        const std::string classes = rule->GetClassList();
        if (classes.empty()) {
            WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "failed to find class list - TBLQelLineCross ID :%d\n",
                     lineKey);
            continue;
        }
        std::vector<int32_t>& list = m_lineClasses[line->GetNumber()];
        for (int32_t id : ParseClassIdList(classes)) {
            list.push_back(id);
        }
        m_lineKeys[line->GetNumber()] = lineKey;
        WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "LC no (%d), Class (%s)\n", line->GetNumber(),
                 classes.c_str());
    }

    const std::string group = device->GetClassList();
    if (!group.empty()) {
        std::vector<int32_t>& list = m_roiClasses[0];
        for (int32_t id : ParseClassIdList(group)) {
            list.push_back(id);
        }
        WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "Class Event Channel : %d\n", qelDeviceID);
        WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "Class (%s)\n", group.c_str());
        WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "=========================================\n");
    }

    if (!m_roiKeys.empty() || !m_roiClasses.empty() || !m_lineClasses.empty()) {
        m_boundDevices.push_back(device);
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Open"), "failed to find class list - TBLQelDevice ID : %d\n",
             device->GetKey());
    return false;
}

std::string CAnalyticsManager::DescribeDevice(const CTBLQelDevice& device)
{
    // Texts are written with their lengths, so that no name can pass for another field.
    const auto text = [](const std::string& value) { return std::to_string(value.size()) + ':' + value; };
    std::string description = FormatText("device %d camera %d ", device.GetKey(), device.GetDeviceID()) +
                              text(device.GetCameraName()) + " classes " + text(device.GetClassList()) + "\n";
    const auto rule = [&text](const std::shared_ptr<CTBLQelIntelligentEvent>& event) {
        return event ? FormatText(" rule %d type %d classes ", event->GetKey(), event->GetType()) +
                           text(event->GetClassList())
                     : std::string(" no rule");
    };
    for (const auto& [roiKey, roi] : device.GetROIs()) {
        description += FormatText(" roi %d number %d event %d", roiKey, roi->GetROINumber(),
                                  static_cast<int>(roi->GetQelIntelligentEventID())) +
                       rule(roi->GetQelIntelligentEvent()) + "\n";
    }
    for (const auto& [lineKey, line] : device.GetEventLineCrosses()) {
        description += FormatText(" line %d number %d", lineKey, line->GetNumber()) +
                       rule(line->GetQelIntelligentEvent()) + "\n";
    }
    return description;
}

bool CAnalyticsManager::Push(char* text)
{
    for (int attempt = 0; attempt < kPushTries; ++attempt) {
        if (Put(text)) {
            const int count = GetCount();
            if (count > 10) {
                WriteLog(ZEM_LOG_SITE("CAnalyticsManager::Push"), "[lt : %s] Push (%d) - q size : %d\n",
                         FormatSystemTimeText(Now(), false).c_str(), m_qelDeviceID, count);
            }
            return true;
        }
    }
    std::free(text);
    m_drops.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool CAnalyticsManager::ProcessOne()
{
    char* text = static_cast<char*>(Get(true, kTakeWaitMs));
    if (!text) {
        return false;
    }
    std::unique_ptr<CVAR> record = MakeVAR(text, std::strlen(text));
    std::free(text);
    if (!record) {
        return false;
    }
    const AnalyticsCallbacks callbacks = m_callbacks;
    if (callbacks.filterCallback && callbacks.context && callbacks.filterCallback(*record, callbacks.context) == 0) {
        return true;
    }
    MatchEventRules(*record);
    DeliverRecord(*record);
    return true;
}

std::unique_ptr<CVAR> CAnalyticsManager::MakeVAR(const char* text, size_t length) const
{
    if (length > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    // The readers change the text in place.
    std::string copy(text, length);
    auto record = std::make_unique<CVAR>();
    bool read = false;
    if (m_kind == kServerKindOwn) {
        read = CVARSerializer::Deserialize(copy.data(), static_cast<int32_t>(length), *record);
    } else if (m_kind == kServerKindXunAI) {
        std::vector<std::string> names;
        read = CVARSerializerXunAI::Deserialize(copy.data(), static_cast<int32_t>(length), *record, names);
        if (read) {
            std::vector<VAREvent>& events = record->Events();
            for (size_t i = 0; i < events.size() && i < names.size(); ++i) {
                events[i].m_nEventKind = names[i] == "Intrusion"   ? kXunAIIntrusion
                                         : names[i] == "Loitering" ? kXunAILoitering
                                                                   : -1;
            }
        }
    } else {
        return nullptr;
    }
    if (!read) {
        WriteLog(ZEM_LOG_SITE("CAnalyticsManager::MakeVAR"), "Deserialize failed : %d\n", m_qelDeviceID);
        return nullptr;
    }
    record->m_nCameraID = m_cameraID;
    record->SetCameraName(m_cameraName);
    record->m_nSourceQelKey = 0;  // a live record was read from no database
    record->m_nQelDeviceID = m_qelDeviceID;
    record->m_nQelID = m_device ? m_device->GetQelID() : -1;
    record->m_stTime = record->GetTime();
    record->m_stReceived = Now();
    record->m_bChannelOption = m_faceFlag != 0;
    return record;
}

int32_t CAnalyticsManager::ExtractDupNo(const std::string& timeText)
{
    const size_t underscore = timeText.find('_');
    if (underscore != std::string::npos) {
        const size_t end = timeText.find('_', underscore + 1);
        const std::string_view piece =
            std::string_view(timeText).substr(underscore + 1, end == std::string::npos ? end : end - underscore - 1);
        int32_t number = 0;
        std::from_chars(piece.data(), piece.data() + piece.size(), number);  // like atoi: 0 when not a number
        return number;
    }
    WriteLog(ZEM_LOG_SITE("CAnalyticsManager::ExtractDupNo"), "Extract dup_no failed : %.64s\n", timeText.c_str());
    return -1;
}

void CAnalyticsManager::Reset()
{
    RemoveAll();
    Put(nullptr);
    m_callbacks = AnalyticsCallbacks{};
}

bool CAnalyticsManager::Close()
{
    CQueue::Close();
    m_roiClasses.clear();
    m_roiKeys.clear();
    m_lineClasses.clear();
    m_lineKeys.clear();
    return true;
}

std::shared_ptr<CVAR> CAnalyticsManager::CopyForDevice(const CVAR& record, const CTBLQelDevice& device) const
{
    auto copy = std::make_shared<CVAR>(record);
    copy->m_nQelDeviceID = device.GetKey();
    copy->m_nQelID = device.GetQelID();
    return copy;
}

void CAnalyticsManager::DeliverRecord(const CVAR& record)
{
    const AnalyticsCallbacks callbacks = m_callbacks;
    if (!callbacks.receivedCallback || !callbacks.context) {
        return;
    }
    for (const auto& device : m_boundDevices) {
        const VARMessage message(_EVENT_KEY(), CopyForDevice(record, *device));
        callbacks.receivedCallback(message, callbacks.context);
    }
}

bool CAnalyticsManager::IsEventItemMatched(const VAREvent& item, const SystemTime& time) const
{
    if (!m_device) {
        return false;
    }
    const QelROIMap rois = m_device->GetROIs();
    for (int32_t region : item.m_vecRegions) {
        if (region == 0) {
            const auto group = m_roiClasses.find(0);
            if (group != m_roiClasses.end() && Contains(group->second, item.m_nClassID)) {
                return true;
            }
            continue;
        }
        const auto key = m_roiKeys.find(region);
        if (key == m_roiKeys.end()) {
            continue;
        }
        const auto roi = rois.find(key->second);
        if (roi == rois.end() || !m_device->IsROIScheduleActive(roi->second->GetROINumber(), time)) {
            continue;
        }
        if (roi->second->GetQelIntelligentEventID() > kBuiltInEventIDs) {
            return true;
        }
        if (std::shared_ptr<CTBLQelIntelligentEvent> rule = roi->second->GetQelIntelligentEvent()) {
            if (IsClasslessEventType(rule->GetType())) {
                return true;
            }
            ClassIdList ids;
            rule->GetClassIdList(ids);
            if (Contains(ids, item.m_nClassID)) {
                return true;
            }
        }
    }
    if (item.m_vecLines.empty()) {
        return false;
    }
    const QelLineCrossMap lines = m_device->GetEventLineCrosses();
    for (int32_t number : item.m_vecLines) {
        const auto key = m_lineKeys.find(number);
        if (key == m_lineKeys.end()) {
            continue;
        }
        const auto line = lines.find(key->second);
        if (line == lines.end() || !m_device->IsLineCrossScheduleActive(line->second->GetNumber(), time)) {
            continue;
        }
        if (std::shared_ptr<CTBLQelIntelligentEvent> rule = line->second->GetQelIntelligentEvent()) {
            ClassIdList ids;
            rule->GetClassIdList(ids);
            if (Contains(ids, item.m_nClassID)) {
                return true;
            }
        }
    }
    return false;
}

void CAnalyticsManager::MatchEventRules(CVAR& record)
{
    std::vector<VAREvent> items;
    record.GetEvents(items);
    if (items.empty() || !m_device) {
        return;
    }
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    const QelROIMap rois = m_device->GetROIs();
    const QelLineCrossMap lines = m_device->GetEventLineCrosses();
    const SystemTime time = record.GetTime();

    int32_t bestPriority = 0;
    int32_t eventID = 0;
    int32_t classID = -1;
    int32_t regionValue = 0;
    int32_t roiKey = 0;
    int32_t lineKey = 0;
    std::vector<VAREvent> kept;
    kept.reserve(items.size());
    for (VAREvent& item : items) {
        if (item.m_nTrackID > 0) {
            const auto object = std::find_if(objects.begin(), objects.end(),
                                             [&](const VARObject& o) { return o.m_nTrackID == item.m_nTrackID; });
            if (object != objects.end() && !object->m_vecClasses.empty()) {
                item.m_nClassID = object->m_vecClasses[0].m_nClassID;
            }
        }
        if (item.m_vecRegions.empty() && item.m_vecLines.empty()) {
            continue;
        }
        if (!IsEventItemMatched(item, time)) {
            continue;
        }
        for (size_t i = 0; i < item.m_vecRegions.size(); ++i) {
            const int32_t region = item.m_vecRegions[i];
            if (region == 0) {
                if (classID < 0) {
                    classID = item.m_nClassID;
                }
                continue;
            }
            const auto key = m_roiKeys.find(region);
            if (key == m_roiKeys.end()) {
                continue;
            }
            const auto roi = rois.find(key->second);
            if (roi == rois.end()) {
                continue;
            }
            const int32_t priority = roi->second->GetPriority();
            if (roi->second->GetQelIntelligentEventID() > 0 && priority > 0 &&
                (bestPriority == 0 || priority < bestPriority)) {
                bestPriority = priority;
                eventID = item.m_nEventKind >= 1 ? item.m_nEventKind
                                                 : static_cast<int32_t>(roi->second->GetQelIntelligentEventID());
                regionValue = i < item.m_vecRegionStages.size() ? item.m_vecRegionStages[i] : 0;
                classID = item.m_nClassID;
                roiKey = key->second;
            }
        }
        for (int32_t number : item.m_vecLines) {
            const auto key = m_lineKeys.find(number);
            if (key == m_lineKeys.end()) {
                continue;
            }
            const auto line = lines.find(key->second);
            if (line == lines.end()) {
                continue;
            }
            const int32_t priority = line->second->GetPriority();
            if (line->second->GetQelIntelligentEventID() > 0 && priority > 0 &&
                (bestPriority == 0 || priority < bestPriority)) {
                bestPriority = priority;
                eventID = item.m_nEventKind >= 1 ? item.m_nEventKind
                                                 : static_cast<int32_t>(line->second->GetQelIntelligentEventID());
                classID = item.m_nClassID;
                lineKey = key->second;
            }
        }
        kept.push_back(item);
    }
    record.SetEvents(std::move(kept));
    if (classID >= 0 || eventID > 0) {
        PostEvent(record, classID, eventID, regionValue, roiKey, lineKey);
    }
}

void CAnalyticsManager::PostEvent(const CVAR& record, int32_t classID, int32_t eventID, int32_t regionValue,
                                  int32_t roiKey, int32_t lineKey)
{
    const int32_t number = ExtractDupNo(record.GetTimeText());
    const SystemTime detected = record.GetTime();
    const SystemTime created = Now();
    std::shared_ptr<IWindowMessageHub> hub = GetWindowMessageHub();
    for (const auto& device : m_boundDevices) {
        _EVENT_KEY key(device->GetStoreNumber(), device->GetKey(), detected, number);
        key.m_stCreated = created;
        VAREventMessage message(VARMessage(key, CopyForDevice(record, *device)), eventID, regionValue, classID,
                                roiKey, lineKey);
        hub->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
    }
}
