#include "panels/EventActionRecorder.h"

#include "app/ClientMessages.h"
#include "app/DlgBaseForZem.h"
#include "app/ZemApp.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/SystemSettingManager.h"
#include "eventmonitor/core/EventRecords.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "management/GlobalDBInfo.h"
#include "tables/analytics/QelDayTable.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelMeta.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QApplication>

namespace actionrecorder {

constexpr const char* kHistoryBase = "TBL_QelEventActionHistory";
constexpr const char* kMetaBase = "TBL_QelMeta";

// The event's identity condition of both day tables.
std::string IdentityCondition(IDataAdapter& adapter, const _EVENT_KEY& key)
{
    return FormatText("WHERE QelDeviceID='%d' AND DateTimeDetected=%s AND SyncPoint='%d'", key.m_nQelDeviceID,
                      adapter.QuoteLiteral(CEventActionRecorder::DetectedText(key)).c_str(),
                      CEventActionRecorder::SyncPoint(key));
}

// The first row of a day-table query, or none (also when the query fails).
template <class Row>
std::shared_ptr<Row> FirstRow(IDataAdapter& adapter, const char* base, const std::string& copy,
                              const std::string& clause)
{
    EntityMap64 rows;
    if (!CQelDayTable::LoadRows(adapter, base, copy, clause, rows) || rows.empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Row>(rows.begin()->second);
}

void FillRecord(CTBLQelEventActionHistory& record, const EventActionInput& input, int32_t userNumber,
                const std::string& now)
{
    record.SetUserID(userNumber);
    record.SetAlarmKind(input.eventID != 0 ? 2 : 1);
    if (input.classValue >= 0) {
        record.SetClassID(input.classValue);
    }
    record.SetQelIntelligentEventID(input.eventID);
    const int choice = input.resultChoice == 0 || input.resultChoice == 2 ? input.resultChoice : 1;
    record.SetAlarmResult(choice == 2 ? 0 : 1);
    record.SetIsRightEvent(StoredRightEvent(input, record.GetIsRightEvent()));
    if (now.empty()) {
        record.SetDateTimeAddedNow();
    } else {
        record.SetDateTimeAdded(now);
    }
    record.SetAutoBroadcastCount(input.autoBroadcastCount);
    record.SetAutoBroadcastResult(input.autoBroadcastCount != 0 && input.autoBroadcastResult ? 1 : 0);
    record.SetManualBroadcasted(input.manualBroadcasted ? 1 : 0);
    record.SetManualBroadcastResult(input.manualBroadcasted && input.manualBroadcastResult ? 1 : 0);
    record.SetDescription(input.description);
    record.SetIsProcessed(1);
}

std::string ReplaceNumber(std::string text, int32_t number)
{
    const auto at = text.find("%d");
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(number));
    }
    return text;
}

}  // namespace actionrecorder

using namespace actionrecorder;

int32_t StoredRightEvent(const EventActionInput& input, int32_t previous)
{
    if (input.eventStatus) {
        return input.rightEvent ? 1 : 0;  // the event status overrides the result's flag
    }
    const int choice = input.resultChoice == 0 || input.resultChoice == 2 ? input.resultChoice : 1;
    if (choice == 2) {
        return 0;
    }
    return input.secondResultOption ? (choice == 0 ? 1 : 0) : previous;
}

std::string CEventActionRecorder::DetectedText(const _EVENT_KEY& key)
{
    return FormatSystemTimeText(key.m_stDetected, false);
}

int32_t CEventActionRecorder::SyncPoint(const _EVENT_KEY& key)
{
    return key.m_stDetected.wMilliseconds * 10000 + key.m_nNumber;
}

std::string CEventActionRecorder::SyncText(const _EVENT_KEY& key)
{
    const SystemTime& t = key.m_stDetected;
    return FormatText("%04d%02d%02d%02d%02d%02d%03d_%d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                      t.wMilliseconds, key.m_nNumber);
}

CEventActionRecorder::WriteResult CEventActionRecorder::Write(IDataAdapter* adapter, int32_t layout,
                                                              const EventActionInput& input, int32_t userNumber,
                                                              const std::string& now)
{
    WriteResult result;
    const _EVENT_KEY& key = input.key;
    result.connected = adapter != nullptr;
    // The key's duplicate number shares SyncPoint with the milliseconds.
    if (!IsValidEventKey(key) || key.m_nNumber >= 10000) {
        result.status = kStatusInvalidKey;
        return result;
    }
    if (adapter == nullptr || !adapter->IsOpen()) {
        result.status = kStatusQueryFailed;  // on either layout: the database is not open
        return result;
    }

    // Find or make the action record.
    std::shared_ptr<CTBLQelMeta> meta;
    const std::string condition = IdentityCondition(*adapter, key);
    if (layout != 0) {
        const std::string copy = CQelDayTable::MakeName(kHistoryBase, key.m_stDetected);
        auto found = FirstRow<CTBLQelEventActionHistory>(*adapter, kHistoryBase, copy, condition + " LIMIT 1");
        if (!found) {
            result.status = kStatusNone;
            return result;
        }
        result.record = *found;
    } else {
        const std::string copy = CQelDayTable::MakeName(kMetaBase, key.m_stDetected);
        result.metaQuery = FormatText("SELECT * FROM %s %s", copy.c_str(), condition.c_str());
        EntityMap64 rows;
        if (!CQelDayTable::LoadRows(*adapter, kMetaBase, copy, condition, rows)) {
            result.status = kStatusQueryFailed;
            return result;
        }
        for (const auto& [id, row] : rows) {
            auto candidate = std::dynamic_pointer_cast<CTBLQelMeta>(row);
            if (candidate && candidate->GetSyncPoint() / 10000 == key.m_stDetected.wMilliseconds &&
                candidate->GetSyncPoint() % 10000 == key.m_nNumber) {
                meta = candidate;
                break;
            }
        }
        // Rows that match the condition but not the split of SyncPoint count as no row.
        if (!meta) {
            result.status = kStatusNoMetaRow;
            return result;
        }
        const std::string history = CQelDayTable::NameForDateTimeText(kHistoryBase, meta->GetDateTimeDetected());
        auto found = FirstRow<CTBLQelEventActionHistory>(
            *adapter, kHistoryBase, history,
            FormatText("WHERE QelMetaID='%lld' order by DateTimeAdded DESC limit 1",
                       static_cast<long long>(meta->GetQelMetaID())));
        if (found) {
            result.record = *found;
        } else {
            result.record.SetQelMetaID(meta->GetQelMetaID());
            result.record.SetQelDeviceID(key.m_nQelDeviceID);
            result.record.SetDateTimeDetected(DetectedText(key));
        }
    }
    result.found = true;

    FillRecord(result.record, input, userNumber, now);
    CTBLQelEventActionHistory& record = result.record;

    // Write it. Texts go in as literals of the back end, so an operator's quote is stored as typed.
    if (layout != 0) {
        const std::string statement = FormatText(
            "UPDATE %s SET UserID = %d, ClassID = %d, AlarmResult = %d, DateTimeAdded = %s, AutoBroadcastCount = %d, "
            "AutoBroadcastResult = %d, ManualBroadcasted = %d, ManualBroadcastResult = %d, IsRightEvent = %d, "
            "IsProcessed = %d, Description = %s WHERE QelEventActionHistoryID = %d",
            record.GetDayTableName().c_str(), record.GetUserID(), record.GetClassID(), record.GetAlarmResult(),
            adapter->QuoteLiteral(record.GetDateTimeAdded()).c_str(), record.GetAutoBroadcastCount(),
            record.GetAutoBroadcastResult(), record.GetManualBroadcasted(), record.GetManualBroadcastResult(),
            record.GetIsRightEvent(), record.GetIsProcessed(), adapter->QuoteLiteral(record.GetDescription()).c_str(),
            record.GetQelEventActionHistoryID());
        if (!adapter->Execute(statement)) {
            result.status = kStatusWriteFailed;
            return result;
        }
        result.written = true;
        return result;
    }

    const std::string table = CQelDayTable::NameForDateTimeText(kHistoryBase, record.GetDateTimeDetected());
    const std::string insert = FormatText(
        "INSERT INTO %s (`QelMetaID`, `QelDeviceID`, `UserID`, `AlarmKind`, `ClassID`, `QelIntelligentEventID`, "
        "`AlarmResult`, `DateTimeAdded`, `DateTimeDetected`, `AutoBroadcastCount`, `AutoBroadcastResult`, "
        "`ManualBroadcasted`, `ManualBroadcastResult`, `IsRightEvent`, `Description`) VALUES (%lld, %d, %d, %d, %d, "
        "%d, %d, %s, %s, %d, %d, %d, %d, %d, %s)",
        table.c_str(), static_cast<long long>(record.GetQelMetaID()), record.GetQelDeviceID(), record.GetUserID(),
        record.GetAlarmKind(), record.GetClassID(), record.GetQelIntelligentEventID(), record.GetAlarmResult(),
        adapter->QuoteLiteral(record.GetDateTimeAdded()).c_str(),
        adapter->QuoteLiteral(record.GetDateTimeDetected()).c_str(), record.GetAutoBroadcastCount(),
        record.GetAutoBroadcastResult(), record.GetManualBroadcasted(), record.GetManualBroadcastResult(),
        record.GetIsRightEvent(), adapter->QuoteLiteral(record.GetDescription()).c_str());
    // The history row and the processed mark go in together: a half-written action would be stored again by
    // the next press.
    const bool inTransaction = adapter->BeginTrans();
    bool ok = adapter->Execute(insert);
    if (ok && meta->GetIsProcessed() == 0) {
        ok = adapter->Execute(FormatText("UPDATE %s SET IsProcessed=1 WHERE QelMetaID=%lld",
                                         meta->GetDayTableName().c_str(),
                                         static_cast<long long>(meta->GetQelMetaID())));
    }
    if (inTransaction) {
        ok = ok ? adapter->CommitTrans() : (adapter->RollbackTrans(), false);
    }
    if (!ok) {
        result.status = kStatusWriteFailed;
        return result;
    }
    meta->SetIsProcessed(1);
    result.written = true;
    return result;
}

CEventActionRecorder::Services CEventActionRecorder::DefaultServices()
{
    Services s;
    s.adapter = [] { return CGlobalAnalyticDBAdapter::GetInstance().GetConnectedAdapter(); };
    s.dayLayout = [](const SystemTime& day) {
        const LocalDate date{day.wYear, day.wMonth, day.wDay};
        return CGlobalAnalyticDBAdapter::GetInstance().IsActionHistoryReady(date) ? 1 : 0;
    };
    s.userNumber = [] { return CGlobalLocalInfo::GetInstance().Values()->LoginUserNo; };
    s.sendToPlatform = [] {
        auto manager = CGlobalDBInfo::GetInstance().GetSystemSettingManager();
        return manager && manager->GetTransEventToIntegratedPlatform();
    };
    s.showMessage = [](int, const std::string& text) {
        ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, text, 0,
                             QApplication::activeWindow());
    };
    s.logError = [](const std::string& text) {
        if (CZemApp* app = CZemApp::GetInstance()) {
            app->GetFileLogger().WriteError("%s", text.c_str());
        }
        WriteLogLevel(ZEM_LOG_SITE("CEventActionRecorder::Save"), 1, "ERROR - %s", text.c_str());
    };
    s.completed = [](const EventActionInput&) {};
    s.sendToAll = [](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return CWMManagerEx::GetInstance()->SendToAll(message, wParam, lParam);
    };
    s.device = [](int32_t qelDeviceID, std::string& cameraName, int32_t& cameraKey, int32_t& qelID) {
        if (auto device = CGlobalDBInfo::GetInstance().GetQelInfo().GetQelDevice(qelDeviceID)) {
            qelID = device->GetQelID();
            if (auto camera = device->GetCamera()) {
                cameraName = camera->GetNameColumn();
                cameraKey = camera->GetKey();
            }
        }
    };
    return s;
}

CEventActionRecorder::CEventActionRecorder(Services services) : m_services(std::move(services)) {}

// A statement may wait on the database for its whole time-out: the work finishes on its own, with its own copies
// of what it uses, and its late outcome is dropped.
CEventActionRecorder::~CEventActionRecorder() = default;

bool CEventActionRecorder::Save(const EventActionInput& input)
{
    if (m_running) {
        return false;
    }
    if (!IsValidEventKey(input.key)) {
        m_services.showMessage(kTextInvalidEvent, LangText(kTextInvalidEvent));
        return false;
    }
    ++m_attempts;
    m_running = true;
    const int32_t user = m_services.userNumber ? m_services.userNumber() : 0;
    // A window closed meanwhile does not take the operator's record with it.
    m_answers.RunToTheEnd<WriteResult>(
        [input, user, connect = m_services.adapter, layoutOf = m_services.dayLayout] {
            auto adapter = connect ? connect() : nullptr;
            const int32_t layout = layoutOf ? layoutOf(input.key.m_stDetected) : 0;
            return Write(adapter.get(), layout, input, user, std::string());
        },
        [this, input](WriteResult result) { OnWritten(input, std::move(result)); });
    return true;
}

void CEventActionRecorder::OnWritten(const EventActionInput& input, WriteResult result)
{
    m_running = false;
    const _EVENT_KEY& key = input.key;
    if (!result.connected) {
        m_services.showMessage(kTextNotConnected, LangText(kTextNotConnected));
    } else if (!result.found) {
        std::string cameraName = "(null)";
        int32_t cameraKey = 0;
        int32_t qelID = 0;
        if (m_services.device) {
            m_services.device(key.m_nQelDeviceID, cameraName, cameraKey, qelID);
        }
        std::string line = FormatText(
            "Failed to find the event data.\n\tevent_key : db_index=%d, qel_dev_id=%d, sync_data=%s\n"
            "\tcamera_name : %s\n\tcamera_key : %d\n\tqel_id : %d\n\tlast_status : %d\n",
            key.m_nDBIndex, key.m_nQelDeviceID, SyncText(key).c_str(), cameraName.c_str(), cameraKey, qelID,
            result.status);
        m_services.logError(line);
        if (result.status == kStatusNoMetaRow) {
            m_services.logError(FormatText("Query = %s\n", result.metaQuery.c_str()));
        }
        m_services.showMessage(kTextSaveFailed, ReplaceNumber(LangText(kTextSaveFailed), result.status));
    } else if (!result.written) {
        m_services.showMessage(kTextSaveFailed, ReplaceNumber(LangText(kTextSaveFailed), result.status));
    } else {
        if (m_services.sendToPlatform && m_services.sendToPlatform()) {
            _EVENT_KEY sent = key;
            CTBLQelEventActionHistory record = result.record;
            m_services.sendToAll(UM_SEND_EVENT_TO_INTEGRATED_PLATFORM, reinterpret_cast<uintptr_t>(&sent),
                                 reinterpret_cast<intptr_t>(&record));
        }
        m_attempts = 0;
        m_services.completed(input);
        if (input.finishInEventMonitor) {
            EventHandledRecord handled{key, input.eventID};
            m_services.sendToAll(UM_EVENT_HANDLED, reinterpret_cast<uintptr_t>(&handled), 0);
        }
        m_services.sendToAll(UM_TODAY_EVENTS_CHANGED, 0, 0);
    }
    if (m_finished) {
        m_finished(result);
    }
}
