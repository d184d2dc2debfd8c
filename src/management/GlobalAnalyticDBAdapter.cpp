#include "management/GlobalAnalyticDBAdapter.h"

#include "core/Log.h"

#include <cctype>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kProbeStatement = "SHOW STATUS WHERE variable_name = 'max_used_connections'";

LocalDate LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The date key of a history table's name ("<base>_YYYYMMDD..."); 0 when the third part of the name is not a date.
uint32_t DateKeyOfTable(const std::string& name)
{
    size_t first = name.find('_');
    size_t second = first == std::string::npos ? first : name.find('_', first + 1);
    if (second == std::string::npos || name.size() < second + 9) {
        return 0;
    }
    const std::string digits = name.substr(second + 1, 8);
    for (char c : digits) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return 0;
        }
    }
    return static_cast<uint32_t>(std::stoul(digits));
}

}  // namespace

CGlobalAnalyticDBAdapter& CGlobalAnalyticDBAdapter::GetInstance()
{
    static CGlobalAnalyticDBAdapter instance;
    return instance;
}

CGlobalAnalyticDBAdapter::CGlobalAnalyticDBAdapter(ConnectionSource connection, DateSource today)
    : m_connection(std::move(connection)), m_today(std::move(today))
{
    if (!m_connection) {
        m_connection = [] { return CGlobalLocalInfo::GetInstance().Values()->AnalyticsDBConnection; };
    }
    if (!m_today) {
        m_today = LocalToday;
    }
}

CGlobalAnalyticDBAdapter::~CGlobalAnalyticDBAdapter()
{
    m_opener.StopAndJoin();
    Close();
}

uint32_t CGlobalAnalyticDBAdapter::GetDateKey(const LocalDate& date)
{
    return static_cast<uint32_t>(date.year * 10000 + date.month * 100 + date.day);
}

bool CGlobalAnalyticDBAdapter::StartBackgroundOpen()
{
    return m_opener.Start("BackgroundOpener", CThread::kPriorityNormal);
}

bool CGlobalAnalyticDBAdapter::CBackgroundOpener::DoJob()
{
    m_owner.m_openerThread.store(std::this_thread::get_id());
    {
        std::lock_guard open(m_owner.m_openLock);
        AdapterPtr adapter = m_owner.Current();
        if (!adapter || !adapter->IsOpen()) {
            m_owner.OpenLocked();
        }
    }
    m_owner.m_openerThread.store(std::thread::id());
    // One pass.
    return false;
}

void CGlobalAnalyticDBAdapter::WaitForOpener()
{
    if (m_openerThread.load() != std::this_thread::get_id()) {
        m_opener.Wait(2);
    }
}

std::string CGlobalAnalyticDBAdapter::DialTarget(const LocalDBConnection& connection)
{
    return connection.Kind + "\n" + connection.Address + "\n" + std::to_string(connection.Port) + "\n" +
           connection.DBName + "\n" + connection.Login + "\n" + connection.Password;
}

CGlobalAnalyticDBAdapter::AdapterPtr CGlobalAnalyticDBAdapter::Current()
{
    std::lock_guard guard(m_adapterLock);
    return m_adapter;
}

bool CGlobalAnalyticDBAdapter::Open()
{
    WaitForOpener();
    std::lock_guard open(m_openLock);
    return OpenLocked();
}

bool CGlobalAnalyticDBAdapter::OpenLocked()
{
    {
        // Holders of the old connection keep it until they are done; it closes with its last holder.
        std::lock_guard guard(m_adapterLock);
        m_adapter.reset();
    }
    const LocalDBConnection connection = m_connection();
    DataAdapterPtr made = CreateDataAdapter(connection.Kind);
    if (!made) {
        return false;
    }
    const std::string target = connection.Address + ":" + std::to_string(connection.Port);
    if (!made->Open(connection.Address, static_cast<int32_t>(connection.Port), connection.DBName, connection.Login,
                    connection.Password)) {
        // Callers come at their own pace: the database that is away is told once, not at each of their dials.
        m_dialLog.TellFailed(ZEM_LOG_SITE("CGlobalAnalyticDBAdapter::Open"),
                             "Error raised when connect to analytics database.(" + target + ")\r\n");
        m_failedDial = DialTarget(connection);
        m_nextDial = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_redial.Failed());
        return false;
    }
    m_redial.Succeeded();
    m_nextDial = {};
    m_failedDial.clear();
    m_dialLog.TellSucceeded(ZEM_LOG_SITE("CGlobalAnalyticDBAdapter::Open"),
                            "The analytics database answers again.(" + target + ")\r\n");
    {
        std::lock_guard guard(m_adapterLock);
        m_adapter = AdapterPtr(std::move(made));
    }
    m_generation.fetch_add(1);
    {
        // A new connection may see other tables: index again.
        std::lock_guard index(m_indexLock);
        m_indexedOn = 0;
    }
    IndexDayTables();
    return true;
}

void CGlobalAnalyticDBAdapter::Close()
{
    WaitForOpener();
    std::lock_guard open(m_openLock);
    std::lock_guard guard(m_adapterLock);
    m_adapter.reset();
}

bool CGlobalAnalyticDBAdapter::IsOpen()
{
    AdapterPtr adapter = Current();
    return adapter && adapter->IsOpen();
}

bool CGlobalAnalyticDBAdapter::RunProbe(IDataAdapter& adapter)
{
    SqlColumnMap columns;
    SqlRows rows;
    return adapter.IsOpen() && adapter.ExecuteQuery(kProbeStatement, columns, rows);
}

bool CGlobalAnalyticDBAdapter::Probe()
{
    AdapterPtr adapter = Current();
    return adapter && RunProbe(*adapter);
}

CGlobalAnalyticDBAdapter::AdapterPtr CGlobalAnalyticDBAdapter::GetConnectedAdapter()
{
    WaitForOpener();
    const uint64_t generation = m_generation.load();
    AdapterPtr adapter = Current();
    if (adapter && RunProbe(*adapter)) {
        return adapter;
    }
    std::lock_guard open(m_openLock);
    if (m_generation.load() != generation) {
        // Another caller made a new connection meanwhile.
        if (AdapterPtr fresh = Current()) {
            return fresh;
        }
    }
    if (std::chrono::steady_clock::now() < m_nextDial && DialTarget(m_connection()) == m_failedDial) {
        return nullptr;  // the database was away at the last dial: not again before the pause is over
    }
    OpenLocked();
    return Current();
}

void CGlobalAnalyticDBAdapter::IndexDayTables()
{
    AdapterPtr adapter = Current();
    if (!adapter) {
        return;
    }
    const uint32_t today = GetDateKey(m_today());
    std::lock_guard index(m_indexLock);
    if (m_indexedOn == today) {
        return;
    }
    m_historyDays.clear();

    SqlColumnMap columns;
    SqlRows rows;
    // A fixed pattern: the base name, an escaped underscore, anything.
    const std::string pattern = std::string("SHOW TABLES LIKE '") + kHistoryTable + "\\_%'";
    if (!adapter->ExecuteQuery(pattern, columns, rows)) {
        return;
    }
    std::map<std::string, uint32_t> tables;
    for (const auto& row : rows) {
        if (row.empty()) {
            continue;
        }
        if (const uint32_t key = DateKeyOfTable(row[0]); key != 0) {
            m_historyDays[key] = 0;
            tables[row[0]] = key;
        }
    }
    if (!tables.empty()) {
        // Names and the database name come from outside this program: quoted as literals.
        std::string names;
        for (const auto& [name, key] : tables) {
            names += (names.empty() ? "" : ",") + adapter->QuoteLiteral(name);
        }
        const std::string statement =
            "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE COLUMN_NAME = 'IsProcessed' AND TABLE_SCHEMA = " +
            adapter->QuoteLiteral(m_connection().DBName) + " AND TABLE_NAME IN (" + names + ")";
        SqlColumnMap found;
        SqlRows processed;
        if (!adapter->ExecuteQuery(statement, found, processed)) {
            return;
        }
        for (const auto& row : processed) {
            if (!row.empty()) {
                if (auto it = tables.find(row[0]); it != tables.end()) {
                    m_historyDays[it->second] = 1;
                }
            }
        }
    }
    // Only a complete index counts for the day; a failed query is tried again by the next caller.
    m_indexedOn = today;
}

bool CGlobalAnalyticDBAdapter::IsActionHistoryReady(const LocalDate& date)
{
    IndexDayTables();
    std::lock_guard index(m_indexLock);
    auto it = m_historyDays.find(GetDateKey(date));
    return it == m_historyDays.end() || it->second == 1;
}
