#pragma once
// The list of database connections the management server hands to the client: a version and one
// CLocalDatabase per database. In a document (the management server's database-information reply) it is the
// root System_Database holding Version, DatabaseCount and one repeated "Database" element per entry; parse such
// a reply with "Database" listed as repeatable. Every entry made or re-read here gets its password kind from
// the version: the string cipher (2) when Version is above 1.0, else Base64 (1).
//
// The entries are guarded by the list's own lock; the version is atomic.

#include "core/Lock.h"
#include "local/FileEntity.h"
#include "local/LocalDatabase.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CLocalSystemDatabase : public CFileEntity {
public:
    static constexpr float kDefaultVersion = 1.2f;

    // Version 1.2, no entries.
    CLocalSystemDatabase() = default;
    // Version 1.2, then LoadFromCfg (document, group path, 0): how a database-information reply is read.
    CLocalSystemDatabase(const CXmlCfg& document, const std::string& groupPath);
    CLocalSystemDatabase(const CLocalSystemDatabase& other);
    // Copies the version, then replaces this list's entries with copies of the other's.
    CLocalSystemDatabase& operator=(const CLocalSystemDatabase& other);
    ~CLocalSystemDatabase() override = default;

    const std::string& GetTableName() const override;
    // No element of its own: the list's values sit directly under $System_Database$.
    std::string GetName() const override { return std::string(); }
    std::string GetDocumentName() const override { return GetTableName(); }

    // Version ("%g", kind 10), DatabaseCount, then every column C of entry k as "Database%k|C".
    std::vector<CColumnValue> GetColumnValues() const override;
    // "version": the version (1.2 when empty), and every entry's password kind follows it. "databasecount":
    // that many entries, entry k from the record's "database%k|<column>" keys (missing ones left at the
    // defaults). Other keys change nothing.
    void SetColumnValues(const CKeyValueData& record) override;
    bool CopyColumnValues(CDBEntity& target) const override;

    // The list's own columns, then the entries: repeats 1..n of "$System_Database$$Database$", each an entry
    // read from that repeat. The change marks are cleared afterwards.
    void LoadFromCfg(const CXmlCfg& document, std::string groupPath, uint32_t index) override;
    // The list's columns and every entry's, then the repeat count of "$System_Database$$Database$" set to the
    // entry count, so that the entries come out as repeated Database elements.
    void SaveToCfg(CXmlCfg& document, std::string groupPath, uint32_t index) override;

    // The node System_Database with Version and, for a list with entries, DatabaseCount and one child node
    // "Database" per entry.
    void Serialize(CSerializationInfo& node) const override;
    // Nothing changes for a node not named System_Database (any case). Otherwise the version ("version", 1.2
    // when absent) and one entry per child node.
    void Deserialize(const CSerializationInfo& node) override;

    // The list's own change marks or any entry's.
    bool IsModified() const;
    void ClearModified();

    float GetVersion() const { return m_version.load(); }
    void SetVersion(float version) { m_version.store(version); }
    int GetEntryCount() const;
    // A copy of the entry at the position (from 0), its EntryID included; none when there is none.
    std::optional<CLocalDatabase> GetEntry(int position) const;
    // Appends a copy of the entry with its password kind set from the version.
    void AddEntry(const CLocalDatabase& entry);

private:
    int32_t PasswordKindForVersion() const;
    void AppendEntryLocked(CLocalDatabase entry);

    std::atomic<float> m_version{kDefaultVersion};
    mutable CLock m_lock;
    std::vector<CLocalDatabase> m_entries;
};
