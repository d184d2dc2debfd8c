#pragma once
// The list of database connections the management server hands to the client: a version and one
// CLocalDatabase per database. In a document (the management server's database-information reply) it is the
// root System_Database holding Version, DatabaseCount and one repeated "Database" element per entry; parse such
// a reply with "Database" listed as repeatable. Every entry made or re-read here gets its password kind from
// the version: the string cipher (2) when Version is above 1.0, else Base64 (1).
//
// The entries are guarded by the list's own lock, the version by one of its own; the marks of added, updated
// and removed entries ("Database<position>") sit in the entity's change record, and the list never holds its
// entry lock while it marks or tells.

#include "core/Lock.h"
#include "local/FileEntity.h"
#include "local/LocalDatabase.h"

#include <cstdint>
#include <memory>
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

    float GetVersion() const;
    // Through the property setter: a change is recorded under "Version" and told.
    void SetVersion(float version);
    int GetEntryCount() const;
    // A copy of the entry at the position (from 0), its EntryID included; an empty entry when there is none.
    CLocalDatabase GetEntry(int position) const;
    // The entry itself (shared, so it stays valid while the list changes); none when there is none.
    std::shared_ptr<CLocalDatabase> GetEntryInPlace(int position) const;
    // Whether the column of the entry is modified, and its original value; false and "" when there is no entry.
    bool IsEntryColumnModified(int position, const std::string& column) const;
    std::string GetEntryOriginalValue(int position, const std::string& column) const;
    // Replaces the entry by a copy, then marks "Database<position>" "Updated" and tells it; false when there
    // is no entry there.
    bool ReplaceEntry(int position, const CLocalDatabase& entry);
    // Appends a copy of the entry with its password kind set from the version, then marks
    // "Database<position>" "Added" and tells it.
    void AddEntry(const CLocalDatabase& entry);
    // Removes the entry (later ones move down by one) and marks "Database<position>" "Removed".
    bool RemoveEntry(int position);
    void RemoveAllEntries();
    // Removes the entry, marking it when asked; the key of the mark ("Database<position>"), "" when there is
    // no entry there.
    std::string RemoveEntryAt(int position, bool mark);

private:
    int32_t PasswordKindForVersion() const;
    void AppendEntryLocked(CLocalDatabase entry);
    // The version as a document gives it: no mark, nobody told.
    void LoadVersion(float version);
    static std::string EntryMarkKey(int position);
    // Copies of the entries, for another list.
    std::vector<std::shared_ptr<CLocalDatabase>> CopyEntries() const;

    mutable CLock m_versionLock;
    float m_version = kDefaultVersion;
    mutable CLock m_lock;
    std::vector<std::shared_ptr<CLocalDatabase>> m_entries;
};
