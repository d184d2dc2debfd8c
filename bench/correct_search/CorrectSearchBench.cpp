// The corrective-measure search over one day table of 1,000,000 actions (200 analytics devices, one action per
// device every few seconds, handled and unhandled, right and wrong alarms) for one camera's whole day: the search
// area as the program runs it (made as the program makes it, offscreen; the request on the user-interface thread, the searcher's thread, the area's collect
// timer filling its result list) from the request to its first page of rows shown, against the SQL the search
// sends (taken from the searcher, not retyped) run with the MariaDB command-line client, kept on one connection as
// the searcher keeps its own, to its first page of output. Both run once per round, in turns; the medians decide.
// The last line is the ratio of the two times: at most 1.2 is the goal.
//
// Needs the test MariaDB server: run under scripts/bench.sh (or scripts/services.sh and its env).
//
//   correct_search_bench [--rounds N]

#include "BenchWide.h"
#include "common/BenchMetaStorage.h"

#include "core/MultiLang.h"
#include "local/GlobalLocalInfo.h"
#include "panels/EventListPanels.h"
#include "panels/LiveVideoPanel.h"
#include "panels/PBVideoPanel.h"
#include "ui/windows/WMManager.h"
#include "workareas/correct/CorrectiveMeasureAreas.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kDevices = 200;
constexpr uint32_t kSearchedCamera = 7;
constexpr int kFound = kRows / kDevices;
// The rows of the list's first page: what the operator sees first.
constexpr int kPage = 30;

BenchServer g_server;

// The database, its tables and the day's actions, made by the server from a product of digit tables: every third
// action not handled yet, every fifth alarm judged not real, every seventh a false alarm.
bool Seed(DataAdapterPtr& adapter)
{
    if (!BenchCreateAnalyticsDatabase(g_server, "correct_search_bench",
                                      std::string(ZEM_TABLES_GENERATED_DIR) + "/zem_tables.mariadb.sql", kDevices,
                                      adapter)) {
        return false;
    }
    const bool filled =
        adapter->Execute("INSERT INTO TBL_QelIntelligentEvent (QelIntelligentEventID, Name, ClassList, EventType) "
                         "VALUES (31, 'Intrusion', '2', 1)") &&
        adapter->Execute("CREATE TABLE TBL_QelEventActionHistory_20201008 LIKE TBL_QelEventActionHistory") &&
        adapter->Execute(
            "INSERT INTO TBL_QelEventActionHistory_20201008 (QelMetaID, QelDeviceID, UserID, ClassID, "
            "QelIntelligentEventID, AlarmResult, IsRightEvent, IsProcessed, DateTimeDetected, DateTimeAdded, "
            "SyncPoint, AutoBroadcastCount, AutoBroadcastResult, Description) SELECT n + 1, 1 + n % " +
            std::to_string(kDevices) + ", 0, 2, 31, n % 7 <> 0, n % 5 <> 0, n % 3 <> 0, '2020-10-08 00:00:00' + "
            "INTERVAL (n * 86400 DIV " + std::to_string(kRows) + ") SECOND, '2020-10-08 00:00:00' + INTERVAL (n * "
            "86400 DIV " + std::to_string(kRows) + " + 60) SECOND, n % 10000, n % 3, 1, IF(n % 3 = 0, '', "
            "CONCAT('checked by the operator on duty, round ', n)) FROM " + BenchNumbersTable());
    if (!filled) {
        std::fprintf(stderr, "correct_search_bench: cannot fill the tables: %s\n",
                     adapter->GetLastError().ErrorText.c_str());
    }
    return filled;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Bench {
public:
    explicit Bench(BenchMetaStorage& storage) : m_storage(storage) {}

    bool Create()
    {
        // Made as the program makes it (no players: a search plays nothing), on the bench's storage.
        m_area = std::make_unique<CSearchCorrectiveMeasureArea>(CorrectiveMeasureParts{}, &m_storage);
        const int32_t store = m_storage.StoreID();
        m_area->m_devicesOf = [store](const EventActionSearchConditions&) {
            return std::vector<SEARCH_DEVICE>{SEARCH_DEVICE{store, kSearchedCamera, std::string()}};
        };
        m_host.resize(1600, 1000);
        if (!m_area->Create(&m_host, 30003)) {
            return false;
        }
        m_area->setGeometry(0, 0, 1600, 1000);
        m_host.show();
        EventActionSearchConditions& c = m_area->ResultList().Conditions();
        c.start = SystemTime{2020, 10, 0, 8, 0, 0, 0, 0};
        c.useStart = true;
        c.end = SystemTime{2020, 10, 0, 8, 23, 59, 59, 0};
        c.useEnd = true;
        c.options[0] = 7;  // every result kind
        c.options[1] = 2;  // right and wrong events
        c.options[2] = 2;  // handled and unhandled
        c.eventIDs = {31};
        c.userID = 0;
        m_area->Searcher().SetQueryObserver([this](const std::string&, const std::string& sql) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_sql = sql;
        });
        return true;
    }

    // One search as the conditions dialog's OK sends it, timed to its first page of rows painted; then (not
    // timed) to its end. False when it did not find every row.
    bool ShowOnce(double& seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        CHubEvent search(CEventActionSearchResultListPanel::UM_RUN_EVENT_ACTION_SEARCH, 0, 0, true);
        QCoreApplication::sendEvent(m_area.get(), &search);
        while (m_area->ResultList().GetRowCount() < kPage && m_area->AreTimersRunning()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        m_host.repaint();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (m_area->AreTimersRunning()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        m_found = m_area->ResultList().GetRowCount();
        return m_found == kFound;
    }

    std::string Sql()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sql;
    }
    int Found() const { return m_found; }

private:
    BenchMetaStorage& m_storage;
    QWidget m_host;
    std::unique_ptr<CSearchCorrectiveMeasureArea> m_area;
    std::mutex m_lock;
    std::string m_sql;
    int m_found = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchRoundsOption(argc, argv, 15);
    if (!BenchFindServer(g_server, "correct_search_bench")) {
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    CMultiLang::GetInstance().LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable,
                                           CMultiLang::kLanguageEnglish);
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.UseEventStatus = true; });
    DataAdapterPtr adapter;
    if (!Seed(adapter)) {
        BenchDropDatabase(g_server, adapter);
        return 1;
    }
    int result = 0;
    {
        BenchMetaStorage storage(g_server, {{1, {{20201008, 1}}}});
        BenchKeptCommandLine commandLine;
        Bench bench(storage);
        double seconds = 0.0;
        // The first search warms the server's caches and gives the SQL it sends.
        if (storage.Open() && commandLine.Start(g_server) && bench.Create() && bench.ShowOnce(seconds) &&
            !bench.Sql().empty()) {
            const std::string sql = bench.Sql();
            std::printf("The search's SQL: %s\n", sql.c_str());
            std::vector<double> ours, reference;
            bool ok = commandLine.Run(sql, kPage, seconds);
            for (int round = 0; ok && round < rounds; ++round) {
                const auto oursOnce = [&] { return bench.ShowOnce(seconds) && (ours.push_back(seconds), true); };
                const auto cliOnce = [&] {
                    return commandLine.Run(sql, kPage, seconds) && (reference.push_back(seconds), true);
                };
                // In turns, the order alternating, so that the load of a shared machine falls on both alike.
                ok = round % 2 == 0 ? oursOnce() && cliOnce() : cliOnce() && oursOnce();
            }
            if (ok) {
                const double o = Median(ours);
                const double r = Median(reference);
                std::printf("Corrective-measure search over %d actions (%d found), first page of %d rows, median of "
                            "%d rounds: search area %.0f ms, mariadb command line on one kept connection %.0f ms\n",
                            kRows, bench.Found(), kPage, rounds, o * 1000.0, r * 1000.0);
                BenchPrintRatio(o / r, 1.2);
            } else {
                std::fprintf(stderr, "correct_search_bench: a search failed (%d of %d found)\n", bench.Found(), kFound);
                result = 1;
            }
        } else {
            std::fprintf(stderr, "correct_search_bench: the store, the area, the first search or the command line "
                                 "failed (%d of %d found; SQL \"%s\")\n", bench.Found(), kFound, bench.Sql().c_str());
            result = 1;
        }
    }
    BenchDropDatabase(g_server, adapter);
    return result;
}
