// The streamed list's pages read with worker threads parsing while the next pages arrive: the rows come to the
// callback on the calling thread in the server's order, a failing page ends the list after the pages before it
// and before any after it, a callback's exception or a silent server ends it with no thread left behind, and the
// rows are those the one-thread reading gives.

#include "MgmtTestSupport.h"

#include "core/TextUtil.h"
#include "entity/DBEntity.h"
#include "entity/JsonSerializer.h"
#include "management/JovRequest.h"
#include "net/SecureSock.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace mgmttest;

namespace listpagestest {

constexpr int kRowsPerPage = 7;
constexpr int kWorkers = 3;

// A page of rows numbered from `first`, as the server sends it (head and body).
std::string RowsPage(int first)
{
    std::string body = "[";
    for (int i = 0; i < kRowsPerPage; ++i) {
        const int no = first + i;
        body += std::string(i == 0 ? "" : ",") + "{\"no\":\"" + std::to_string(no) + "\",\"name\":\"Camera " +
                std::to_string(no) + "\",\"addr\":\"10.0.0." + std::to_string(no % 250) + "\"}";
    }
    body += "]";
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Page(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kEnd = "HTTP/1.1 204 No Content\r\n\r\n";

// A page of `rows` rows that name their key alone (numbered from 1): each becomes a whole entity.
std::string KeysPage(int rows)
{
    std::string body = "[";
    for (int no = 1; no <= rows; ++no) {
        body += std::string(no == 1 ? "" : ",") + "{\"no\":\"" + std::to_string(no) + "\"}";
    }
    return Page(body + "]");
}

// `pages` pages of rows, page `bad` (when in range) replaced by `badPage`, then `end`.
std::string Stream(int pages, int bad, const std::string& badPage, const std::string& end)
{
    std::string bytes;
    for (int p = 0; p < pages; ++p) {
        bytes += p == bad ? badPage : RowsPage(1 + p * kRowsPerPage);
    }
    return bytes + end;
}

// The keys 1.. of the rows of the first `pages` pages.
std::vector<int> KeysOfPages(int pages)
{
    std::vector<int> keys;
    for (int k = 1; k <= pages * kRowsPerPage; ++k) {
        keys.push_back(k);
    }
    return keys;
}

// Threads of this process.
int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

// The threads of the process before a list: a thread is started and joined first (a sanitizer's runtime starts
// one of its own with the process's first thread), and a thread that has just ended may still be listed for a
// moment: the fewest of a few looks.
int ThreadsBefore()
{
    std::thread([] {}).join();
    int fewest = ThreadCount();
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fewest = std::min(fewest, ThreadCount());
    }
    return fewest;
}

// True once the process is back to `count` threads (within a generous deadline: an ended thread leaves the list
// a moment after it was joined); a worker left behind keeps it above.
bool BackToThreads(int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() > count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A server side on a socket pair that writes the bytes and then holds the connection open (`hold`) until the
// reader is done, or closes its side at once.
class ScriptedPeer {
public:
    ScriptedPeer(std::string bytes, bool hold) : m_bytes(std::move(bytes))
    {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair) != 0) {
            m_pair[0] = m_pair[1] = -1;
            return;
        }
        m_conn.Attach(m_pair[0]);
        m_writer = std::thread([this, hold] {
            size_t sent = 0;
            while (sent < m_bytes.size()) {
                const ssize_t n = send(m_pair[1], m_bytes.data() + sent, m_bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<size_t>(n);
            }
            if (!hold) {
                shutdown(m_pair[1], SHUT_WR);
            }
        });
    }
    ~ScriptedPeer()
    {
        m_conn.Close();
        if (m_writer.joinable()) {
            m_writer.join();
        }
        if (m_pair[1] >= 0) {
            close(m_pair[1]);
        }
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    CSecureSock& Conn() { return m_conn; }

private:
    std::string m_bytes;
    int m_pair[2] = {-1, -1};
    CSecureSock m_conn;
    std::thread m_writer;
};

JovCall StreamCall()
{
    JovCall call("ListPagesTest", "127.0.0.1", 1, "id", "pw");
    call.timeouts.streamReadS = 2;
    call.timeouts.dataS = 10;
    return call;
}

struct ListRead {
    bool complete = false;
    std::vector<int> keys;
    bool onCallingThread = true;
};

ListRead ReadStream(const std::string& bytes, int parsers, bool hold = false)
{
    ScriptedPeer peer(bytes, hold);
    ListRead read;
    const std::thread::id caller = std::this_thread::get_id();
    read.complete = JovReadPages(
        StreamCall(), peer.Conn(), "TBL_Camera",
        [&](const EntityPtr& row, intptr_t value) {
            read.onCallingThread = read.onCallingThread && std::this_thread::get_id() == caller && value == 42;
            read.keys.push_back(row->GetKey());
            return true;
        },
        42, parsers);
    return read;
}

struct StreamCase {
    const char* name;
    std::string bytes;
    bool complete;
    int pagesDelivered;  // the pages whose rows reach the callback, from the first
    bool hold;           // the server keeps the connection open after its bytes
    int emptyPage = -1;  // a page among them without rows
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kNotJson = Page("[{\"no\":\"1\",");
const std::string kNotAList = Page("{\"Value\":\"1\"}");

std::vector<StreamCase> StreamCases()
{
    return {
        {"OnePage", Stream(1, -1, "", kEnd), true, 1, false},
        {"ManyPages", Stream(60, -1, "", kEnd), true, 60, false},
        {"AnEmptyPageAmongRows", Stream(9, 4, Page("[]"), kEnd), true, 9, false, 4},
        {"NotJsonOnAMiddlePage", Stream(30, 17, kNotJson, kEnd), false, 17, false},
        {"NotAListOnAMiddlePage", Stream(30, 12, kNotAList, kEnd), false, 12, false},
        {"NotJsonOnTheLastPage", Stream(30, 29, kNotJson, kEnd), false, 29, false},
        {"ServerErrorOnAMiddlePage", Stream(30, 9, "HTTP/1.1 500 Internal Server Error\r\n\r\n", kEnd), false, 9,
         false},
        {"ClosedAfterSomePages", Stream(25, -1, "", ""), false, 25, false},
        {"CutInAPage", Stream(25, -1, "", RowsPage(1000).substr(0, 60)), false, 25, false},
        // The server stops sending without closing: the read time-out ends the list.
        {"SilentAfterSomePages", Stream(20, -1, "", ""), false, 20, true},
        // 50,000 rows naming their key alone: entities past their bound.
        {"APageOfEntitiesPastTheirBound", Stream(6, 4, KeysPage(50000), kEnd), false, 4, false},
    };
}

class ListPagesTest : public MgmtTest, public ::testing::WithParamInterface<StreamCase> {};

}  // namespace listpagestest

using namespace listpagestest;

TEST_P(ListPagesTest, RowsInOrderUpToTheFirstFailingPage)
{
    const StreamCase& c = GetParam();
    const int before = ThreadsBefore();
    // One thread; workers with all pages received first; workers with the receive waiting at every page.
    for (const auto& [parsers, ahead] : {std::pair<int, size_t>{0, 0}, {kWorkers, 0}, {kWorkers, 1}}) {
        SCOPED_TRACE(testing::Message() << parsers << " workers, ahead " << ahead);
        JovSetListAheadForTest(ahead);
        const ListRead read = ReadStream(c.bytes, parsers, c.hold);
        JovSetListAheadForTest(0);
        EXPECT_EQ(read.complete, c.complete);
        std::vector<int> expected = KeysOfPages(c.pagesDelivered);
        if (c.emptyPage >= 0) {
            expected.erase(expected.begin() + c.emptyPage * kRowsPerPage,
                           expected.begin() + (c.emptyPage + 1) * kRowsPerPage);
        }
        EXPECT_EQ(read.keys, expected);
        EXPECT_TRUE(read.onCallingThread);
        // The workers ended with the call.
        EXPECT_TRUE(BackToThreads(before));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ListPagesTest, ::testing::ValuesIn(StreamCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_F(MgmtTest, ACallbackThatThrowsEndsTheListWithItsWorkers)
{
    const int before = ThreadsBefore();
    std::vector<int> keys;
    const auto list = [&] {
        ScriptedPeer peer(Stream(40, -1, "", kEnd), false);
        JovReadPages(
            StreamCall(), peer.Conn(), "TBL_Camera",
            [&](const EntityPtr& row, intptr_t) {
                if (keys.size() == 10 * kRowsPerPage + 3) {
                    throw std::runtime_error("stop");
                }
                keys.push_back(row->GetKey());
                return true;
            },
            0, kWorkers);
    };
    EXPECT_THROW(list(), std::runtime_error);
    EXPECT_EQ(keys, [] {
        std::vector<int> k = KeysOfPages(11);
        k.resize(10 * kRowsPerPage + 3);
        return k;
    }());
    EXPECT_TRUE(BackToThreads(before));
}

// A worker that has started a page and then gets no processor for long does not hold the list: the calling
// thread parses that page itself after a short while, and the rows still come in order.
// Both when the pages are all received first and when the receive waits for the pages ahead of it (a bound
// of one byte: at every page).
TEST_F(MgmtTest, AStalledWorkerDoesNotHoldTheList)
{
    const int before = ThreadsBefore();
    for (const size_t ahead : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(ahead);
        JovSetListWorkerPauseForTest(60000);
        JovSetListAheadForTest(ahead);
        const auto start = std::chrono::steady_clock::now();
        const ListRead read = ReadStream(Stream(40, -1, "", kEnd), kWorkers);
        const auto took = std::chrono::steady_clock::now() - start;
        JovSetListWorkerPauseForTest(0);
        JovSetListAheadForTest(0);
        EXPECT_TRUE(read.complete);
        EXPECT_EQ(read.keys, KeysOfPages(40));
        EXPECT_TRUE(read.onCallingThread);
        // Far below the workers' pause: they were not waited for, and the list's end woke them.
        EXPECT_LT(took, std::chrono::seconds(20));
        EXPECT_TRUE(BackToThreads(before));
    }
}

// The fixture's own pages of a few hundred cameras read on one thread and with workers give the same rows,
// column for column, in the same order.
TEST_F(MgmtTest, WorkersReadTheFixturesPagesAsOneThreadDoes)
{
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server", R"({"auth": "uri", "users": [{"id": "ok", "password": "ok-pass"}],
                                                   "page_size": 23})",
                             400));
    CJovDataAdapter::SetAuthMode(CJovDataAdapter::kAuthQuery);
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    const auto list = [&](int parsers, std::vector<std::string>& rows) {
        JovCall call("ListPagesTest", "127.0.0.1", static_cast<uint16_t>(server.Port()), "ok", "ok-pass");
        CSecureSock conn(false);
        if (!conn.Connect(call.address, call.port, 10000)) {
            return false;
        }
        CHttpServerInfo target = call.Target(call.authMode);
        const std::string path = "/data/getentitylistex.cgi?tablename=TBL_Camera&where=&query=" +
                                 UrlEncodeText("SELECT * FROM TBL_Camera ORDER BY `no` DESC");
        if (target.SendGetRequest(conn, path, 10) == 0) {
            return false;
        }
        const bool complete = JovReadPages(
            call, conn, "TBL_Camera",
            [&](const EntityPtr& row, intptr_t) {
                rows.push_back(CJsonSerializer::ToJson(*row));
                return true;
            },
            0, parsers);
        conn.Close();
        return complete;
    };
    std::vector<std::string> alone;
    std::vector<std::string> together;
    ASSERT_TRUE(list(0, alone));
    ASSERT_TRUE(list(kWorkers, together));
    ASSERT_EQ(alone.size(), 400u);
    EXPECT_EQ(together, alone);
    EXPECT_NE(alone.front().find("\"no\":\"400\""), std::string::npos) << alone.front();
}

// A caller slow to take the rows does not leave the workers parsing every page received ahead of it into memory:
// 40 pages of 5,000 rows that name their key alone (85 KB of text, some 17 MiB of entities each) to a caller that
// takes 20 ms a page. The pages parsed and not yet taken stay within the bound of the pages received ahead, with
// the pages the workers have in hand; all of them at once would be some 700 MiB. Read in a child process, so that
// its memory is its own.
TEST_F(MgmtTest, ACallerSlowToTakeTheRowsHoldsThePagesParsedAheadWithinTheirBound)
{
    constexpr size_t kMiB = size_t{1} << 20;
    constexpr int kPages = 40;
    constexpr int kRows = 5000;
    std::string bytes;
    for (int p = 0; p < kPages; ++p) {
        bytes += KeysPage(kRows);
    }
    bytes += kEnd;
    const std::string result = Dir() + "/result";
    const int ended = zemtest::RunInChild(
        [&] {
            ScriptedPeer peer(bytes, false);
            const size_t before = zemtest::ProcessMemory("VmRSS");
            zemtest::ResetResidentPeak();
            size_t rows = 0;
            const bool complete = JovReadPages(
                StreamCall(), peer.Conn(), "TBL_Camera",
                [&](const EntityPtr&, intptr_t) {
                    if (rows++ % kRows == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    return true;
                },
                0, kWorkers);
            std::ofstream(result) << zemtest::ProcessMemory("VmHWM") - before << ' ' << rows << ' ' << complete;
            return 0;
        },
        60000, zemtest::ProcessMemory("VmSize") + 512 * kMiB);
    ASSERT_EQ(ended, 0) << "125 or 134: the child ran out of its address space";
    size_t growth = 0;
    size_t rows = 0;
    bool complete = false;
    std::ifstream(result) >> growth >> rows >> complete;
    EXPECT_TRUE(complete);
    EXPECT_EQ(rows, size_t(kPages * kRows));
    if (!zemtest::UnderSanitizer()) {
        EXPECT_LT(growth, 256 * kMiB) << "grew by " << growth / kMiB << " MiB";
        std::printf("the peak grew by %zu MiB\n", growth / kMiB);
    }
}
