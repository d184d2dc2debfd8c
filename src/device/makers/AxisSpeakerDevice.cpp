#include "device/makers/AxisSpeakerDevice.h"

#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "net/HttpDigest.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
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

bool CAxisSpeakerDevice::CheckDigestAuth(const std::string& header, AXIS_DIGEST_STATE& state)
{
    state = AXIS_DIGEST_STATE{};
    if (header.find("401 Unauthorized\r\n") == std::string::npos) {
        return false;
    }
    // The text after the first occurrence of the key up to the end text; empty without either.
    const auto value = [&header](const char* key, const char* end, bool& found) {
        const size_t at = header.find(key);
        found = at != std::string::npos;
        if (!found) {
            return std::string();
        }
        const size_t start = at + std::strlen(key);
        const size_t stop = header.find(end, start);
        return stop == std::string::npos ? std::string() : header.substr(start, stop - start);
    };
    const LogSite site = ZEM_LOG_SITE("CAxisSpeakerDevice::CheckDigestAuth");
    bool found = false;
    state.scheme = value("WWW-Authenticate: ", " ", found);
    if (!found) {
        WriteLog(site, "WWW-Authenticate\n");
        return false;
    }
    // The algorithm also ends with its line: read up to the next comma only, one named last would pass for
    // MD5 and the speaker refuse the answer.
    if (const size_t at = header.find("algorithm="); at != std::string::npos) {
        const size_t start = at + std::strlen("algorithm=");
        const size_t stop = header.find_first_of(",\r", start);
        state.algorithm = header.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    }
    state.realm = value("realm=\"", "\"", found);
    if (!found) {
        WriteLog(site, "realm\n");
        return false;
    }
    state.nonce = value("nonce=\"", "\"", found);
    if (!found) {
        WriteLog(site, "nonce\n");
        return false;
    }
    state.qop = value("qop=\"", "\"", found);
    if (const size_t comma = state.qop.find(','); comma != std::string::npos) {
        // The first option; "auth" when it is offered: an "auth-int" answer needs the hash of a body that
        // is still to be sent.
        CStrList options;
        options.Split(state.qop, ",");
        state.qop = options[0];
        for (const std::string& option : options) {
            if (option == "auth") {
                state.qop = option;
            }
        }
    }
    state.opaque = value("opaque=\"", "\"", found);
    return true;
}

std::string CAxisSpeakerDevice::MakeAuthorization(AXIS_DIGEST_STATE& state, const std::string& user,
                                                  const std::string& password, const std::string& uri)
{
    if (DigestUnsafeText(user) || DigestUnsafeText(uri)) {
        return std::string();  // a line break would end the header here
    }
    state.method = "POST";
    state.user = user;
    state.password = password;
    state.uri = uri;
    if (!state.qop.empty()) {
        ++state.nonceCount;
        // A client nonce of our own: one the speaker chose would let it precompute the password's answers.
        state.cnonce = RandomHexText(8);
    }
    const std::string nc = FormatText("%08d", state.nonceCount);
    state.response.clear();
    // HA1 of user name, realm and password only; an algorithm other than MD5 and SHA-256 gets no response.
    if (state.algorithm == "SHA-256") {
        const std::string ha1 = CalcDigestHA1Sha256(state.algorithm, user, state.realm, password, state.nonce,
                                                    state.cnonce);
        state.response = CalcDigestResponseSha256(ha1, state.nonce, nc, state.cnonce, state.qop, state.method, uri, "");
    } else if (state.algorithm.empty() || state.algorithm == "MD5") {
        state.algorithm = "MD5";
        const std::string ha1 = CalcDigestHA1Md5(state.algorithm, user, state.realm, password, state.nonce,
                                                 state.cnonce);
        state.response = CalcDigestResponseMd5(ha1, state.nonce, nc, state.cnonce, state.qop, state.method, uri, "");
    }
    std::string line = FormatText("Authorization: %s %susername=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\"",
                                  state.scheme.c_str(),
                                  state.algorithm.empty() ? "" : FormatText("algorithm=%s, ", state.algorithm.c_str()).c_str(),
                                  user.c_str(), state.realm.c_str(), state.nonce.c_str(), uri.c_str());
    if (!state.qop.empty()) {
        line += FormatText(", qop=%s, nc=%08d, cnonce=\"%s\"", state.qop.c_str(), state.nonceCount, state.cnonce.c_str());
    }
    line += FormatText(", response=\"%s\"", state.response.c_str());
    if (!state.opaque.empty()) {
        line += FormatText(", opaque=\"%s\"", state.opaque.c_str());
    }
    return line + "\r\n";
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
        AXIS_DIGEST_STATE digest;
        if (CheckDigestAuth(reply, digest)) {
            authorization = MakeAuthorization(digest, info.user, info.password, kPath);
        }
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
