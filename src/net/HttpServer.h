#pragma once
// The client's own HTTP command server: routes "/category/cgi?query" to handlers, one request per
// connection, each served on a worker of the pool "CmdServer"; the accepting thread is "CHttpServer".
// Requests are bounded: a head of at most 4095 bytes and a body of at most SetMaxBodySize bytes,
// both within 60 s of the request's first byte, the body besides within a time that grows with its
// length from a few seconds (see sock::BodyTimeLimitMs); an unknown route is answered 404. Routes whose flag
// is set ask HTTP Digest authentication (see SetDigestAuth) before their handler runs.
//
// A silent or slow peer cannot hold the server: the accepting thread reads every request whole, head and
// body, before a worker sees it, so a worker only ever runs a handler. A connection may wait for its first
// byte a few seconds only; each peer address may hold a few connections; the connections whose request is not
// yet whole are bounded in number and in the bytes they hold (what their buffers take, not only what they fill),
// checked before each read grows them, and given back to the system once a siege is over; beyond that those of
// the addresses holding the most are given up first, and a connection new enough is spared a short while for its
// first byte (beyond a few so spared, new connections wait in the system's queue until there is room). The times
// for a first byte run from the peer's connect, its wait in the system's queue included, and a connection that sent
// nothing within its grace makes room for one waiting there: the queue is taken as fast as silent connections come,
// and a prompt peer waits in it about the grace at most. Of the places for whole requests waiting for a
// worker, and of the workers, the last few are kept for addresses that have none there. A request not complete in
// time is answered 408, a head too long 431.

#include "core/Lock.h"
#include "core/RetryLog.h"
#include "core/SimpleThreadPool.h"
#include "core/Thread.h"
#include "net/ChunkedDecoder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Handles one request on a worker thread and writes its own reply on the socket (the server
// closes the connection afterwards). The query is the raw text after "?".
using CgiHandler = int (*)(int socket, const std::string& peerAddress, uint16_t peerPort, const std::string& header,
                           const std::string& category, const std::string& cgi, const std::string& query,
                           const std::string& body, void* context);

// One route. A flag other than 0 makes the server check Digest authentication first.
struct CCgiMap {
    std::string category;
    std::string cgi;
    CgiHandler handler = nullptr;
    int flag = 0;
};

// The result of a command: a code and named values, as a status text and an XML text.
class CCgiResult {
public:
    explicit CCgiResult(int code = 200) : m_code(code) {}
    int GetCode() const { return m_code; }
    void SetCode(int code) { m_code = code; }
    void AddValue(const std::string& name, const std::string& value) { m_values.emplace_back(name, value); }
    const std::vector<std::pair<std::string, std::string>>& GetValues() const { return m_values; }

    // "%d %s": the code and its reason ("200 OK", "400 Bad Request" ...).
    std::string GetStatusText() const;
    // "<Result>\r\n\t<Code>c</Code>\r\n\t<Comment>reason</Comment>\r\n", one "\t<name>value</name>\r\n"
    // per value (the value XML-escaped), "</Result>".
    std::string GetXmlText() const;
    // The standard reason phrase of an HTTP status; "Unknown" for others.
    static const char* GetReason(int code);

private:
    int m_code;
    std::vector<std::pair<std::string, std::string>> m_values;
};

class CHttpServer {
public:
    static constexpr int64_t kDefaultMaxBodySize = 1024 * 1024;
    // Head and body of a request, from its first byte.
    static constexpr int kHeaderTimeoutS = 60;
    // The longest pause inside a chunked body.
    static constexpr int kBodyTimeoutMs = 30000;
    // How long a connection may wait for its first byte, from the peer's connect.
    static constexpr int kFirstByteTimeoutMs = 3000;
    // Connections one peer address may hold (being read, queued or being served); more are refused 503.
    static constexpr int kMaxConnectionsPerPeer = 8;
    // Connections whose request is not yet whole; beyond it the oldest of the address holding the most of them is
    // given up (answered 503, or closed when it sent nothing yet).
    static constexpr size_t kMaxWaiting = 256;
    // How long a new connection is spared for its first byte, from the peer's connect, when it is its address's only
    // incomplete request. Beyond kMaxWaiting no more than kMaxGraced incomplete requests are kept: while they are, new
    // connections wait in the system's queue, each taken in place of a connection that sent nothing within its grace.
    static constexpr int kFirstByteGraceMs = 1000;
    static constexpr size_t kMaxGraced = kMaxWaiting / 4;
    // Connections one pass of the accepting thread takes from the system's queue at most.
    static constexpr int kMaxTakenPerPass = 256;
    // While the process is out of descriptors (or memory) for new connections, the queue is not looked at for this
    // long: the listening socket stays readable, and polling it would spin.
    static constexpr int kAcceptPauseMs = 100;
    // A run of refused accepts ends once accepts have worked this long without a refusal.
    static constexpr int kAcceptSettleMs = 5000;
    // The bytes those connections may hold in all; a read that would grow them beyond it first gives up the largest
    // request of the address holding the most bytes.
    static constexpr size_t kMaxWaitingBytes = 32 * 1024 * 1024;
    // The time a body may take beyond the time its length needs (sock::BodyTimeLimitMs).
    static constexpr int kBodyBaseMs = 3000;
    // The bytes one pass of the accepting thread reads at most, requests and what refused peers still send together.
    static constexpr size_t kPassBytes = 4 * 1024 * 1024;
    // Whole requests waiting for a worker; beyond it 503.
    static constexpr size_t kMaxPending = 64;
    // Of those places, the last ones are kept for addresses with no request waiting or being served.
    static constexpr size_t kReservedPending = 8;
    // Workers kept for peer addresses that are not being served (a quarter of the workers at most).
    static constexpr int kReservedWorkers = 2;

    struct _CGIHANDLER {
        CgiHandler handler = nullptr;
        int flag = 0;
    };
    struct CCategory {
        std::map<std::string, _CGIHANDLER> cgis;
    };

    // Finds the password of a user for the Digest check; false for an unknown user.
    using PasswordLookup = std::function<bool(const std::string& user, std::string& password)>;

    CHttpServer();
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    // Builds the routes, listens on the port (all interfaces; 0 picks a free port, see GetPort) and
    // starts the accepting thread and the worker pool. False when the socket, the pool or the thread
    // cannot be made.
    bool Start(uint16_t port, const std::vector<CCgiMap>& routes, void* context);
    // Stops accepting, waits for the requests being served and closes the connections still waiting.
    void Stop();
    // Frees every category with its cgi map (after Stop).
    void ClearCategories();
    bool IsRunning() const { return m_listen >= 0; }
    uint16_t GetPort() const { return m_port; }

    // The realm and the password source of the Digest check of flagged routes. Without it, those
    // routes refuse every request.
    void SetDigestAuth(const std::string& realm, PasswordLookup lookup);
    void SetMaxBodySize(int64_t bytes) { m_maxBody = bytes; }
    // The time a connection may wait for its first byte, and the time for its head and body from then
    // (kFirstByteTimeoutMs and kHeaderTimeoutS by default). Set them before Start.
    void SetRequestTimeouts(int firstByteMs, int requestMs);
    // Requests on a worker now (0 when the server is idle), and whole requests waiting for one.
    int GetServingCount();
    size_t GetQueuedCount();

    // Writes a whole reply: "HTTP/1.1 <status>", Content-Type, Content-Length and the extra header
    // lines, then the body. True when all was sent within 10 s.
    static bool SendReply(int socket, const std::string& status, const std::string& contentType,
                          const std::string& body, const std::string& extraHeaders = std::string());

private:
    class CServerThread : public CThread {
    public:
        explicit CServerThread(CHttpServer& owner) : m_owner(owner) {}
        ~CServerThread() override { StopAndJoin(); }

    protected:
        bool DoJob() override;

    private:
        CHttpServer& m_owner;
    };
    using Clock = std::chrono::steady_clock;
    // A request read whole, or a connection on its way there.
    struct Connection {
        int socket = -1;
        std::string peerAddress;
        uint16_t peerPort = 0;
        Clock::time_point accepted;
        std::string header;
        std::string body;
    };
    // Pages of their own for the bytes of requests not yet whole, kept for reuse only while such requests hold as
    // much: what a siege held goes back to the system when it ends, whatever the heap keeps for the rest of the
    // program.
    struct PageAllocator {
        using value_type = char;
        template <typename U>
        struct rebind {
            using other = PageAllocator;
        };
        char* allocate(size_t size);
        void deallocate(char* data, size_t size);
        bool operator==(const PageAllocator&) const { return true; }
        bool operator!=(const PageAllocator&) const { return false; }
    };
    using HeldText = std::basic_string<char, std::char_traits<char>, PageAllocator>;
    // A connection whose request is not yet whole, or whose refusal is being written: the accepting thread's own.
    struct Reading {
        enum class Phase { FirstByte, Head, Body, Whole, Closing, Gone };
        Connection conn;
        Phase phase = Phase::FirstByte;
        Clock::time_point made;          // the peer's connect, before the connection waited in the system's queue
        Clock::time_point deadline;      // of the phase: the first byte, the request, or the refusal's close
        Clock::time_point bodyDeadline;  // of a body of known length
        Clock::time_point lastData;      // of a chunked body, whose pauses are bounded
        HeldText in;                     // bytes of the head so far
        HeldText body;                   // bytes of the body so far (the connection's once whole)
        int64_t length = 0;              // body bytes announced
        std::optional<CChunkedDecoder> chunked;
        std::string out;                 // the refusal still to be written
        bool shut = false;               // the refusal written and our side closed
        size_t drained = 0;
        size_t counted = 0;              // what Held gave when last counted in m_held
        // The bytes its buffers take.
        size_t Held() const;
    };

    static void ServeJob(void* context, void* argument);
    // One pass of the accepting thread: new connections, the bytes of requests, their deadlines.
    void AcceptOne();
    void AcceptNew(Clock::time_point now);
    // An accept worked: the run of refusals ends (and is told) once they have worked a while.
    void TellAcceptsWork();
    // How long the pass may wait for its sockets: until the next grace ends when the listening socket is left out.
    int PollTimeoutMs(bool listening, Clock::time_point now) const;
    // Reads what the connection has, moving it on through its phases; with `headOnly` no further than its head, so
    // that the heads of a pass are not kept waiting behind the body of one whose head came first.
    void ReadSome(Reading& reading, Clock::time_point now, bool headOnly);
    // The head is whole: the body to read, or a refusal.
    void StartBody(Reading& reading, std::string rest, Clock::time_point now);
    // Takes body bytes; Whole once the body is.
    void TakeBody(Reading& reading, const char* data, size_t size, Clock::time_point now);
    // Makes `buffer` of the reading able to take `more` bytes, never more than `limit` in all, doubling its room
    // within the bound of bytes held (others given up to make room). False when the reading was given up.
    bool Grow(Reading& reading, HeldText& buffer, size_t more, size_t limit, Clock::time_point now);
    // Makes room within kMaxWaitingBytes for `bytes` more besides what is held and kept (a mapping of that size
    // when `pages`, made from a kept one when it can): kept pages given back first, then incomplete requests given
    // up, the largest of the address holding the most first. False when `asking` was given up (or no room could be
    // made for it).
    bool MakeRoom(Reading* asking, size_t bytes, bool pages, Clock::time_point now);
    // Brings m_held in step with what the reading holds now.
    void Recount(Reading& reading);
    // Gives back the pages kept beyond what requests hold now.
    void KeepPages();
    // Answers 503 (or closes a connection that sent nothing yet), with a line now and then.
    void GiveUp(Reading& reading, Clock::time_point now);
    void CheckTime(Reading& reading, Clock::time_point now);
    // Answers the code, then closes once the answer is written and what the peer still sends is dropped.
    void Refuse(Reading& reading, int code, Clock::time_point now);
    void WriteAndDrain(Reading& reading);
    // Gives up connections while too many requests are incomplete or they hold too many bytes.
    void Trim(Clock::time_point now);
    // Connections whose request is not yet whole (refusals being written left out).
    size_t CountIncomplete() const;
    // A whole request goes to a worker; false (and the connection left to the caller) when too many wait.
    bool Dispatch(Connection& conn);
    // Closes a connection and forgets it in its peer's count.
    void Release(const Connection& conn);
    void ForgetPeerConnection(const std::string& peerAddress);
    // Serves the requests that may take this worker, one after the other, until none is left.
    void ServeNext();
    // Called holding m_lock: the first waiting request that may take a worker now (the last workers only for
    // an address that holds none), or the end.
    std::deque<Connection>::iterator FindServableLocked();
    // Runs the route of a whole request (the connection is the caller's to close).
    void Serve(const Connection& conn);
    // Serve, answering 500 (unless a reply went already) when the handler throws.
    void ServeGuarded(const Connection& conn);
    // True when the request may go on; otherwise the 401 challenge has been sent.
    bool CheckDigest(int socket, const std::string& method, const std::string& target, const std::string& header);
    std::string MakeNonce() const;
    // 1 valid, 0 unknown or forged, -1 valid but too old.
    int CheckNonce(const std::string& nonce) const;

    CServerThread m_thread;
    CSimpleThreadPool m_pool;
    CLock m_lock;  // routes, pending connections, Digest settings
    std::map<std::string, CCategory> m_categories;
    std::deque<Connection> m_pending;              // whole requests waiting for a worker
    std::map<std::string, int> m_peerConnections;  // open connections per peer address
    std::map<std::string, int> m_peerServing;      // requests on a worker per peer address
    int m_serving = 0;                             // requests on a worker
    std::set<std::string> m_refusedPeers;          // peers at the bound whose refusal was logged
    std::deque<Reading> m_reading;  // oldest first; the accepting thread's own
    size_t m_held = 0;              // the bytes m_reading holds (Reading::counted in all)
    size_t m_passBytes = 0;         // what the pass may still read
    size_t m_nextRead = 0;          // where the next pass begins in m_reading
    std::string m_decoded;          // a chunked body's data of one read, before it joins the body
    size_t m_givenUp = 0;           // connections given up since the last line that said so
    Clock::time_point m_givenUpLogged{};
    Clock::time_point m_acceptPausedUntil{};  // out of descriptors: the queue is left alone until then
    CRetryLog m_acceptLog{CRetryLog::kErrorAfterMs, {}, kAcceptSettleMs};  // the run of failed accepts, told once
    bool m_acceptedSinceRefusal = false;      // an accept worked after the last refusal: the run may end
    void* m_context = nullptr;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int64_t> m_maxBody{kDefaultMaxBodySize};
    int m_firstByteTimeoutMs = kFirstByteTimeoutMs;
    int m_requestTimeoutMs = kHeaderTimeoutS * 1000;
    std::string m_realm;
    PasswordLookup m_lookup;
    std::string m_nonceSecret;
};
