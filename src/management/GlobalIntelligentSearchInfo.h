#pragma once
// What the intelligent search records about each search: the code tables of institutions, departments and
// statutes, the reason of the search in progress, the result chosen last and the reason chosen last for not
// using a result. Records are written straight into the configuration database on a connection of their own
// (the one the global load opened the store on), each in a transaction.

#include "management/GlobalInfo.h"
#include "tables/events/TBLIntelligentSearchEventResult.h"
#include "tables/events/TBLIntelligentSearchReason.h"
#include "tables/events/TBLIntelligentSearchUnuseReason.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDBEntity;

class CGlobalIntelligentSearchInfo : public CGlobalInfoBase {
public:
    // ---- Code tables: the Name of every row in key order; the first row (key order) whose Name equals the
    // text in any case; its key or -1; a new row with only Name, added through the store.
    std::vector<std::string> GetAffiliatedInstitutionNames() const;
    std::vector<std::string> GetDepartmentNames() const;
    std::vector<std::string> GetStatuteNames() const;
    EntityPtr FindAffiliatedInstitution(const std::string& name) const;
    EntityPtr FindDepartment(const std::string& name) const;
    EntityPtr FindStatute(const std::string& name) const;
    int32_t GetAffiliatedInstitutionID(const std::string& name) const;
    int32_t GetDepartmentID(const std::string& name) const;
    int32_t GetStatuteID(const std::string& name) const;
    bool AddAffiliatedInstitution(const std::string& name);
    bool AddDepartment(const std::string& name);
    bool AddStatute(const std::string& name);

    // ---- Results and reasons for not using one.
    std::vector<std::shared_ptr<CTBLIntelligentSearchEventResult>> GetEventResultList() const;
    std::vector<std::shared_ptr<CTBLIntelligentSearchUnuseReason>> GetUnuseReasonList() const;
    // Read from the database through the store.
    std::shared_ptr<CTBLIntelligentSearchEventResult> GetEventResult(int32_t resultID) const;
    std::shared_ptr<CTBLIntelligentSearchUnuseReason> GetUnuseReason(int32_t reasonID) const;

    // ---- The records of the search in progress (copies).
    CTBLIntelligentSearchReason GetCurrentReason() const;
    CTBLIntelligentSearchEventResult GetCurrentEventResult() const;
    CTBLIntelligentSearchUnuseReason GetCurrentUnuseReason() const;
    void SetCurrentEventResult(const CTBLIntelligentSearchEventResult& result);
    void SetCurrentUnuseReason(const CTBLIntelligentSearchUnuseReason& reason);
    // The later pages complete the current reason (range, cameras, captured mark) before they save it.
    void SetCurrentReason(const CTBLIntelligentSearchReason& reason);
    // Writes the record, then makes it the current one whatever the write's result: with its new key when it was
    // written, else with the values that were not stored (never the record of an earlier search or evaluation);
    // the new key or -1.
    int32_t AddSearchReason(CTBLIntelligentSearchReason& reason);
    int32_t AddEventResult(CTBLIntelligentSearchEventResult& result);
    int32_t AddUnuseReason(CTBLIntelligentSearchUnuseReason& reason);

    // ---- Direct writes on a private connection of the main database connection's settings, in a transaction.
    // The new key, or -1 when the connection, the transaction or the insert failed (rolled back). The store's
    // cached copy of the table is dropped after a write, so its next reading shows the row.
    int32_t AddEntity(CDBEntity* entity);
    // Updates every column of the existing row; never inserts.
    bool SaveEntity(CDBEntity* entity);

private:
    std::vector<std::string> NamesOf(const std::string& table) const;
    EntityPtr FindByName(const std::string& table, const std::string& name) const;
    bool AddNamed(EntityPtr entity, const std::string& name);
    // Runs the write on a private connection inside a transaction; true after the commit.
    bool WriteDirect(CDBEntity& entity, bool insert);

    mutable std::mutex m_currentLock;
    CTBLIntelligentSearchReason m_currentReason;
    CTBLIntelligentSearchEventResult m_currentEventResult;
    CTBLIntelligentSearchUnuseReason m_currentUnuseReason;
};
