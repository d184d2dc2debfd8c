#include "recorder/XunMetaPusher.h"

#include "core/Log.h"
#include "net/MyHttp.h"
#include "net/Sock.h"

#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

void XunFreeMetaText(void* item, void* /*user*/)
{
    std::unique_ptr<std::string> owned(static_cast<std::string*>(item));
}

std::unique_ptr<std::string> XunTakeMetaText(CQueue& queue, bool wait, uint32_t waitMs)
{
    return std::unique_ptr<std::string>(static_cast<std::string*>(queue.Get(wait, waitMs)));
}

}  // namespace

CXunMetaPusher::CXunMetaClient::CXunMetaClient(std::string address, uint16_t port, std::string loginId,
                                               std::string password, int idleLimitS)
    : m_address(std::move(address)),
      m_port(port),
      m_loginId(std::move(loginId)),
      m_password(std::move(password)),
      m_idleLimitS(idleLimitS),
      m_now([] { return static_cast<int64_t>(std::time(nullptr)); })
{
    m_queue.SetFreeCallback(&XunFreeMetaText, nullptr);
    m_queue.SetLimit(kQueueLimit);
    SetName("CXunMetaClient-" + m_address);
}

CXunMetaPusher::CXunMetaClient::~CXunMetaClient()
{
    StopAndJoin();
    CloseUpload();
}

std::string CXunMetaPusher::CXunMetaClient::MakePart(const std::string& text)
{
    return "--1234567890\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
           "\r\n\r\n" + text;
}

bool CXunMetaPusher::CXunMetaClient::Open()
{
    CloseUpload();
    m_socket = CMyHttp::MultipartConnect(m_address, m_port, m_loginId, m_password);
    if (!IsOpen()) {
        WriteLog(ZEM_LOG_SITE("CXunMetaClient::Open"), "CMyHttp::MultipartConnect[%s:%d] failed..\r\n",
                 m_address.c_str(), m_port);
        return false;
    }
    return true;
}

bool CXunMetaPusher::CXunMetaClient::Put(std::string text)
{
    auto item = std::make_unique<std::string>(std::move(text));
    if (!m_queue.Put(item.get())) {
        m_dropped.fetch_add(1);
        return false;
    }
    item.release();
    return true;
}

void CXunMetaPusher::CXunMetaClient::CloseUpload()
{
    int socket = m_socket.exchange(-1);
    sock::Close(socket);
}

bool CXunMetaPusher::CXunMetaClient::DoJob()
{
    if (IsOpen() && std::llabs(m_now() - m_lastSent) > m_idleLimitS) {
        CloseUpload();
    }
    // Drops are counted in one line at most every 10 s, however many there were.
    const uint64_t dropped = m_dropped.load();
    const auto now = std::chrono::steady_clock::now();
    if (dropped != m_droppedLogged && now - m_droppedLoggedAt >= std::chrono::seconds(10)) {
        WriteLog(ZEM_LOG_SITE("CXunMetaClient::DoJob"),
                 "ERROR - [%s:%d] %llu metadata texts dropped: the queue was full.\r\n", m_address.c_str(), m_port,
                 static_cast<unsigned long long>(dropped - m_droppedLogged));
        m_droppedLogged = dropped;
        m_droppedLoggedAt = now;
    }
    if (!IsOpen() && now < m_nextOpen) {
        // A recorder that refused the upload is not asked again before the pause ends; the texts wait.
        SleepUnlessStopped(std::chrono::milliseconds(100));
        return true;
    }
    std::unique_ptr<std::string> text = XunTakeMetaText(m_queue, true, 100);
    if (!text) {
        return true;
    }
    if (!IsOpen()) {
        if (!Open()) {
            const int pauseMs = m_retry.Failed();
            m_nextOpen = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
            WriteLog(ZEM_LOG_SITE("CXunMetaClient::DoJob"), "[%s:%d] the upload is tried again in %d s.\r\n",
                     m_address.c_str(), m_port, pauseMs / 1000);
            return true;
        }
        // Texts that waited for the reopen are stale: only the newest goes.
        while (m_queue.GetCount() > 0) {
            if (std::unique_ptr<std::string> newer = XunTakeMetaText(m_queue, false, 0)) {
                text = std::move(newer);
            }
        }
    }
    m_lastSent = m_now();
    const std::string part = MakePart(*text);
    const int length = static_cast<int>(part.size());
    const int sent = sock::SendAll(m_socket, part.data(), length, 3000);
    if (sent != length) {
        WriteLog(ZEM_LOG_SITE("CXunMetaClient::DoJob"), "ERROR - sock::SendAll failed... wlen=%d, buffer_length=%d\n",
                 sent, length);
        CloseUpload();
        return true;
    }
    m_retry.Succeeded();
    return true;
}
