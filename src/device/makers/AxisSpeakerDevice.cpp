#include "device/makers/AxisSpeakerDevice.h"

#include "core/Log.h"
#include "net/HttpDigest.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <thread>

CAxisSpeakerDevice::CAxisSpeakerDevice(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CBaseDev(owner, info, callbacks)
{
}

CAxisSpeakerDevice::~CAxisSpeakerDevice()
{
    StopAndJoin();
    std::lock_guard lock(m_connectionLock);
    sock::Close(m_socket);
}

int32_t CAxisSpeakerDevice::ExecCommand(VDL_COMMAND_DATA* command)
{
    switch (command->code) {
    case VDL_CMD_TALK_SEND_ENCODED:
        AudioBackchannel(reinterpret_cast<const uint8_t*>(command->arg3), command->arg2);
        return VDL_RESULT_OK;
    case VDL_CMD_TRANS_START:
        StartTrans();
        return VDL_RESULT_OK;
    case VDL_CMD_TRANS_STOP:
        StopTrans();
        return VDL_RESULT_OK;
    default:
        return CBaseDev::ExecCommand(command);
    }
}

bool CAxisSpeakerDevice::DoJob()
{
    VdlCommandPtr command = TakeCommand(100);
    if (!command) {
        return true;
    }
    switch (command->code) {
    case VDL_CMD_DEV_STOP:
        return false;
    case VDL_CMD_TRANS_START:
        Connect(command->arg1);
        return true;
    default:
        ReportCommandDone(command.get(), VDL_RESULT_FAILED);
        return true;
    }
}

bool CAxisSpeakerDevice::IsConnected() const
{
    std::lock_guard lock(m_connectionLock);
    return m_socket >= 0;
}

bool CAxisSpeakerDevice::IsConnecting() const
{
    std::lock_guard lock(m_connectionLock);
    return m_connecting;
}

void CAxisSpeakerDevice::StartTrans()
{
    std::lock_guard lock(m_transLock);
    if (m_transmitting) {
        return;
    }
    ++m_transmissionCount;
    m_transmitting = true;
    int64_t generation = 0;
    {
        std::lock_guard connection(m_connectionLock);
        m_connecting = true;
        generation = ++m_generation;
    }
    if (!PostCommand(VDL_CMD_TRANS_START, generation)) {
        std::lock_guard connection(m_connectionLock);
        m_connecting = false;
        m_connected.notify_all();
    }
}

void CAxisSpeakerDevice::Connect(int64_t generation)
{
    const int socket = ConnectToDevice();
    {
        std::lock_guard lock(m_connectionLock);
        if (generation != m_generation || !m_connecting) {
            int stale = socket;
            sock::Close(stale);  // the transmission was stopped meanwhile
            return;
        }
        sock::Close(m_socket);
        m_socket = socket;
        m_connecting = false;
        m_connected.notify_all();
    }
    const VDL_DEVICE_INFO& info = GetInfo();
    WriteLog(ZEM_LOG_SITE("CAxisSpeakerDevice::StartTrans"), "StartTrans!! - %s : %s\n", info.name, info.address);
}

void CAxisSpeakerDevice::StopTrans()
{
    std::lock_guard lock(m_transLock);
    if (--m_transmissionCount < 0) {
        m_transmissionCount = 0;
    }
    if (m_transmissionCount > 0 || !m_transmitting) {
        return;
    }
    m_transmitting = false;
    {
        std::lock_guard connection(m_connectionLock);
        sock::Close(m_socket);
        m_connecting = false;
        m_connected.notify_all();
    }
    const VDL_DEVICE_INFO& info = GetInfo();
    WriteLog(ZEM_LOG_SITE("CAxisSpeakerDevice::StopTrans"), "StopTrans!! - %s : %s\n", info.name, info.address);
}

void CAxisSpeakerDevice::AudioBackchannel(const uint8_t* data, int64_t length)
{
    if (data == nullptr || length <= 0 || length > 0x7fffffff) {
        return;
    }
    std::unique_lock lock(m_connectionLock);
    m_connected.wait_for(lock, std::chrono::milliseconds(kConnectWaitMs), [&] { return !m_connecting; });
    if (m_socket < 0) {
        return;
    }
    if (AnsweredDuringAudio(m_socket)) {
        WriteLog(ZEM_LOG_SITE("CAxisSpeakerDevice::AudioBackchannel"),
                 "ERROR - %s: the speaker answered or closed; no more audio is sent.\r\n", GetInfo().name);
        sock::Close(m_socket);
        return;
    }
    const int count = static_cast<int>(length);
    if (sock::SendAll(m_socket, data, count, kSendTimeoutMs) != count) {
        WriteLog(ZEM_LOG_SITE("CAxisSpeakerDevice::AudioBackchannel"), "Sending a audio packet failed..\r\n");
        sock::Close(m_socket);
    }
}

std::string CAxisSpeakerDevice::MakeRequestHead(const std::string& authorization) const
{
    return std::string("POST ") + kPath + " HTTP/1.0\r\nAccept: */*\r\nHost: " + GetInfo().address +
           "\r\nContent-Type: audio/basic\r\n" + authorization + "\r\n";
}

std::string CAxisSpeakerDevice::AnswerDigestChallenge(const std::string& head) const
{
    CSimpleHttpParser reply(head);
    if (reply.GetStatusCode() != 401) {
        return std::string();
    }
    // A speaker may offer several schemes, each in a header of its own: the first Digest one this side
    // can answer wins.
    for (const auto& [name, value] : reply.GetHeaders()) {
        if (strcasecmp(name.c_str(), "WWW-Authenticate") != 0) {
            continue;
        }
        HttpDigestState state;
        if (!ParseDigestChallenge(value, state)) {
            continue;
        }
        const VDL_DEVICE_INFO& info = GetInfo();
        const std::string answer = MakeDigestAuthorizationValue(state, "POST", info.user, info.password, kPath);
        if (!answer.empty()) {
            return "Authorization: " + answer + "\r\n";
        }
    }
    return std::string();
}

bool CAxisSpeakerDevice::TookAuthenticatedRequest(int socket, int waitMs) const
{
    const VDL_DEVICE_INFO& info = GetInfo();
    const char* site = "CAxisSpeakerDevice::ConnectToDevice";
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&entry, 1, waitMs) == 0) {
        return true;  // no answer: the speaker waits for the audio
    }
    std::string reply;
    if (sock::RecvHeader(socket, reply, kHeaderTimeoutS) <= 0) {
        WriteLog(ZEM_LOG_SITE(site), "ERROR - %s: the speaker closed the authenticated request.\r\n", info.name);
        return false;
    }
    const int status = CSimpleHttpParser(reply).GetStatusCode();
    if (status >= 200 && status < 300) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE(site), "ERROR - %s: the speaker answered %d to the authenticated request.\r\n", info.name,
             status);
    return false;
}

bool CAxisSpeakerDevice::AnsweredDuringAudio(int socket)
{
    // A speaker says nothing while it takes audio: a refusal it sends or its close ends the sending. What
    // follows an answer of success (its body) is passed over.
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) <= 0) {
        return false;
    }
    if ((entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        return true;
    }
    char bytes[512];
    const ssize_t n = ::recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n <= 0) {
        return n == 0;
    }
    const std::string text(bytes, static_cast<size_t>(n));
    if (text.compare(0, 5, "HTTP/") != 0) {
        return false;
    }
    const int status = CSimpleHttpParser(text).GetStatusCode();
    return status < 200 || status >= 300;
}

int CAxisSpeakerDevice::ConnectToDevice()
{
    const VDL_DEVICE_INFO& info = GetInfo();
    const char* site = "CAxisSpeakerDevice::ConnectToDevice";
    int socket = sock::Connect(info.address, info.port, kConnectTimeoutMs);
    if (socket < 0) {
        WriteLog(ZEM_LOG_SITE(site), "ERROR - %s: no connection to %s:%u.\r\n", info.name, info.address, info.port);
        return -1;
    }
    std::string authorization;
    int answerWaitMs = kAnswerWaitMaxMs;
    for (int tries = 1;; --tries) {
        const std::string head = MakeRequestHead(authorization);
        const int length = static_cast<int>(head.size());
        if (sock::SendAll(socket, head.data(), length, kSendTimeoutMs) != length) {
            sock::Close(socket);
            return -1;
        }
        if (tries == 0) {
            // The authenticated request: a speaker that takes it answers only once the audio ends, one that
            // refuses it (401 again, an error) answers now or closes; the audio would go nowhere then.
            if (!TookAuthenticatedRequest(socket, answerWaitMs)) {
                sock::Close(socket);
                return -1;
            }
            return socket;
        }
        std::string reply;
        const auto asked = std::chrono::steady_clock::now();
        if (sock::RecvHeader(socket, reply, kHeaderTimeoutS) <= 0) {
            WriteLog(ZEM_LOG_SITE(site), "RecvHeader Failed! - uri : %s\r\n", kPath);
            sock::Close(socket);
            return -1;
        }
        // A refusal of the answered request comes about as fast as the challenge came.
        const auto challengeMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        answerWaitMs = static_cast<int>(std::clamp<int64_t>(2 * challengeMs + kAnswerWaitMinMs, kAnswerWaitMinMs,
                                                            kAnswerWaitMaxMs));
        authorization = AnswerDigestChallenge(reply);
        if (authorization.empty()) {
            // Only a speaker that took the request plays what follows; a refusal, a Basic challenge or
            // an error page would swallow the audio.
            const int status = CSimpleHttpParser(reply).GetStatusCode();
            if (status >= 200 && status < 300) {
                return socket;
            }
            WriteLog(ZEM_LOG_SITE(site), "ERROR - %s: the speaker answered %d.\r\n", info.name, status);
            sock::Close(socket);
            return -1;
        }
        sock::Close(socket);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        socket = sock::Connect(info.address, info.port, kConnectTimeoutMs);
        if (socket < 0) {
            WriteLog(ZEM_LOG_SITE(site), "ERROR - %s: no connection to %s:%u.\r\n", info.name, info.address,
                     info.port);
            return -1;
        }
    }
}
