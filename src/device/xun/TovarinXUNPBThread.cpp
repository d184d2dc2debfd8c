#include "device/xun/TovarinXUNPBThread.h"

#include "core/Log.h"
#include "core/RetryLog.h"
#include "device/xun/TovarinXUNPB.h"
#include "net/MyHttp.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

constexpr int kXunStreamConnectMs = 2000;
constexpr int kXunStreamSendMs = 3000;
constexpr size_t kXunMaxTarget = 4095;  // what the request buffer holds
constexpr int64_t kXunMaxChallengeReply = 64 * 1024;

int64_t XunStreamNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// The GET on the stream socket. A failure leaves the socket to the caller, which shuts it down under the
// state lock: the loop may be reading it.
bool SendGetTo(CSecureSock& sock, const std::string& target, const std::string& host, const std::string& auth)
{
    const std::string request = CMyHttp::MakeGetRequest(target, host, auth);
    const int length = static_cast<int>(request.size());
    return !request.empty() && sock.SendAll(request.data(), length, kXunStreamSendMs) == length;
}

}  // namespace

CTovarinXUNPBThread::~CTovarinXUNPBThread()
{
    StopAndJoin();
}

bool CTovarinXUNPBThread::Start(CTovarinXUNPB* owner)
{
    if (owner == nullptr) {
        return false;
    }
    m_owner.store(owner);
    if (IsRunning()) {
        return true;
    }
    return CThread::Start("CTovarinXUNPBThread-" + owner->GetKey(), kPriorityNormal);
}

void CTovarinXUNPBThread::Close()
{
    Stop();
    m_abort.store(1);
    WakeLoop();
    {
        // Ends a read in progress at once.
        std::lock_guard lock(m_stateLock);
        CloseLocked();
    }
    if (!Wait(10)) {
        StopAndJoin();  // the loop uses the owner: never leave it running
    }
    std::lock_guard lock(m_stateLock);
    CloseLocked();
    m_closeRequest.store(0);
}

std::shared_ptr<CTovarinXUNPBThread::Stream> CTovarinXUNPBThread::TakeConnection()
{
    std::lock_guard lock(m_stateLock);
    return m_conn;
}

bool CTovarinXUNPBThread::HasConnection()
{
    return TakeConnection() != nullptr;
}

void CTovarinXUNPBThread::CloseLocked()
{
    if (m_conn) {
        // The socket itself closes when the loop lets go of it too.
        ::shutdown(m_conn->sock.GetSocket(), SHUT_RDWR);
        m_conn.reset();
    }
    m_pending.store(0);
    // What was asked on it will never be answered.
    m_answersEnded.store(m_answersAsked.load());
}

std::string CTovarinXUNPBThread::WithRefresh(const std::string& target)
{
    if (target.size() > kXunMaxTarget) {
        return std::string();
    }
    const size_t query = target.find('?');
    if (query == std::string::npos) {
        return target;
    }
    static const std::string kName = "refresh=";
    size_t at = query + 1;
    while (at < target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) {
            end = target.size();
        }
        if (target.compare(at, kName.size(), kName) == 0) {
            return target.substr(0, at) + kName + "1" + target.substr(end);
        }
        at = end + 1;
    }
    return target;
}

bool CTovarinXUNPBThread::SendGet(Stream& stream, const std::string& target)
{
    CTovarinXUNPB* owner = m_owner.load();
    const std::string& host = owner->GetHost();
    if (!owner->UsesDigest()) {
        return SendGetTo(stream.sock, target, host, std::string());
    }
    // The first request of a connection meets the challenge; later ones answer it at once, so that no
    // reply head ever lands between the frames the loop reads.
    if (!stream.digestReady) {
        if (!SendGetTo(stream.sock, target, host, std::string())) {
            return false;
        }
        std::string reply;
        // A recorder too busy to answer is asked again with the next request: a warning until it stays so.
        CRetryLog& retry = CRetryLog::For("playback " + host + ":" + std::to_string(owner->GetPort()));
        if (!CMyHttp::RecvReply(stream.sock, reply, kXunStreamSendMs / 1000, kXunMaxChallengeReply)) {
            const int level = retry.Failed();
            WriteLogLevel(ZEM_LOG_SITE("CTovarinXUNPBThread::SendGet"), level,
                          "%s%s:%d did not answer the playback request within %d s.\r\n", CRetryLog::Prefix(level),
                          host.c_str(), owner->GetPort(), kXunStreamSendMs / 1000);
            return false;
        }
        if (!CMyHttp::CheckDigestAuth(reply, stream.digest)) {
            WriteLogLevel(ZEM_LOG_SITE("CTovarinXUNPBThread::SendGet"), 1,
                          "ERROR - %s:%d answered the playback request without a Digest challenge.\r\n",
                          host.c_str(), owner->GetPort());
            return false;
        }
        if (retry.Succeeded()) {
            WriteLog(ZEM_LOG_SITE("CTovarinXUNPBThread::SendGet"), "INFO - %s:%d answers playback requests again.\r\n",
                     host.c_str(), owner->GetPort());
        }
        stream.digestReady = true;
        if (!CMyHttp::KeepsConnection(reply) && !stream.sock.Connect(host, owner->GetPort(), kXunStreamConnectMs)) {
            return false;
        }
    }
    const std::string auth =
        CMyHttp::MakeDigestAuthorization(stream.digest, "GET", owner->GetUser(), owner->GetPassword(), target);
    if (auth.empty()) {
        return false;
    }
    return SendGetTo(stream.sock, target, host, auth);
}

bool CTovarinXUNPBThread::SendRequest(const std::string& target, bool counted, int kind)
{
    CTovarinXUNPB* owner = m_owner.load();
    if (owner == nullptr) {
        return false;
    }
    ++m_sendersWaiting;
    std::unique_lock send(m_sendLock);
    --m_sendersWaiting;
    std::shared_ptr<Stream> stream = TakeConnection();
    std::string request = target;
    if (!stream) {
        m_lastActivity.store(XunStreamNow());
        request = WithRefresh(target);
        if (request.empty()) {
            WriteLogLevel(ZEM_LOG_SITE("CTovarinXUNPBThread::SendRequest"), 1,
                          "ERROR - Playback request of %zu characters refused.\r\n", target.size());
            return false;
        }
        auto fresh = std::make_shared<Stream>();
        fresh->sock.SetSecure(owner->UsesTls());
        if (!fresh->sock.Connect(owner->GetHost(), owner->GetPort(), kXunStreamConnectMs)) {
            return false;
        }
        std::lock_guard lock(m_stateLock);
        m_conn = fresh;
        stream = fresh;
    }
    if (kind != m_lastKind.load()) {
        m_kindChanged.store(1);
    }
    m_lastKind.store(kind);
    if (counted) {
        // Numbered before it goes out: its answer may end before this thread runs again.
        ++m_answersAsked;
    }
    if (SendGet(*stream, request)) {
        if (counted) {
            ++m_pending;
            WakeLoop();
        }
        m_lastActivity.store(XunStreamNow());
        return true;
    }
    std::lock_guard lock(m_stateLock);
    if (m_conn == stream) {
        CloseLocked();
    }
    return false;
}

void CTovarinXUNPBThread::WakeLoop()
{
    // Under the lock: the loop cannot miss it between its test and its wait.
    std::lock_guard lock(m_wakeLock);
    m_wake.notify_all();
}

void CTovarinXUNPBThread::CancelStream()
{
    {
        std::lock_guard lock(m_stateLock);
        m_closeRequest.store(1);
        m_abort.store(1);
    }
    WakeLoop();
    for (int i = 0; i < 500 && m_closeRequest.load() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(m_stateLock);
    if (m_closeRequest.load() != 0) {
        CloseLocked();
        m_closeRequest.store(0);
    }
}

bool CTovarinXUNPBThread::DoJob()
{
    if (m_pending.load() <= 0) {
        return Idle();
    }
    ReadResponses();
    return true;
}

bool CTovarinXUNPBThread::Idle()
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_closeRequest.load() != 0) {
            CloseLocked();
            m_closeRequest.store(0);
            return true;
        }
    }
    CTovarinXUNPB* owner = m_owner.load();
    if (std::shared_ptr<Stream> stream = TakeConnection(); stream && owner != nullptr) {
        const int64_t now = XunStreamNow();
        const int64_t last = m_lastActivity.load();
        if (now < last || now - last >= m_keepAliveSeconds.load()) {
            std::lock_guard send(m_sendLock);
            if (SendGet(*stream, owner->KeepAliveTarget())) {
                m_lastActivity.store(now);
            } else {
                std::lock_guard lock(m_stateLock);
                if (m_conn == stream) {
                    CloseLocked();
                }
            }
        }
    }
    std::unique_lock wake(m_wakeLock);
    m_wake.wait_for(wake, std::chrono::milliseconds(50), [this] {
        return m_pending.load() > 0 || m_closeRequest.load() != 0 || IsStopRequested();
    });
    return true;
}

void CTovarinXUNPBThread::ReadResponses()
{
    CTovarinXUNPB* owner = m_owner.load();
    XunFrameHeader frame;
    std::vector<uint8_t> payload;
    while (KeepRunning()) {
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard lock(m_stateLock);
            // Cleared before the close request is looked at, so that a cancel is never missed.
            m_abort.store(0);
            if (m_closeRequest.load() != 0) {
                CloseLocked();
                m_closeRequest.store(0);
                return;
            }
            stream = m_conn;
            if (!stream) {
                m_pending.store(0);
                return;
            }
        }
        if (m_kindChanged.exchange(0) != 0) {
            m_stamper.Clear();
        }
        const bool read = ReadFrame(*stream, frame, payload);
        {
            std::lock_guard lock(m_stateLock);
            if (m_closeRequest.load() != 0) {
                CloseLocked();
                m_closeRequest.store(0);
                return;
            }
            if (!read) {
                if (m_conn == stream) {
                    CloseLocked();
                }
                return;
            }
        }
        const uint32_t answer = m_answersEnded.load() + 1;
        if (frame.type == xun::PB_TYPE_ENDED) {
            WriteLog(ZEM_LOG_SITE("CTovarinXUNPBThread::DoJob"), "PB_TYPE_ENDED - Received.\r\n");
            XunFrameHeader ended;
            ended.type = xun::PB_TYPE_ENDED;
            for (const PlaybackChannel& channel : owner->GetChannels()) {
                Deliver(ended.ToNotifyData({}, channel));
            }
        } else {
            PlaybackChannel channel;
            if (frame.channel >= 0 && frame.channel <= xun::kMaxDeviceChannel &&
                owner->FindChannel(frame.channel, channel)) {
                const uint16_t recorderMs = frame.milliseconds;
                const bool video = frame.type == xun::PB_TYPE_VIDEO;
                const uint8_t sequence = video ? m_stamper.Stamp(frame, m_lastKind.load()) : 0;
                std::unique_ptr<CStreamData> record = frame.ToNotifyData(std::move(payload), channel);
                record->milliseconds = recorderMs;
                if (video) {
                    record->video.sequence = sequence;
                    record->video.reserved0 = answer;
                }
                Deliver(std::move(record));
            }
        }
        // An end of playback that also ends the answer counts like any other last frame.
        if (frame.endOfResponse != 0) {
            int pending = m_pending.load();
            while (pending > 0 && !m_pending.compare_exchange_weak(pending, pending - 1)) {
            }
            uint32_t ended = m_answersEnded.load();
            while (ended != m_answersAsked.load() && !m_answersEnded.compare_exchange_weak(ended, ended + 1)) {
            }
            if (m_lastKind.load() == kKindPlay) {
                m_stamper.Clear();
            }
            return;
        }
    }
}

bool CTovarinXUNPBThread::ReadFrame(Stream& stream, XunFrameHeader& frame, std::vector<uint8_t>& payload)
{
    const int headerMs = PlaybackHeaderTimeoutMs(stream.sock);
    if (!stream.sock.IsSecure()) {
        // A plain socket is read here and written by the senders at the same time.
        return ReadPlaybackFrame(stream.sock, frame, payload, &m_abort, headerMs);
    }
    // One TLS session must not be used by two threads at once: the frame is read under the send lock,
    // taken only once bytes came (or a little later: the session may hold bytes already) and after any
    // sender that waits for it.
    pollfd ready{stream.sock.GetSocket(), POLLIN, 0};
    ::poll(&ready, 1, 100);
    while (m_sendersWaiting.load() > 0 && m_abort.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard send(m_sendLock);
    return ReadPlaybackFrame(stream.sock, frame, payload, &m_abort, headerMs);
}

void CTovarinXUNPBThread::Deliver(std::unique_ptr<CStreamData> record)
{
    const VDL_CALLBACK_INFO callbacks = m_owner.load()->GetCallbacks();
    if (callbacks.onData != nullptr && callbacks.onData(record.get(), callbacks.user) != 0) {
        record.release();  // the owner keeps it and frees it
    }
}

void CTovarinXUNPBThread::Stamper::Clear()
{
    std::fill(std::begin(counter), std::end(counter), 0);
    std::fill(std::begin(overflow), std::end(overflow), 0);
    std::fill(std::begin(second), std::end(second), 0);
}

uint8_t CTovarinXUNPBThread::Stamper::Stamp(XunFrameHeader& frame, int kind)
{
    const int ch = frame.channel;
    if (ch < 0 || ch > xun::kMaxDeviceChannel) {
        return 0;
    }
    // A stream that announces no rate is spaced as 25 frames a second.
    const double interval = 1000.0 / (frame.fps != 0 ? frame.fps : 25);
    uint64_t now = 0;
    for (uint16_t field : {frame.year, frame.month, frame.day, frame.hour, frame.minute, frame.second}) {
        now = (now << 16) | field;
    }
    // Each channel's own last second: the frames of two channels of one answer interleave.
    const bool newSecond = second[ch] == 0 || second[ch] != now;
    second[ch] = now;
    if (kind == kKindGop) {
        // GOP answers restart from the recorder's own milliseconds at a new second or key frame.
        if (newSecond || frame.keyFlag == 1) {
            counter[ch] = static_cast<int>(frame.milliseconds / interval);
            std::fill(std::begin(overflow), std::end(overflow), 0);
        }
    } else if (newSecond) {
        // Play answers run over several seconds: each second's frames start again at 0.
        counter[ch] = 0;
        overflow[ch] = 0;
    }
    const double ms = counter[ch] * interval;
    if (ms >= 1000.0) {
        frame.milliseconds = 999;
        frame.subIndex = static_cast<uint16_t>(overflow[ch]);
        if (overflow[ch] < 0xFFFF) {
            ++overflow[ch];
        }
    } else {
        frame.milliseconds = static_cast<uint16_t>(ms);
    }
    if (counter[ch] < (1 << 30)) {
        ++counter[ch];
    }
    return sequence[ch]++;
}
