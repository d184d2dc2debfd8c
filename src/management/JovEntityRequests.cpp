// Sessions and the remote entity operations of CJovDataAdapter.

#include "management/JovDataAdapter.h"

#include "core/Log.h"
#include "core/SimpleThreadPool.h"
#include "core/TextUtil.h"
#include "core/Thread.h"
#include "core/XmlCfg.h"
#include "entity/ColumnValue.h"
#include "entity/DBEntity.h"
#include "entity/DBSchema.h"
#include "entity/JsonSerializer.h"
#include "management/JovRequest.h"
#include "net/CarryOver.h"
#include "net/MyHttp.h"
#include "net/SecureSock.h"
#include "net/SimpleHttpParser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>


namespace {

// Sends a GET or POST in the call's mode; true when a reply came, whatever its status. `status` (when given) gets how
// the server met the request (see kJovNoReply).
bool JovRequestReply(const JovCall& call, const std::string& path, const std::string* body, int timeoutS,
                     CHttpResult& reply, int* status)
{
    if (!call.MayUseMode(call.authMode)) {
        JovReport(status, kJovNotSent);
        return false;
    }
    CHttpServerInfo target = call.Target(call.authMode);
    JovReport(status, kJovNoReply);
    if (JovSend(call, target, path, body, timeoutS, false, reply) != JovSent::Replied) {
        return false;
    }
    JovReport(status, JovReplyStatus(reply));
    return true;
}

// The same, to be answered 200. False after the line of what went wrong.
bool JovExchange(const JovCall& call, const std::string& path, const std::string* body, int timeoutS,
                 CHttpResult& reply, int* status = nullptr)
{
    if (!JovRequestReply(call, path, body, timeoutS, reply, status)) {
        return false;
    }
    if (reply.GetHttpStatus() != 200) {
        JovLogStatus(call, reply.GetHttpStatus());
        return false;
    }
    return true;
}

std::string JovListPath(const char* cgi, const std::string& table, const std::string& where)
{
    return std::string("/data/") + cgi + "?tablename=" + UrlEncodeText(table) + "&where=" + UrlEncodeText(where);
}

template <class Map>
bool JovGetEntityList(JovCall call, const std::string& table, const std::string& where, bool id64, Map& entities,
                      const std::string& sessionKey, int* status)
{
    entities.clear();
    const std::string path =
        JovListPath("getentitylist.cgi", table, where) + (id64 ? "&id64=1" : "") + JovSessionKeyQuery(sessionKey);
    CHttpResult reply;
    if (!JovExchange(call, path, nullptr, call.timeouts.dataS, reply, status)) {
        return false;
    }
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), table, entities)) {
        entities.clear();
        JovLogError(call, "Error raised when deserialize data");
        return false;
    }
    return true;
}

bool JovTransaction(const char* function, const char* cgi, const std::string& address, uint16_t port,
                    const std::string& loginId, const std::string& password, const std::string& sessionKey)
{
    JovCall call(function, address, port, loginId, password);
    CHttpResult reply;
    return JovExchange(call, std::string("/data/") + cgi + "?sessionkey=" + UrlEncodeText(sessionKey), nullptr,
                       call.timeouts.dataS, reply);
}

bool JovPostEntity(JovCall call, const char* cgi, const CDBEntity& entity, const std::vector<std::string>* columns,
                   int force, const std::string& sessionKey, CHttpResult& reply)
{
    std::string body;
    if (!CJovDataAdapter::BuildEntityBody(entity, columns, force, call.authMode, call.loginId, call.password,
                                          sessionKey, body)) {
        WriteLogLevel(call.Site(__FILE__, __LINE__), 1, "ERROR - Error raised when serialize key values.\r\n");
        return false;
    }
    return JovExchange(call, std::string("/data/") + cgi, &body, call.timeouts.dataS, reply);
}

// Reads exactly `length` bytes, those read with the head first, each further read waiting up to readMs and all of
// them together up to totalMs (and the list's end, `listEnd`), ending early at the stop. The bytes are received
// straight into the body, as many as have come per read (a page is hundreds of kilobytes: a small piece buffer
// copied from meant ten reads and a copy per page).
bool JovReadBody(CSecureSock& conn, CCarryOver& carry, std::string& body, int64_t length, int readMs, int totalMs,
                 std::chrono::steady_clock::time_point listEnd, const sock::StopTest& stop)
{
    const auto deadline =
        std::min(listEnd, std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs));
    // The length is the peer's word: the body grows with what really arrives, a step at a time.
    constexpr size_t kStep = size_t{1} << 20;
    const size_t total = static_cast<size_t>(length);
    size_t got = carry.TakeBody(body, total);
    while (got < total) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            body.resize(got);
            return false;
        }
        if (body.size() == got) {
            body.resize(got + std::min(total - got, kStep));
        }
        const int want = static_cast<int>(std::min(body.size() - got, kStep));
        const int n = conn.RecvCancellable(body.data() + got, want, 0,
                                           std::min<int>(readMs, static_cast<int>(left.count())), stop);
        if (n <= 0) {
            body.resize(got);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

std::atomic<int> g_workerPauseMs{0};
std::atomic<size_t> g_aheadBytesForTest{0};

// What the entities of one streamed list take: those the callback kept of the pages handed out, and those of the
// pages read (or being read) and not yet handed out. The list's bound is on both together.
struct JovListLedger {
    const size_t bound = CJsonSerializer::ListEntityBound();
    std::atomic<size_t> kept{0};
    std::atomic<size_t> inHand{0};
    std::atomic<size_t> turn{0};         // the page (numbered from 0 as received) to be handed out next
    std::atomic<bool> abandoned{false};  // the list ended: pages being read stop at their next row
};

// One read of a page in the ledger: what its entities take as far as they are read. As a room, the page whose turn
// it is may take what the entities kept leave of the bound: no later page stands in its way, and one too large then
// is past the bound in order. A later page read ahead may take what is left beside every page in hand, so that the
// pages read at once stay within the bound together; one refused so is read again in its turn (JovDeliverPage).
class JovPageShare : public CJsonSerializer::ListRoom {
public:
    JovPageShare(JovListLedger& ledger, size_t page) : m_ledger(ledger), m_page(page) {}
    ~JovPageShare() override { Set(0); }
    JovPageShare(const JovPageShare&) = delete;
    JovPageShare& operator=(const JovPageShare&) = delete;

    // What the page's entities take now; whether they are within the page's room.
    bool Set(size_t bytes)
    {
        m_ledger.inHand.fetch_add(bytes, std::memory_order_relaxed);
        m_ledger.inHand.fetch_sub(m_bytes, std::memory_order_relaxed);
        m_bytes = bytes;
        const size_t others = m_ledger.turn.load(std::memory_order_relaxed) == m_page
                                  ? bytes
                                  : m_ledger.inHand.load(std::memory_order_relaxed);
        return m_ledger.kept.load(std::memory_order_relaxed) + others <= m_ledger.bound &&
               !m_ledger.abandoned.load(std::memory_order_relaxed);
    }
    bool Take(size_t pieceBytes) override { return Set(pieceBytes); }
    size_t Page() const { return m_page; }

private:
    JovListLedger& m_ledger;
    const size_t m_page;
    size_t m_bytes = 0;
};

// Pages of a streamed list parsed on worker threads while the next ones are received, and handed back in the
// order they came. A page is large (hundreds of kilobytes, milliseconds to parse): one thread receiving and
// parsing in turn takes several times as long as the bytes take to arrive. The pages parsed and not yet taken
// are bounded: a row may take two hundred times its text, and a caller slow to take the rows would otherwise
// leave the workers parsing every page received ahead of it into memory.
class JovPageParsers {
public:
    struct Page {
        std::string text;
        EntityList entities;
        // Read: the entities were read; NotFlat: the text is not a list of flat objects; TooLarge: refused.
        CJsonSerializer::ListRead read = CJsonSerializer::ListRead::NotFlat;
        size_t entityBytes = 0;                // of the entities read, about
        std::shared_ptr<JovPageShare> share;  // its entities in the list's ledger
    };

    // Workers start no page while the pages parsed and not yet taken take `aheadBytes` or more.
    JovPageParsers(const std::string& table, int count, size_t aheadBytes, JovListLedger& ledger)
        : m_table(table), m_aheadBytes(aheadBytes), m_ledger(ledger)
    {
        // Each worker of the pool runs one job for the list's life: it takes the pages in turn. Without workers
        // (none could be made) the receiving thread parses every page.
        if (count > 0 && m_pool.Create("zem-list-parse", count) == 1) {
            for (int i = 0; i < count; ++i) {
                m_pool.AddJob([this] { WorkGuarded(); });
            }
        }
    }
    // Pages not yet started are dropped, those being parsed stop at their next row: no worker outlives the list.
    ~JovPageParsers()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
            m_ledger.abandoned.store(true, std::memory_order_relaxed);
        }
        m_queued.notify_all();
        m_pool.Destroy(false);
    }
    JovPageParsers(const JovPageParsers&) = delete;
    JovPageParsers& operator=(const JovPageParsers&) = delete;

    // Queues the page's text (taken), the list's page `number` (from 0).
    void Add(std::string&& text, size_t number)
    {
        auto slot = std::make_shared<Slot>(m_ledger, number);
        // A page costs its text and its place in the queue, so that pages of (almost) nothing do not pile up.
        slot->bytes = text.size() + sizeof(Slot);
        slot->page.text = std::move(text);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_pendingBytes += slot->bytes;
            m_pages.push_back(std::move(slot));
        }
        m_queued.notify_one();
    }
    // The bytes of the pages added and not yet taken: their texts, and the entities of those parsed.
    size_t PendingBytes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_pendingBytes;
    }
    // The oldest page once it is parsed; false when there is none or, not waiting, when it is not parsed yet.
    // Waiting, the caller parses the page itself when no worker has started it, or when the worker that has
    // is not done after a short while: on a busy machine a worker may be left without a processor for long,
    // and every later page waits behind this one. The first result of the page is kept.
    bool TakeOldest(bool wait, Page& page)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_pages.empty() || (!wait && !m_pages.front()->parsed)) {
            return false;
        }
        const std::shared_ptr<Slot> slot = m_pages.front();
        if (!slot->parsed && slot->started) {
            m_done.wait_for(lock, kWorkerGrace, [&] { return slot->parsed; });
        }
        if (!slot->parsed) {
            if (!slot->started) {
                ++m_next;  // pages are started in order: this is the first one not started
            }
            Parse(*slot, lock);
        }
        m_pages.pop_front();
        --m_next;
        m_pendingBytes -= slot->bytes + slot->entityBytes;
        m_parsedBytes -= slot->entityBytes;
        m_queued.notify_all();  // room for the workers, when they waited for it
        page.entities = std::move(slot->page.entities);
        page.read = slot->page.read;
        page.entityBytes = slot->entityBytes;
        page.share = slot->page.share;
        // The text stays with the page while a worker still reads it; it is read again when the flat reader did
        // not read it.
        if (slot->readers == 0) {
            page.text = std::move(slot->page.text);
        } else if (page.read != CJsonSerializer::ListRead::Read) {
            page.text = slot->page.text;
        } else {
            page.text.clear();
        }
        return true;
    }

private:
    // How long the caller lets a started page's worker finish before it parses the page itself: about one
    // page's parse on a free processor.
    static constexpr std::chrono::milliseconds kWorkerGrace{3};

    struct Slot {
        Slot(JovListLedger& ledger, size_t number) { page.share = std::make_shared<JovPageShare>(ledger, number); }
        Page page;
        size_t bytes = 0;        // of its text as added, and the slot
        size_t entityBytes = 0;  // of its entities once parsed, about
        bool started = false;    // a thread has begun parsing it
        bool parsed = false;     // page.entities and page.read are final
        int readers = 0;         // threads parsing page.text now
    };

    // Parses the page with the lock released; the first result is kept (its entities then stand in the ledger
    // as the page's), a later one dropped.
    void Parse(Slot& slot, std::unique_lock<std::mutex>& lock)
    {
        if (slot.parsed) {
            return;
        }
        slot.started = true;
        ++slot.readers;
        lock.unlock();
        EntityList entities;
        size_t entityBytes = 0;
        JovPageShare read(m_ledger, slot.page.share->Page());
        const CJsonSerializer::ListRead result =
            CJsonSerializer::DeserializeFlatList(slot.page.text, m_table, entities, &entityBytes, &read);
        lock.lock();
        --slot.readers;
        if (!slot.parsed) {
            if (result == CJsonSerializer::ListRead::Read) {
                slot.page.share->Set(entityBytes);
            }
            slot.page.entities = std::move(entities);
            slot.page.read = result;
            slot.entityBytes = entityBytes;
            m_pendingBytes += entityBytes;
            m_parsedBytes += entityBytes;
            slot.parsed = true;
            m_done.notify_all();
        } else if (!entities.empty()) {
            lock.unlock();
            entities.clear();
            lock.lock();
        }
    }

    // A worker that fails ends, logged, rather than the process: the pages it leaves are parsed by the receiving
    // thread in their turn, as with fewer workers (a page it had started after the short grace).
    void WorkGuarded()
    {
        const auto failed = [&](const char* what) {
            WriteLogLevel(ZEM_LOG_SITE("JovPageParsers::Work"), 1,
                          "ERROR - A worker parsing '%s' failed (%s); the receive parses its pages.\r\n",
                          m_table.c_str(), what);
        };
        try {
            Work();
        } catch (const std::exception& e) {
            failed(e.what());
        } catch (...) {
            failed("unknown exception");
        }
    }

    void Work()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            // Nor while the list's entities in hand take half its bound: a page read then would mostly be refused
            // beside them, and read again in its turn.
            m_queued.wait(lock, [this] {
                return m_stopping || (m_next < m_pages.size() && m_parsedBytes < m_aheadBytes &&
                                      m_ledger.kept.load() + m_ledger.inHand.load() < m_ledger.bound / 2);
            });
            if (m_stopping) {
                return;
            }
            // Held while parsing: the caller may take the page meanwhile.
            const std::shared_ptr<Slot> slot = m_pages[m_next++];
            const std::chrono::milliseconds pause(g_workerPauseMs.load());
            if (pause.count() > 0) {
                slot->started = true;
                if (m_queued.wait_for(lock, pause, [this] { return m_stopping; })) {
                    return;
                }
            }
            Parse(*slot, lock);
        }
    }

    const std::string& m_table;
    std::mutex m_lock;
    std::condition_variable m_queued;  // a page queued, or stopping
    std::condition_variable m_done;    // a page parsed
    std::deque<std::shared_ptr<Slot>> m_pages;  // not yet taken, the oldest first
    size_t m_next = 0;                           // the first of m_pages no thread has started
    size_t m_pendingBytes = 0;                   // of m_pages: texts, and entities of those parsed
    size_t m_parsedBytes = 0;                    // of the entities of m_pages parsed
    const size_t m_aheadBytes;
    JovListLedger& m_ledger;
    bool m_stopping = false;
    CSimpleThreadPool m_pool;  // declared last: its workers are gone before the pages they read
};

enum class JovPageEnd {
    Next,     // the rows were handed out: the next page
    Stopped,  // the callback wants no more rows
    Failed,   // after the call's line
};

// Hands a page's entities to the callback in order, until it answers false (it has what it wants: the list ends
// there, a success, as the other adapters end it). Its entities stand in the ledger while it is in hand; then
// those the callback kept (an entity it lets go is freed). Failed, after the call's line, when the page is not a
// list of the table's entities (read by the full reader, with its own lines, when the flat one did not read it),
// or when the list's entities would pass their bound.
JovPageEnd JovDeliverPage(const JovCall& call, const std::string& table, JovPageParsers::Page& page,
                          const EntityListCallback& callback, intptr_t userValue, JovListLedger& ledger)
{
    if (!page.share) {
        page.share = std::make_shared<JovPageShare>(ledger, ledger.turn.load());
    }
    // A page a worker did not read (refused beside the pages in hand then, some of them handed out and let go
    // since) is read now, in its turn, within what the list has left.
    if (page.read != CJsonSerializer::ListRead::Read) {
        page.entities.clear();
        if (!CJsonSerializer::Deserialize(page.text, table, page.entities, &page.entityBytes, page.share.get())) {
            page.share->Set(0);
            JovLogError(call, "Error raised when deserialize data");
            return JovPageEnd::Failed;
        }
    } else if (ledger.kept.load() + page.entityBytes > ledger.bound) {
        page.entities.clear();
        page.share->Set(0);
        CJsonSerializer::LogListTooLarge(table, call.function);
        JovLogError(call, "Error raised when deserialize data");
        return JovPageEnd::Failed;
    }
    JovPageEnd end = JovPageEnd::Next;
    size_t handed = 0;
    for (const EntityPtr& entity : page.entities) {
        ++handed;
        if (!callback(entity, userValue)) {
            end = JovPageEnd::Stopped;
            break;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < handed; ++i) {
        kept += page.entities[i].use_count() > 1 ? 1 : 0;
    }
    ledger.kept += kept == 0 ? 0 : page.entityBytes / page.entities.size() * kept;
    page.entities.clear();
    page.share->Set(0);
    ++ledger.turn;
    return end;
}

}  // namespace

void JovSetListWorkerPauseForTest(int ms)
{
    g_workerPauseMs.store(ms);
}

void JovSetListAheadForTest(size_t bytes)
{
    g_aheadBytesForTest.store(bytes);
}

int JovListParsers()
{
    // Half the processors, at most four: the receiving thread, the server and the video decoders need
    // processors too. None below six processors, where one or two workers were slower than this thread alone:
    // each faults in anew the memory it makes rows from, which the allocator hands back between lists.
    const int threads = static_cast<int>(std::thread::hardware_concurrency());
    return threads < 6 ? 0 : std::min(threads / 2, 4);
}

bool JovReadPages(const JovCall& call, CSecureSock& conn, const std::string& table,
                  const EntityListCallback& callback, intptr_t userValue, int parsers)
{
    const int readS = call.timeouts.streamReadS;
    // The list as a whole ends at its deadline (a server sending empty pages, each in time, for ever) or at an
    // earlier one of its thread's work, and at once when its thread is asked to stop: no end waits on a list.
    const auto listEnd = std::min(CThreadWorkDeadline::Current(),
                                  std::chrono::steady_clock::now() + std::chrono::seconds(call.timeouts.streamListS));
    const sock::StopTest stop = [listEnd] {
        return IsCurrentThreadStopping() || std::chrono::steady_clock::now() >= listEnd;
    };
    // Why the list was ended by this side, when it was: the line then says so instead of a receive error.
    const auto endedHere = [&]() -> bool {
        if (IsCurrentThreadStopping()) {
            JovLogError(call, FormatText("The '%s' list is given up: its thread stops.", table.c_str()).c_str());
            return true;
        }
        // A read's time-out measured in whole milliseconds may end a hair before the list's end.
        if (std::chrono::steady_clock::now() + std::chrono::milliseconds(20) >= listEnd) {
            JovLogError(call, FormatText("The '%s' list did not end in time: it is given up.", table.c_str()).c_str());
            return true;
        }
        return false;
    };
    const auto readMsLeft = [&] {
        // Rounded up: a read that times out at the list's end ends at or after it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(listEnd - std::chrono::steady_clock::now()).count();
        return static_cast<int>(std::clamp<int64_t>(left, 0, int64_t{readS} * 1000));
    };
    // Started at the second page, or at a first page large enough to be one of many (while this thread would
    // parse it, the next pages would wait in the socket), so a short list is read on this thread alone. Its
    // workers end with it, whichever way this returns (a callback's exception too).
    constexpr size_t kLargePage = 64 * 1024;
    // A page of a megabyte or more is read on this thread too, once the pages before it are handed out: its
    // entities alone are some of the list's bound, so no page is read beside it, and read on a worker they would be
    // freed into that worker's heap, where the next such page, read on another, could not use the memory again
    // (the list's memory would follow the workers rather than its bound).
    constexpr size_t kPageOfItsOwn = size_t{1} << 20;
    // The list as a whole: what its entities take (within the entities' bound; it outlives the workers that read
    // into it), and the pages and bytes received (a list of empty or padded pages has few entities, and ends all
    // the same).
    JovListLedger ledger;
    size_t received = 0;
    size_t pages = 0;
    std::optional<JovPageParsers> workers;
    JovPageParsers::Page taken;
    // Received pages waiting for their turn, at most about this many bytes of them (their texts, and the entities
    // of those parsed): the receive goes on while the workers catch up (a receive that stops stops the server's
    // sending too, and the list ends later), within a bound for a list of any size.
    constexpr size_t kAheadBytes = size_t{32} << 20;
    const size_t aheadForTest = g_aheadBytesForTest.load();
    const size_t aheadBytes = aheadForTest > 0 ? aheadForTest : kAheadBytes;
    // Buffers kept for receiving into again: enough for the pages in the workers' hands.
    const size_t spareKept = 2 * static_cast<size_t>(std::max(parsers, 1));
    // Buffers of pages handed out, received into again: a fresh one per page of hundreds of kilobytes is mapped
    // and faulted in anew.
    std::vector<std::string> spare;
    JovPageEnd end = JovPageEnd::Next;
    // Hands out the oldest page, waiting for its parse when `wait` is set; false when there was none ready, or
    // when the list ended there (the pages after it are dropped with the workers).
    const auto handOutOldest = [&](bool wait) {
        if (end != JovPageEnd::Next || !workers || !workers->TakeOldest(wait, taken)) {
            return false;
        }
        end = JovDeliverPage(call, table, taken, callback, userValue, ledger);
        if (spare.size() <= spareKept) {
            spare.push_back(std::move(taken.text));
        }
        return end == JovPageEnd::Next;
    };
    // Hands out the parsed pages in order: all of them (waiting) or those ready now; how the list stands then.
    const auto handOut = [&](bool all) {
        while (handOutOldest(all)) {
        }
        return end;
    };
    // The list ends early by the server's doing: the pages received before are handed out first. A list the
    // callback stopped meanwhile ended well; otherwise the line, unless a page before failed with its own.
    const auto endEarly = [&](const std::function<void()>& logLine) {
        switch (handOut(true)) {
        case JovPageEnd::Stopped:
            return true;
        case JovPageEnd::Failed:
            return false;
        case JovPageEnd::Next:
            break;
        }
        logLine();
        return false;
    };
    const auto logPastBound = [&] {
        JovLogError(call, FormatText("The pages of a '%s' list would pass %zu pages or %zu MiB: the list is refused.",
                                     table.c_str(), kMaxListPages, kMaxListBytes >> 20)
                              .c_str());
    };
    // Heads are read as their bytes come, never peeked at: a head left queued until it is whole can hold the
    // receive buffer full, so that the rest of it never comes (many small pages run into that).
    CCarryOver carry;
    std::string page;
    for (bool first = true;; first = false) {
        std::string head;
        if (carry.ReadHead(conn, head, sock::CDeadline(readMsLeft()), stop) <= 0) {
            return endEarly([&] {
                if (!endedHere()) {
                    JovLogError(call, "Error raised when receive response message");
                }
            });
        }
        const CSimpleHttpParser parser(head);
        const int status = parser.GetStatusCode();
        if (status == 204) {
            return handOut(true) != JovPageEnd::Failed;
        }
        if (status != 200) {
            return endEarly([&] { JovLogStatus(call, status); });
        }
        const int64_t length = parser.GetContentLength();
        received += head.size() + static_cast<size_t>(std::max<int64_t>(length, 0));
        if (++pages > kMaxListPages || received > kMaxListBytes) {
            return endEarly(logPastBound);
        }
        if (length < 0 || length > CMyHttp::kDefaultMaxBodySize ||
            !JovReadBody(conn, carry, page, length, readS * 1000, call.timeouts.dataS * 1000, listEnd, stop)) {
            return endEarly([&] {
                if (!endedHere()) {
                    JovLogError(call, "Error raised when receive response message");
                }
            });
        }
        if (parsers <= 0 || (first && page.size() < kLargePage) || page.size() >= kPageOfItsOwn) {
            if (workers && handOut(true) != JovPageEnd::Next) {
                return end == JovPageEnd::Stopped;
            }
            taken.text.swap(page);
            taken.read = CJsonSerializer::ListRead::NotFlat;
            taken.share.reset();
            end = JovDeliverPage(call, table, taken, callback, userValue, ledger);
            taken.text.swap(page);
            if (end != JovPageEnd::Next) {
                return end == JovPageEnd::Stopped;
            }
            continue;
        }
        if (!workers) {
            workers.emplace(table, parsers, aheadBytes, ledger);
        }
        workers->Add(std::move(page), pages - 1);
        page.clear();
        if (handOut(false) != JovPageEnd::Next) {
            return end == JovPageEnd::Stopped;
        }
        while (workers->PendingBytes() > aheadBytes) {
            if (!handOutOldest(true)) {
                return end == JovPageEnd::Stopped;
            }
        }
        if (!spare.empty()) {
            page = std::move(spare.back());
            spare.pop_back();
        }
    }
}

bool CJovDataAdapter::OpenSession(const std::string& address, uint16_t port, const std::string& loginId,
                                  const std::string& password, const std::string& name, int /*unused*/,
                                  std::string& sessionKey, int* status)
{
    JovCall call("CJovDataAdapter::OpenSession", address, port, loginId, password);
    CHttpResult reply;
    if (!JovExchange(call, "/system/opensession.cgi?name=" + UrlEncodeText(name) + "&log=0&dataservice=1", nullptr,
                     call.timeouts.loginS, reply, status)) {
        return false;
    }
    CXmlCfg xml;
    if (!xml.ToCfg(reply.GetBody())) {
        JovLogError(call, "Error raised when parsing response data.");
        return false;
    }
    sessionKey = xml.GetValue("$Result$$SessionKey$");
    return true;
}

bool CJovDataAdapter::CloseSession(const std::string& address, uint16_t port, const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::CloseSession", address, port, std::string(), std::string());
    CHttpServerInfo target = call.PlainTarget();
    CHttpResult reply;
    if (JovSend(call, target, "/system/closesession.cgi?sessionkey=" + UrlEncodeText(sessionKey), nullptr,
                call.timeouts.loginS, false, reply) != JovSent::Replied) {
        return false;
    }
    if (reply.GetHttpStatus() != 200) {
        JovLogStatus(call, reply.GetHttpStatus());
        return false;
    }
    return true;
}

bool CJovDataAdapter::GetDBSchema(const std::string& address, uint16_t port, const std::string& loginId,
                                  const std::string& password, CDBSchema& schema)
{
    JovCall call("CJovDataAdapter::GetDBSchema", address, port, loginId, password);
    CHttpResult reply;
    if (!JovExchange(call, "/data/getdbschema.cgi?", nullptr, call.timeouts.dataS, reply)) {
        return false;
    }
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), schema)) {
        JovLogError(call, "Error riased while deserialize schema data.");
        return false;
    }
    return true;
}

bool CJovDataAdapter::GetEntityList(const std::string& address, uint16_t port, const std::string& loginId,
                                    const std::string& password, const std::string& table, const std::string& where,
                                    EntityMap& entities, const std::string& sessionKey, int* status)
{
    return JovGetEntityList(JovCall("CJovDataAdapter::GetEntityList", address, port, loginId, password), table, where,
                            false, entities, sessionKey, status);
}

bool CJovDataAdapter::GetEntityList(const std::string& address, uint16_t port, const std::string& loginId,
                                    const std::string& password, const std::string& table, const std::string& where,
                                    EntityMap64& entities, const std::string& sessionKey, int* status)
{
    return JovGetEntityList(JovCall("CJovDataAdapter::GetEntityList", address, port, loginId, password), table, where,
                            true, entities, sessionKey, status);
}

bool CJovDataAdapter::GetEntityListEx(const std::string& address, uint16_t port, const std::string& loginId,
                                      const std::string& password, const std::string& table,
                                      const std::string& where, const std::string& query,
                                      const EntityListCallback& callback, intptr_t userValue,
                                      const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::GetEntityListEx", address, port, loginId, password);
    if (!call.MayUseMode(call.authMode)) {
        return false;
    }
    const std::string path = JovListPath("getentitylistex.cgi", table, where) + "&query=" + UrlEncodeText(query) +
                             JovSessionKeyQuery(sessionKey);
    // The list carries the login and the session key: it takes TLS whenever the other requests do.
    CSecureSock conn(call.secure);
    if (!conn.Connect(address, port, call.timeouts.streamConnectMs)) {
        JovLogError(call, "Error raised when connecting to the server");
        return false;
    }
    CHttpServerInfo target = call.Target(call.authMode);
    if (target.SendGetRequest(conn, path, call.timeouts.dataS) == 0 || !conn.IsOpen()) {
        JovLogError(call, "Error raised when request message");
        conn.Close();
        return false;
    }
    const bool complete = JovReadPages(call, conn, table, callback, userValue);
    conn.Close();
    return complete;
}

bool CJovDataAdapter::GetEntityCount(const std::string& address, uint16_t port, const std::string& loginId,
                                     const std::string& password, const std::string& table, const std::string& where,
                                     int32_t& count, const std::string& sessionKey, int* status)
{
    JovCall call("CJovDataAdapter::GetEntityCount", address, port, loginId, password);
    count = 0;
    CHttpResult reply;
    if (!JovExchange(call, JovListPath("getentitycount.cgi", table, where) + JovSessionKeyQuery(sessionKey), nullptr,
                     call.timeouts.dataS, reply, status)) {
        return false;
    }
    std::string value;
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), value)) {
        JovLogError(call, "Error raised when deserialize data");
        return false;
    }
    count = CColumnValue::ParseInt(value);
    return true;
}

bool CJovDataAdapter::FindEntity(const std::string& address, uint16_t port, const std::string& loginId,
                                 const std::string& password, const std::string& table, int32_t entityId,
                                 const std::string& where, const std::string& query, EntityPtr& entity,
                                 const std::string& sessionKey, int* status)
{
    JovCall call("CJovDataAdapter::FindEntity", address, port, loginId, password);
    const std::string path = FormatText("/data/findentity.cgi?tablename=%s&entityid=%d&where=%s&query=%s&datatype=1",
                                        UrlEncodeText(table).c_str(), entityId, UrlEncodeText(where).c_str(),
                                        UrlEncodeText(query).c_str()) +
                             JovSessionKeyQuery(sessionKey);
    CHttpResult reply;
    if (!JovRequestReply(call, path, nullptr, call.timeouts.dataS, reply, status)) {
        return false;
    }
    if (reply.GetHttpStatus() == 404) {
        return true;
    }
    if (reply.GetHttpStatus() != 200) {
        JovLogStatus(call, reply.GetHttpStatus());
        return false;
    }
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), table, entity)) {
        JovLogError(call, "Error raised when deserialize data");
        return false;
    }
    return true;
}

bool CJovDataAdapter::AddEntity(const std::string& address, uint16_t port, const std::string& loginId,
                                const std::string& password, CDBEntity& entity, const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::AddEntity", address, port, loginId, password);
    CHttpResult reply;
    if (!JovPostEntity(call, "addentity.cgi", entity, nullptr, -1, sessionKey, reply)) {
        return false;
    }
    std::string value;
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), value)) {
        value.clear();
    }
    const int64_t key = CColumnValue::ParseInt64(value);
    if (key <= 0) {
        // A generated key must come back, or later updates and deletes would address row 0.
        if (entity.IsAutoIncrementKey()) {
            JovLogError(call, "The server gave no key for the added entity.");
            return false;
        }
        return true;
    }
    if (entity.HasInt64Key()) {
        entity.SetKey64(key);
    } else {
        entity.SetKey(static_cast<int32_t>(key));
    }
    return true;
}

bool CJovDataAdapter::UpdateEntity(const std::string& address, uint16_t port, const std::string& loginId,
                                   const std::string& password, const std::vector<std::string>* columns,
                                   CDBEntity& entity, const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::UpdateEntity", address, port, loginId, password);
    CHttpResult reply;
    return JovPostEntity(call, "updateentity.cgi", entity, columns, -1, sessionKey, reply);
}

bool CJovDataAdapter::DeleteEntity(const std::string& address, uint16_t port, const std::string& loginId,
                                   const std::string& password, bool force, CDBEntity& entity,
                                   const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::DeleteEntity", address, port, loginId, password);
    CHttpResult reply;
    return JovPostEntity(call, "deleteentity.cgi", entity, nullptr, force ? 1 : 0, sessionKey, reply);
}

bool CJovDataAdapter::BeginTrans(const std::string& address, uint16_t port, const std::string& loginId,
                                 const std::string& password, const std::string& sessionKey)
{
    return JovTransaction("CJovDataAdapter::BeginTrans", "begintrans.cgi", address, port, loginId, password,
                          sessionKey);
}

bool CJovDataAdapter::CommitTrans(const std::string& address, uint16_t port, const std::string& loginId,
                                  const std::string& password, const std::string& sessionKey)
{
    return JovTransaction("CJovDataAdapter::CommitTrans", "committrans.cgi", address, port, loginId, password,
                          sessionKey);
}

bool CJovDataAdapter::RollbackTrans(const std::string& address, uint16_t port, const std::string& loginId,
                                    const std::string& password, const std::string& sessionKey)
{
    return JovTransaction("CJovDataAdapter::RollbackTrans", "rollbacktrans.cgi", address, port, loginId, password,
                          sessionKey);
}

bool CJovDataAdapter::BuildEntityBody(const CDBEntity& entity, const std::vector<std::string>* columns, int force,
                                      int authMode, const std::string& loginId, const std::string& password,
                                      const std::string& sessionKey, std::string& body)
{
    std::map<std::string, std::string> members;
    members["entity"] = CJsonSerializer::ToJson(entity);
    if (columns != nullptr) {
        std::string names;
        for (const std::string& name : *columns) {
            names += (names.empty() ? "" : ",") + CJsonSerializer::QuoteText(name);
        }
        members["fields"] = columns->empty() ? std::string() : "{\"Values\":[" + names + "]}";
    }
    if (force >= 0) {
        members["force"] = FormatText("%d", force);
    }
    if (authMode != kAuthDigest) {
        members["id"] = loginId;
        members["password"] = password;
    }
    members["sessionkey"] = sessionKey;
    members["tablename"] = entity.GetTableName();
    return CJsonSerializer::Serialize(members, body);
}
