#include "tables/client/UserLogWriter.h"

#include "core/Log.h"
#include "data/DataService.h"
#include "entity/DBSchema.h"
#include "tables/events/TBLUserLog.h"

#include <memory>
#include <vector>

CUserLogWriter::CUserLogWriter() : CLogWriterBase("UserLogWriter")
{
}

CUserLogWriter::~CUserLogWriter()
{
    Stop();
}

void CUserLogWriter::AddDataStore(IDataStore* store, int32_t userKey)
{
    if (store == nullptr) {
        return;
    }
    CLogWriterBase::AddDataStore(store);
    std::lock_guard<std::mutex> hold(m_registrationLock);
    m_users[store->GetStoreID()] = userKey;
}

void CUserLogWriter::SetClientInfo(int32_t storeNumber, const CTBLClient& pattern)
{
    std::lock_guard<std::mutex> hold(m_registrationLock);
    m_clientPatterns.erase(storeNumber);
    m_clientPatterns.emplace(storeNumber, pattern);
}

void CUserLogWriter::OnStarting()
{
    std::lock_guard<std::mutex> hold(m_clientLock);
    m_clientNumbers.clear();
}

void CUserLogWriter::WriteEx2(int32_t eventType, int32_t relatedID, int32_t relatedType,
                              const std::optional<std::string>& detail)
{
    if (!IsStarted()) {
        return;
    }
    std::vector<EntityPtr> rows;
    {
        std::lock_guard<std::mutex> hold(m_registrationLock);
        for (const auto& [storeNumber, store] : GetStores()) {
            auto user = m_users.find(storeNumber);
            if (user == m_users.end() || user->second <= 0) {
                continue;
            }
            auto row = std::make_shared<CTBLUserLog>();
            row->SetStoreNumber(storeNumber);
            row->SetClientID(0);
            row->SetEventTypeID(eventType);
            row->SetUserID(user->second);
            if (relatedID != 0) {
                row->SetRelatedID(relatedID);
            }
            if (relatedType != 0) {
                row->SetRelatedType(relatedType);
            }
            if (detail) {
                row->SetDetail1(*detail);
            }
            row->SetDateTimeAddedNow();
            rows.push_back(std::move(row));
        }
    }
    if (!rows.empty()) {
        Queue(std::move(rows));
    }
}

int32_t CUserLogWriter::GetClientID(int32_t storeNumber)
{
    {
        std::lock_guard<std::mutex> hold(m_clientLock);
        auto known = m_clientNumbers.find(storeNumber);
        if (known != m_clientNumbers.end()) {
            return known->second;
        }
    }
    IDataStore* store = FindStore(storeNumber);
    std::optional<CTBLClient> pattern;
    {
        std::lock_guard<std::mutex> hold(m_registrationLock);
        auto it = m_clientPatterns.find(storeNumber);
        if (it != m_clientPatterns.end()) {
            pattern.emplace(it->second);
        }
    }
    if (store == nullptr || !pattern) {
        return 0;
    }
    std::shared_ptr<CTBLClient> chosen;
    for (const auto& [key, row] : store->GetEntityList(CTBLClient::TableName())) {
        auto client = std::dynamic_pointer_cast<CTBLClient>(row);
        if (!client || client->GetNameColumn() != pattern->GetNameColumn() || client->GetAddr() != pattern->GetAddr() ||
            client->GetKind() != pattern->GetKind()) {
            continue;
        }
        if (!chosen || client->IsActive() || !chosen->IsActive()) {
            chosen = client;
        }
    }
    if (!chosen) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(m_clientLock);
    m_clientNumbers[storeNumber] = chosen->GetKey();
    return chosen->GetKey();
}

void CUserLogWriter::WriteRow(IDataStore& store, CDBEntity& row)
{
    auto* log = dynamic_cast<CTBLUserLog*>(&row);
    if (log == nullptr) {
        return;
    }
    if (log->GetClientID() < 1) {
        if (const int32_t clientID = GetClientID(log->GetStoreNumber()); clientID > 0) {
            log->SetClientID(clientID);
        }
    }
    if (!store.GetDBSchema().HasTable(CTBLUserLog::TableName())) {
        return;  // a database without a user log receives none
    }
    if (store.AddEntity(*log, kNoTransaction)) {
        WriteLog(ZEM_LOG_SITE("CUserLogWriter::OnWriteCore"),
                 "INFO - Write user log. (EventType: %d, RelatedID: %d, Detail1: %s, Detail2: %s, Detail3: %s)\r\n",
                 log->GetEventTypeID(), log->GetRelatedID(), log->GetDetail1().c_str(), log->GetDetail2().c_str(),
                 log->GetDetail3().c_str());
        return;
    }
    WriteLogLevel(ZEM_LOG_SITE("CUserLogWriter::OnWriteCore"), 1, "ERROR - Error raised when add user log (%s) to %s\r\n",
                  log->GetDisplayText().c_str(), store.GetDisplayName().c_str());
}

CUserLogWriterEx& CUserLogWriterEx::GetInstance()
{
    static CUserLogWriterEx instance;
    return instance;
}
