#include "local/LocalSystemDatabase.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/KeyValueData.h"
#include "entity/SerializationInfo.h"

namespace {

constexpr const char* kEntryCountPath = "$System_Database$$Database$";
// A count from a reply beyond any real installation is refused rather than allocated.
constexpr int32_t kMaxEntries = 1000;

std::string EntryPrefix(int position)
{
    return FormatText("%s%%%d", "Database", position);
}

}  // namespace

CLocalSystemDatabase::CLocalSystemDatabase(const CXmlCfg& document, const std::string& groupPath)
{
    LoadFromCfg(document, groupPath, 0);
}

CLocalSystemDatabase::CLocalSystemDatabase(const CLocalSystemDatabase& other)
    : CFileEntity(other), m_version(other.GetVersion()), m_entries(other.CopyEntries())
{
}

CLocalSystemDatabase& CLocalSystemDatabase::operator=(const CLocalSystemDatabase& other)
{
    if (this == &other) {
        return *this;
    }
    CFileEntity::operator=(other);
    LoadVersion(other.GetVersion());
    std::vector<std::shared_ptr<CLocalDatabase>> entries = other.CopyEntries();
    CScopedLock guard(m_lock);
    m_entries = std::move(entries);
    return *this;
}

std::vector<std::shared_ptr<CLocalDatabase>> CLocalSystemDatabase::CopyEntries() const
{
    CScopedLock guard(m_lock);
    std::vector<std::shared_ptr<CLocalDatabase>> copies;
    copies.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        copies.push_back(std::make_shared<CLocalDatabase>(*entry));
    }
    return copies;
}

float CLocalSystemDatabase::GetVersion() const
{
    CScopedLock guard(m_versionLock);
    return m_version;
}

void CLocalSystemDatabase::SetVersion(float version)
{
    SetPropertyFloat("Version", m_version, version, &m_versionLock);
}

void CLocalSystemDatabase::LoadVersion(float version)
{
    CScopedLock guard(m_versionLock);
    m_version = version;
}

const std::string& CLocalSystemDatabase::GetTableName() const
{
    static const std::string name = "System_Database";
    return name;
}

int32_t CLocalSystemDatabase::PasswordKindForVersion() const
{
    return GetVersion() > 1.0f ? CLocalDatabase::kPasswordCipher : CLocalDatabase::kPasswordBase64;
}

void CLocalSystemDatabase::AppendEntryLocked(CLocalDatabase entry)
{
    entry.SetPasswordKind(PasswordKindForVersion());
    m_entries.push_back(std::make_shared<CLocalDatabase>(std::move(entry)));
}

std::vector<CColumnValue> CLocalSystemDatabase::GetColumnValues() const
{
    CScopedLock guard(m_lock);
    std::vector<CColumnValue> values = {
        {"Version", CColumnValue::FormatFloat(GetVersion()), kColumnFloat},
        {"DatabaseCount", CColumnValue::FormatInt(static_cast<int32_t>(m_entries.size())), kColumnInt},
    };
    for (size_t k = 0; k < m_entries.size(); ++k) {
        const std::string prefix = EntryPrefix(static_cast<int>(k + 1));
        for (const CColumnValue& column : m_entries[k]->GetColumnValues()) {
            values.emplace_back(prefix + "|" + column.GetName(), column.GetValue(), column.GetKind());
        }
    }
    return values;
}

void CLocalSystemDatabase::SetColumnValues(const CKeyValueData& record)
{
    if (const std::string* version = record.FindValue("version")) {
        LoadVersion(version->empty() ? kDefaultVersion : CColumnValue::ParseFloat(*version));
        CScopedLock guard(m_lock);
        for (const auto& entry : m_entries) {
            entry->SetPasswordKind(PasswordKindForVersion());
        }
    }
    const std::string* countText = record.FindValue("databasecount");
    if (countText == nullptr) {
        return;
    }
    int32_t count = CColumnValue::ParseInt(*countText);
    if (count > kMaxEntries) {
        WriteLogLevel(ZEM_LOG_SITE("CLocalSystemDatabase::SetColumnValues"), 1,
                      "ERROR - A database count of %d is over the limit of %d; only %d entries are read.\r\n",
                      count, kMaxEntries, kMaxEntries);
        count = kMaxEntries;
    }
    CScopedLock guard(m_lock);
    m_entries.clear();
    for (int32_t k = 1; k <= count; ++k) {
        const std::string prefix = EntryPrefix(k) + "|";
        CKeyValueData entryRecord;
        for (const std::string& column : CLocalDatabase::GetColumnNames()) {
            if (const std::string* value = record.FindValue(LowerText(prefix + column))) {
                entryRecord.Add(LowerText(column), *value);
            }
        }
        AppendEntryLocked(CLocalDatabase(entryRecord));
    }
}

bool CLocalSystemDatabase::CopyColumnValues(CDBEntity& target) const
{
    auto* list = dynamic_cast<CLocalSystemDatabase*>(&target);
    if (list == nullptr) {
        return false;
    }
    *list = *this;
    return true;
}

void CLocalSystemDatabase::LoadFromCfg(const CXmlCfg& document, std::string groupPath, uint32_t index)
{
    CFileEntity::LoadFromCfg(document, std::move(groupPath), index);
    {
        CScopedLock guard(m_lock);
        m_entries.clear();
        const int count = document.GetItemCount(kEntryCountPath);
        for (int k = 1; k <= count; ++k) {
            AppendEntryLocked(CLocalDatabase(document, static_cast<uint32_t>(k)));
        }
    }
    ClearModified();
}

void CLocalSystemDatabase::SaveToCfg(CXmlCfg& document, std::string groupPath, uint32_t index)
{
    CFileEntity::SaveToCfg(document, std::move(groupPath), index);
    document.SetItemCount(kEntryCountPath, GetEntryCount());
}

void CLocalSystemDatabase::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetTableName());
    node.AddValue("Version", CColumnValue::FormatFloat(GetVersion()));
    CScopedLock guard(m_lock);
    if (m_entries.empty()) {
        return;
    }
    node.AddIntValue("DatabaseCount", static_cast<int32_t>(m_entries.size()));
    CSerializationInfo* item = node.GetChild();
    for (const auto& entry : m_entries) {
        entry->Serialize(*item);
        // Leaves one empty item after the last entry, which the XML writer leaves out.
        item = item->AddListItem();
    }
}

void CLocalSystemDatabase::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), GetTableName())) {
        return;
    }
    const int version = node.FindValueIndex("version");
    LoadVersion(version < 0 ? kDefaultVersion : CColumnValue::ParseFloat(node.GetValueText(version)));
    CScopedLock guard(m_lock);
    m_entries.clear();
    for (const CSerializationInfo* item = node.GetFirstChild(); item != nullptr; item = item->GetNext()) {
        // The empty item a serialised list ends with is no entry.
        if (item->GetValueCount() == 0 && item->GetFirstChild() == nullptr) {
            continue;
        }
        CLocalDatabase entry;
        entry.Deserialize(*item);
        AppendEntryLocked(std::move(entry));
    }
}

bool CLocalSystemDatabase::IsModified() const
{
    if (CFileEntity::IsModified()) {
        return true;
    }
    CScopedLock guard(m_lock);
    for (const auto& entry : m_entries) {
        if (entry->IsModified()) {
            return true;
        }
    }
    return false;
}

void CLocalSystemDatabase::ClearModified()
{
    CFileEntity::ClearModified();
    CScopedLock guard(m_lock);
    for (const auto& entry : m_entries) {
        entry->ClearModified();
    }
}

int CLocalSystemDatabase::GetEntryCount() const
{
    CScopedLock guard(m_lock);
    return static_cast<int>(m_entries.size());
}

CLocalDatabase CLocalSystemDatabase::GetEntry(int position) const
{
    if (std::shared_ptr<CLocalDatabase> entry = GetEntryInPlace(position)) {
        return *entry;
    }
    return CLocalDatabase();
}

std::shared_ptr<CLocalDatabase> CLocalSystemDatabase::GetEntryInPlace(int position) const
{
    CScopedLock guard(m_lock);
    if (position < 0 || position >= static_cast<int>(m_entries.size())) {
        return nullptr;
    }
    return m_entries[static_cast<size_t>(position)];
}

bool CLocalSystemDatabase::IsEntryColumnModified(int position, const std::string& column) const
{
    const std::shared_ptr<CLocalDatabase> entry = GetEntryInPlace(position);
    return entry != nullptr && entry->IsColumnModified(column);
}

std::string CLocalSystemDatabase::GetEntryOriginalValue(int position, const std::string& column) const
{
    const std::shared_ptr<CLocalDatabase> entry = GetEntryInPlace(position);
    return entry != nullptr ? entry->GetOriginalValue(column) : std::string();
}

std::string CLocalSystemDatabase::EntryMarkKey(int position)
{
    return FormatText("Database%d", position);
}

bool CLocalSystemDatabase::ReplaceEntry(int position, const CLocalDatabase& entry)
{
    {
        CScopedLock guard(m_lock);
        if (position < 0 || position >= static_cast<int>(m_entries.size())) {
            return false;
        }
        m_entries[static_cast<size_t>(position)] = std::make_shared<CLocalDatabase>(entry);
    }
    MarkChange(EntryMarkKey(position), "Updated");
    return true;
}

void CLocalSystemDatabase::AddEntry(const CLocalDatabase& entry)
{
    int position = 0;
    {
        CScopedLock guard(m_lock);
        AppendEntryLocked(entry);
        position = static_cast<int>(m_entries.size()) - 1;
    }
    MarkChange(EntryMarkKey(position), "Added");
}

bool CLocalSystemDatabase::RemoveEntry(int position)
{
    return !RemoveEntryAt(position, true).empty();
}

void CLocalSystemDatabase::RemoveAllEntries()
{
    CScopedLock guard(m_lock);
    m_entries.clear();
}

std::string CLocalSystemDatabase::RemoveEntryAt(int position, bool mark)
{
    {
        CScopedLock guard(m_lock);
        if (position < 0 || position >= static_cast<int>(m_entries.size())) {
            return std::string();
        }
        m_entries.erase(m_entries.begin() + position);
    }
    const std::string key = EntryMarkKey(position);
    if (mark) {
        MarkChange(key, "Removed");
    }
    return key;
}
