// The analytics database of the stored-metadata search tests.
#include "QelMetaSearchSeed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qelsearchtest {

namespace {

// The stored function's definition, as the demo's database gets it too; empty when the file cannot be read.
std::string ReadMatchedLettersFunction()
{
    std::ifstream file(ZEM_MATCHED_LETTERS_SQL);
    std::ostringstream text;
    text << file.rdbuf();
    return file ? text.str() : std::string();
}

}  // namespace

std::unique_ptr<MetaSearchSeed> MetaSearchSeed::Create(const zemtest::MariaDbService& server, std::string& error)
{
    std::unique_ptr<MetaSearchSeed> seed(new MetaSearchSeed());
    seed->m_server = server;
    seed->m_db = std::make_unique<tablestest::TablesDatabase>(tablestest::Backend::MariaDB, server);
    if (!seed->m_db->Open()) {
        error = seed->m_db->Error();
        return nullptr;
    }
    seed->m_name = seed->m_db->QueryText("SELECT DATABASE()");
    const std::string matchedLetters = ReadMatchedLettersFunction();
    if (matchedLetters.empty()) {
        error = std::string("the stored function's file ") + ZEM_MATCHED_LETTERS_SQL + " could not be read";
        return nullptr;
    }
    const bool filled =
        seed->Exec(matchedLetters) &&
        seed->Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "qel-1"}, {"Type", "1"}, {"Addr", "127.0.0.1"},
                                 {"UseFR", "1"}}) &&
        seed->Insert("TBL_Camera", {{"no", "11"}, {"name", "Gate"}, {"addr", "10.0.0.11"}}) &&
        seed->Insert("TBL_Camera", {{"no", "12"}, {"name", "Yard"}, {"addr", "10.0.0.12"}}) &&
        seed->Insert("TBL_Camera", {{"no", "13"}, {"name", "Lobby"}, {"addr", "10.0.0.13"}}) &&
        seed->Insert("TBL_QelDevice", {{"QelDeviceID", "101"}, {"QelID", "1"}, {"DeviceID", "11"}, {"ChannelNo", "1"},
                                       {"Enable", "1"}, {"UseLPR", "1"}}) &&
        seed->Insert("TBL_QelDevice", {{"QelDeviceID", "102"}, {"QelID", "1"}, {"DeviceID", "12"}, {"ChannelNo", "2"},
                                       {"Enable", "1"}, {"UseLPR", "0"}}) &&
        seed->Insert("TBL_QelDevice", {{"QelDeviceID", "103"}, {"QelID", "1"}, {"DeviceID", "13"}, {"ChannelNo", "3"},
                                       {"Enable", "1"}, {"UseLPR", "1"}});
    if (!filled) {
        error = "the configuration rows or the stored function could not be written";
        return nullptr;
    }
    return seed;
}

MetaSearchSeed::~MetaSearchSeed() = default;

SEARCH_DEVICE MetaSearchSeed::Camera(uint32_t key) const
{
    SEARCH_DEVICE device;
    device.m_nStoreID = m_db->Store().GetStoreID();
    device.m_nKey = key;
    device.m_strTable = "TBL_Camera";
    return device;
}

bool MetaSearchSeed::Exec(const std::string& statement)
{
    const bool done = m_db->Adapter().Execute(statement);
    EXPECT_TRUE(done) << statement << ": " << m_db->Adapter().GetLastError().ErrorText;
    return done;
}

bool MetaSearchSeed::MakeCopies(std::initializer_list<const char*> baseTables, const std::string& suffix)
{
    for (const char* base : baseTables) {
        if (!Exec(std::string("CREATE TABLE ") + base + "_" + suffix + " LIKE " + base)) {
            return false;
        }
    }
    return true;
}

bool MetaSearchSeed::Insert(const std::string& table, std::initializer_list<std::pair<const char*, std::string>> values)
{
    const bool done = m_db->Insert(table, values);
    EXPECT_TRUE(done) << table << ": " << m_db->Adapter().GetLastError().ErrorText;
    return done;
}

void MetaSearchSeed::SetDays(int family, std::map<int32_t, int32_t> days)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_days[family == 0 ? 0 : 1] = std::move(days);
}

std::map<int32_t, int32_t> MetaSearchSeed::GetDateInfo(int family) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_days[family == 0 ? 0 : 1];
}

std::map<QelStorageKey, DataAdapterPtr> MetaSearchSeed::CreateSearchAdapters()
{
    std::map<QelStorageKey, DataAdapterPtr> adapters;
    DataAdapterPtr adapter = CreateDataAdapter("mariadb");
    if (adapter && adapter->Open(m_server.address.host, m_server.address.port, m_name, m_server.user,
                                 m_server.password)) {
        adapters.emplace(kServerKey, std::move(adapter));
    }
    return adapters;
}

IDataStore* MetaSearchSeed::GetStore(int32_t storeKey)
{
    return storeKey == QelStorageStoreKey(kServerKey) ? &m_db->Store() : nullptr;
}

}  // namespace qelsearchtest
