#pragma once
// Metadata stream clients: one connection to one analytics server, read on the client's own thread; the parts
// it receives are parsed on a pool into analytics records and line-cross counts for the owner (the receiver).
// Three kinds: the own server and XunAI (a POST answered by a multipart stream) and OGQ (big-endian frames
// pushed on a plain or TLS connection without any request).

#include "analytics/records/VAR.h"
#include "analytics/records/VARSerializer.h"
#include "core/Lock.h"
#include "core/SimpleThreadPool.h"
#include "core/SystemTime.h"
#include "core/Thread.h"
#include "net/MyHttp.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class CFileLogger;

// The server entry a client is made for.
struct META_CLIENT_PARM {
    int32_t nEntryValue = 0;   // copied into each record's source key (m_nSourceQelKey) and the count keys
    int32_t nServerID = 0;     // the analytics server's key
    int32_t nServerKind = 1;   // 1 own, 2 OGQ, 3 XunAI
    int32_t nAuthType = 0;     // 1 login in the query, 2 Basic, 3 Digest, other none
    std::string strAddress;
    uint16_t nPort = 0;
    std::string strLoginID;
    std::string strPassword;   // never logged
    int32_t nSecure = 0;
    int32_t nThumbnailMode = 0;
    std::vector<int32_t> vecChannels;
    std::map<int32_t, int32_t> mapCameraKeys;  // OGQ camera key -> channel

    // "OGQ <address>:<port>" for the OGQ kind, "Tovarin <address>:<port>" for the others.
    std::string GetServerText() const;
};

// One received part waiting for the parser pool.
struct META_BUFFER {
    std::string text;
    int32_t nType = 0;  // 1 analytics record, 3 all-object counts
};

// Line-cross counters keyed by (entry value, server ID, channel).
using META_COUNT_KEY = std::tuple<int32_t, int32_t, int32_t>;
using META_COUNT_MAP = std::map<META_COUNT_KEY, VARLineCountMap>;

// What a client feeds: false when the owner's queue refuses the item (it is then destroyed).
class IQelMetaSink {
public:
    virtual ~IQelMetaSink() = default;
    virtual bool PutRecord(std::unique_ptr<CVAR> record) = 0;
    virtual bool PutCounts(std::unique_ptr<META_COUNT_MAP> counts) = 0;
};

// The event-kind code of an outside server's event name (any case); -1 for a name it does not know.
int32_t XunAIEventKindCode(const std::string& name);
int32_t OGQEventKindCode(const std::string& name);

class CQelMetaClientBase : public CThread {
public:
    static constexpr uint32_t kReceiveBufferSize = 1048576;
    static constexpr int kDefaultKeepAliveSeconds = 60;

    CQelMetaClientBase(IQelMetaSink* owner, META_CLIENT_PARM entry);
    ~CQelMetaClientBase() override;

    // Settings read by the kinds' stream requests; set before Run.
    void SetThumbnail(bool on, int32_t interval)
    {
        m_nThumbnail = on ? 1 : 0;
        m_nThumbnailInterval = interval;
    }
    void SetChannelList(bool on) { m_nChannelList = on ? 1 : 0; }
    // Optional: short forms of the log lines, flushed once a minute; also enables the clock check.
    void SetFileLogger(std::shared_ptr<CFileLogger> logger) { m_fileLogger = std::move(logger); }
    // Seconds without data after which the connection is dropped and made again.
    void SetKeepAliveSeconds(int seconds) { m_keepAliveSeconds = seconds; }

    // Creates the parser pool and starts the thread; false when the thread cannot start.
    bool Run();
    bool RequestStop();
    // As the owner shuts a client down: stop, wait up to 2 s, end the pool, drop the queued parts.
    void Shutdown();

    const META_CLIENT_PARM& GetEntry() const { return m_entry; }
    int GetParserCount() const { return m_pool.GetWorkerCount(); }
    // Parser threads for a channel count: channels / 20 + 2.
    static int ParserCountFor(size_t channels) { return static_cast<int>(channels / 20 + 2); }

    // The parser pool's job: every queued part into records or counts for the owner.
    void OnMetaRecvCallback();

protected:
    // One received part: a body of a queued type, or nothing.
    struct Received {
        bool hasPart = false;
        int32_t type = 0;
    };

    bool DoJob() override;
    bool OnThreadEnd() override;

    // The kinds' transport.
    virtual bool ConnectToServer() = 0;
    // Reads at most one part into m_receive; false on a failed read (the connection then closed by the pass).
    virtual bool ReceiveMeta(Received& received) = 0;
    virtual void CloseConnection() = 0;
    virtual const char* KindName() const = 0;
    // One record from one part; false when the reader failed; success with no record for a dropped one.
    virtual bool MakeQelMetaStream(std::unique_ptr<CVAR>& record, std::string& text) = 0;
    // Counts (type 3 parts); only the own kind has them.
    virtual void HandleCounts(const std::string& /*text*/) {}

    // After a connect: fresh keep-alive and flush times, the connect line, the clock check reset.
    void OnConnected(const std::string& fileLine);
    // The record's entry value and server ID, or its drop for a negative channel; then the clock check.
    void CompleteRecord(std::unique_ptr<CVAR>& record);
    // The reader-failure lines.
    void LogReaderFailure();
    void TouchReceive();
    bool StopRequested() const { return IsStopRequested(); }
    sock::StopTest StopTest() const;
    void FileLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string ServerText() const { return m_serverText; }

    IQelMetaSink* m_owner;
    META_CLIENT_PARM m_entry;
    std::string m_serverText;
    int32_t m_nThumbnail = 0;
    int32_t m_nThumbnailInterval = 0;
    int32_t m_nChannelList = 0;
    std::string m_receive;  // the last part's body, reused
    std::atomic<int64_t> m_lastReceive{0};
    int64_t m_lastFlush = 0;
    std::shared_ptr<CFileLogger> m_fileLogger;
    int m_keepAliveSeconds = kDefaultKeepAliveSeconds;

private:
    void PauseUnlessStopped(int seconds);

    CLock m_clockLock;
    SystemTime m_lastClockCheck{};  // year 0: not yet
    CLock m_queueLock;
    std::vector<META_BUFFER> m_parts;
    CSimpleThreadPool m_pool;
};

// The own analytics server: POST /stream/meta.cgi, then "--1234567890" parts of JSON.
class CQelMetaClientTovarin : public CQelMetaClientBase {
public:
    using CQelMetaClientBase::CQelMetaClientBase;
    ~CQelMetaClientTovarin() override;

    // The stream request's form.
    virtual std::string MakeRequestBody() const;
    // The count map of one all-count part; false when it does not read.
    bool GetAllObjectCount(META_COUNT_MAP& counts, const std::string& text);

protected:
    bool ConnectToServer() override;
    bool ReceiveMeta(Received& received) override;
    void CloseConnection() override;
    const char* KindName() const override { return "CQelMetaClientTovarin"; }
    bool MakeQelMetaStream(std::unique_ptr<CVAR>& record, std::string& text) override;
    void HandleCounts(const std::string& text) override;
    // The message type of a part, and whether that type is queued.
    virtual int32_t MessageType(const char* text) const;
    virtual bool IsQueuedType(int32_t type) const;
    // The channel field "&channel=1,2,3" when asked for and there are channels.
    std::string ChannelField() const;

    CMyHttp m_http;
};

// XunAI: the own server's transport with a one-field request; event names become event-kind codes.
class CQelMetaClientXunAI : public CQelMetaClientTovarin {
public:
    using CQelMetaClientTovarin::CQelMetaClientTovarin;
    ~CQelMetaClientXunAI() override;
    std::string MakeRequestBody() const override;

protected:
    const char* KindName() const override { return "CQelMetaClientXunAI"; }
    bool MakeQelMetaStream(std::unique_ptr<CVAR>& record, std::string& text) override;
    int32_t MessageType(const char* text) const override;
    bool IsQueuedType(int32_t type) const override { return type == CVARSerializer::kTypeAnalytics; }
};

// OGQ: frames of a 16-byte big-endian header (unused, kind, body length, unused) and a JSON body.
class CQelMetaClientOGQ : public CQelMetaClientBase {
public:
    static constexpr uint32_t kFrameKindEvent = 2;
    static constexpr size_t kHeaderSize = 16;

    using CQelMetaClientBase::CQelMetaClientBase;
    ~CQelMetaClientOGQ() override;

    // The header's kind and body length; false for a body the receive buffer cannot hold.
    static bool ReadFrameHeader(const unsigned char* header, uint32_t& kind, uint32_t& length);

protected:
    bool ConnectToServer() override;
    bool ReceiveMeta(Received& received) override;
    void CloseConnection() override;
    const char* KindName() const override { return "CQelMetaClientOGQ"; }
    bool MakeQelMetaStream(std::unique_ptr<CVAR>& record, std::string& text) override;

    CSecureSock m_conn;
};

// A client of the entry's kind (1 own, 2 OGQ, 3 XunAI); none for another kind.
std::unique_ptr<CQelMetaClientBase> CreateQelMetaClient(IQelMetaSink* owner, META_CLIENT_PARM entry);
