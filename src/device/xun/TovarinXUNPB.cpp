#include "device/xun/TovarinXUNPB.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/TokenList.h"
#include "net/SimpleHttpParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kSearchTimeoutS = 3;
constexpr int kPreviewTimeoutS = 3;
constexpr int kDeviceConnectS = 2;
constexpr int kFramesPerChannel = 30;
constexpr int kMaxCommandWaitMs = 10000;

int64_t XunDeviceNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string XunText(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}

std::string XunField(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

}  // namespace

CTovarinXUNPB::CTovarinXUNPB(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CPlaybackDev(owner, info, callbacks), m_host(XunField(info.address, sizeof(info.address)))
{
}

CTovarinXUNPB::~CTovarinXUNPB()
{
    StopAndJoin();
    m_thread.Close();
}

std::unique_ptr<CBaseDev> CTovarinXUNPB::Create(CVDL* owner, const VDL_DEVICE_INFO& info,
                                                const VDL_CALLBACK_INFO& callbacks)
{
    return std::make_unique<CTovarinXUNPB>(owner, info, callbacks);
}

void CTovarinXUNPB::SetKeepAliveSeconds(int seconds)
{
    m_keepAliveSeconds.store(seconds);
    m_thread.SetKeepAliveSeconds(seconds);
}

std::string CTovarinXUNPB::GetUser() const
{
    return XunField(GetInfo().user, sizeof(GetInfo().user));
}

std::string CTovarinXUNPB::GetPassword() const
{
    return XunField(GetInfo().password, sizeof(GetInfo().password));
}

std::string CTovarinXUNPB::CredentialPrefix() const
{
    if (UsesDigest()) {
        return std::string();
    }
    return "id=" + UrlEncodeText(GetUser()) + "&password=" + UrlEncodeText(GetPassword()) + "&";
}

std::string CTovarinXUNPB::KeepAliveTarget() const
{
    return "/playback/playback.cgi?" + CredentialPrefix() + "keepalive=1";
}

std::string CTovarinXUNPB::UseText()
{
    std::lock_guard lock(m_useLock);
    return m_use;
}

int32_t CTovarinXUNPB::ExecCommand(VDL_COMMAND_DATA* command)
{
    const auto text = [](int64_t arg) { return reinterpret_cast<const char*>(arg); };
    const auto result = [](int64_t arg) { return reinterpret_cast<std::string*>(arg); };
    const auto records = [](int64_t arg) { return reinterpret_cast<std::vector<StreamDataPtr>*>(arg); };
    switch (command->code) {
    case VDL_CMD_PB_OPEN:
        return Open(text(command->arg1));
    case VDL_CMD_PB_CLOSE:
        return Close(false);
    case VDL_CMD_PB_OPEN_VID:
        return OpenVideo(text(command->arg1), text(command->arg2));
    case VDL_CMD_PB_CLOSE_VID:
        return CloseVideo(command->arg1);
    case VDL_CMD_PB_SEARCH_CALENDAR:
        return Search("get_calendar", nullptr, result(command->arg1));
    case VDL_CMD_PB_SEARCH_HOUR:
        return Search("get_hour", text(command->arg1), result(command->arg2));
    case VDL_CMD_PB_GET_FIRST_DAY:
        return Search("get_first", nullptr, result(command->arg1));
    case VDL_CMD_PB_GET_LAST_DAY:
        return Search("get_last", nullptr, result(command->arg1));
    case VDL_CMD_PB_FREE_RESULT:
        return VDL_RESULT_OK;  // results are the caller's strings
    case VDL_CMD_PB_PREVIEW:
        return Preview(text(command->arg1), records(command->arg2), reinterpret_cast<int32_t*>(command->arg3));
    case VDL_CMD_PB_PLAY:
        return Play(text(command->arg1), command->arg2, command->arg3, command->arg4);
    case VDL_CMD_PB_GET_REQUEST_COUNT:
        if (auto* count = reinterpret_cast<int32_t*>(command->arg1)) {
            *count = m_thread.GetPending();
        }
        if (auto* answer = reinterpret_cast<uint32_t*>(command->arg2)) {
            *answer = m_thread.GetLastAnswerNumber();
        }
        return VDL_RESULT_OK;
    case VDL_CMD_PB_CLEAR_COMMAND:
        return Clear();
    case VDL_CMD_PB_GOP_PREVIEW:
        return GopPreview(text(command->arg1), command->arg2, command->arg3);
    case VDL_CMD_PB_GOP_PLAY:
        return GopPlay(command->arg1, command->arg2, reinterpret_cast<const SystemTime*>(command->arg3));
    case VDL_CMD_PB_READ_FRAMES:
        return ReadFrames(text(command->arg1), records(command->arg2), command->arg3);
    default:
        return CBaseDev::ExecCommand(command);
    }
}

bool CTovarinXUNPB::DoJob()
{
    const int wait = std::clamp(m_keepAliveSeconds.load() * 1000, 50, kMaxCommandWaitMs);
    VdlCommandPtr command = TakeCommand(static_cast<uint32_t>(wait));
    if (command) {
        if (command->code == VDL_CMD_DEV_STOP) {
            Close(true);
            return false;
        }
        ReportCommandDone(command.get(), VDL_RESULT_OK);
        return true;
    }
    if (!IsStopRequested()) {
        KeepDeviceConnectionAlive();
    }
    return true;
}

int32_t CTovarinXUNPB::Open(const char* use)
{
    StartThreads("CTovarinXUNPB", [this] { m_thread.Start(this); });
    std::lock_guard lock(m_useLock);
    m_use = XunText(use);
    return VDL_RESULT_OK;
}

int32_t CTovarinXUNPB::Close(bool onDeviceThread)
{
    StopThreads([this] { m_thread.Close(); }, onDeviceThread);
    std::lock_guard lock(m_deviceConnLock);
    m_deviceConn.Close();
    return VDL_RESULT_OK;
}

int32_t CTovarinXUNPB::OpenVideo(const char* text, const char* recordText)
{
    CChannel channel = ParsePlaybackChannel(XunText(text), XunText(recordText));
    if (channel.deviceChannel < 0 || channel.deviceChannel > xun::kMaxDeviceChannel) {
        WriteLogLevel(ZEM_LOG_SITE("CTovarinXUNPB::OpenVideo"), 1,
                      "ERROR - Recorder channel %d refused: channels are 0..%d.\r\n", channel.deviceChannel,
                      xun::kMaxDeviceChannel);
        return VDL_RESULT_FAILED;
    }
    return AddChannel(std::move(channel));
}

int32_t CTovarinXUNPB::CloseVideo(int64_t deviceChannel)
{
    return RemoveChannel(deviceChannel);
}

std::string CTovarinXUNPB::GetChannelList()
{
    std::string list;
    for (const int number : GetChannelNumbers()) {
        list += (list.empty() ? "" : ",") + std::to_string(number);
    }
    return list;
}

int32_t CTovarinXUNPB::Search(const char* method, const char* condition, std::string* out)
{
    std::string target = "/playback/search.cgi?" + CredentialPrefix() + "use=" + UseText() + "&method=" + method +
                         "&type=255&channel=" + GetChannelList();
    if (condition != nullptr) {
        target += "&" + std::string(condition);
    }
    CMyHttp http;
    std::string reply;
    const bool exchanged = UsesDigest()
                               ? http.GetUsingDigestAuth(m_host, GetPort(), GetUser(), GetPassword(), target, reply,
                                                         UsesTls())
                               : http.Get(m_host, GetPort(), target, reply, kSearchTimeoutS, UsesTls());
    // A refusal (a wrong password, an unknown method) is a failed search, not a result.
    const int status = exchanged ? CSimpleHttpParser(reply).GetStatusCode() : 0;
    if (status < 200 || status > 299) {
        return VDL_RESULT_FAILED;  // the caller reports it; the device's one log text is the GOP fallback line
    }
    if (out != nullptr) {
        const size_t body = reply.find("\r\n\r\n");
        *out = body == std::string::npos ? std::string() : reply.substr(body + 4);
    }
    return VDL_RESULT_OK;
}

bool CTovarinXUNPB::SendGet(CMyHttp& http, const std::string& target, int timeoutS)
{
    if (UsesDigest()) {
        return http.SendRequestUsingDigestAuth(m_host, GetPort(), GetUser(), GetPassword(), target, timeoutS);
    }
    return http.SendGet(target);
}

bool CTovarinXUNPB::ReadAnswer(CSecureSock& conn, int limit, std::vector<StreamDataPtr>* out, int& read)
{
    XunFrameHeader frame;
    std::vector<uint8_t> payload;
    read = 0;
    while (read < limit) {
        if (!ReadPlaybackFrame(conn, frame, payload, nullptr, PlaybackHeaderTimeoutMs(conn))) {
            return false;
        }
        ++read;
        CChannel channel;
        if (out != nullptr && FindChannel(frame.channel, channel)) {
            std::unique_ptr<CStreamData> record = frame.ToNotifyData(std::move(payload), channel);
            record->milliseconds = frame.milliseconds;
            out->push_back(std::move(record));
        }
        if (frame.endOfResponse != 0) {
            break;
        }
    }
    return true;
}

int32_t CTovarinXUNPB::Preview(const char* condition, std::vector<StreamDataPtr>* out, int32_t* count)
{
    const std::string channels = GetChannelList();
    const size_t open = GetChannels().size();
    CMyHttp http;
    if (!http.Connect(m_host, GetPort(), kPreviewTimeoutS, UsesTls())) {
        return VDL_RESULT_FAILED;
    }
    const std::string target = "/playback/playback.cgi?" + CredentialPrefix() + "use=" + UseText() +
                               "&method=preview&type=255&channel=" + channels + "&" + XunText(condition);
    if (!SendGet(http, target, kPreviewTimeoutS)) {
        http.Close();
        return VDL_RESULT_FAILED;
    }
    const int capacity = count != nullptr ? *count : 0;
    const int limit = std::max(0, std::min(capacity, static_cast<int>(2 * open)));
    int read = 0;
    const bool whole = ReadAnswer(http.GetConnection(), limit, out, read);
    http.Close();
    if (count != nullptr) {
        *count = read;
    }
    return whole ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CTovarinXUNPB::Play(const char* condition, int64_t direction, int64_t speed, int64_t channel)
{
    const std::string channels = channel != 0 ? std::to_string(channel) : GetChannelList();
    std::string method;
    if (speed <= 3) {
        method = direction > 0 ? "method=forward" : "method=backward";
    } else {
        method = direction > 0 ? "method=fastforward&interval=1" : "method=fastbackward&interval=1";
    }
    const std::string target = "/playback/playback.cgi?" + CredentialPrefix() + "use=" + UseText() +
                               "&type=255&channel=" + channels + "&" + XunText(condition) + "&" + method;
    if (m_thread.GetLastKind() == CTovarinXUNPBThread::kKindGop) {
        Clear();
    }
    return m_thread.SendRequest(target, true, CTovarinXUNPBThread::kKindPlay) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CTovarinXUNPB::Clear()
{
    const std::string target = "/playback/playback.cgi?" + CredentialPrefix() + "use=" + UseText() +
                               "&type=255&method=clear";
    return m_thread.SendRequest(target, false, m_thread.GetLastKind()) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CTovarinXUNPB::GopPreview(const char* condition, int64_t channel, int64_t cancel)
{
    if (cancel != 0) {
        m_thread.CancelStream();
    }
    const std::string target = "/playback/playback.cgi?" + CredentialPrefix() + "use=" + UseText() +
                               "&type=255&method=goppreview&channel=" + std::to_string(channel) + "&" +
                               XunText(condition);
    return m_thread.SendRequest(target, true, CTovarinXUNPBThread::kKindGop) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CTovarinXUNPB::GopPlay(int64_t channel, int64_t direction, const SystemTime* start)
{
    const char* method = direction > 0 ? "gopforward" : "gopbackward";
    if (m_thread.HasConnection()) {
        const std::string target = "/playback/playback.cgi?" + CredentialPrefix() + "use=" + UseText() +
                                   "&type=255&method=" + method + "&channel=" + std::to_string(channel);
        return m_thread.SendRequest(target, true, CTovarinXUNPBThread::kKindGop) ? VDL_RESULT_OK
                                                                                 : VDL_RESULT_FAILED;
    }
    if (start == nullptr || start->wYear == 0) {
        return VDL_RESULT_NOT_SUPPORTED;
    }
    char condition[96];
    std::snprintf(condition, sizeof(condition), "start_date=%02d%02d%02d&start_time=%02d%02d%02d", start->wYear,
                  start->wMonth, start->wDay, start->wHour, start->wMinute, start->wSecond);
    WriteLog(ZEM_LOG_SITE("CTovarinXUNPB::GopPlay"), "**** GOP Preview by socket disconnection. arg=%s\r\n",
             condition);
    return GopPreview(condition, channel, 0);
}

int32_t CTovarinXUNPB::ReadFrames(const char* condition, std::vector<StreamDataPtr>* out, int64_t close)
{
    std::lock_guard lock(m_deviceConnLock);
    if (close != 0) {
        m_deviceConn.Close();
        return VDL_RESULT_OK;
    }
    if (!m_deviceConn.IsOpen()) {
        m_deviceKeepAlive = XunDeviceNow();
        if (!m_deviceConn.Connect(m_host, GetPort(), kDeviceConnectS, UsesTls())) {
            return VDL_RESULT_NO_CONNECTION;
        }
    }
    const std::string target = "/playback/playback.cgi?" + CredentialPrefix() + "use=" + UseText() +
                               "&type=255&channel=" + GetChannelList() + "&" + XunText(condition);
    if (!SendGet(m_deviceConn, target, kDeviceConnectS)) {
        m_deviceConn.Close();
        return VDL_RESULT_FAILED;
    }
    const int limit = kFramesPerChannel * static_cast<int>(GetChannels().size());
    int read = 0;
    if (!ReadAnswer(m_deviceConn.GetConnection(), limit, out, read)) {
        m_deviceConn.Close();
        return VDL_RESULT_FAILED;
    }
    m_deviceKeepAlive = XunDeviceNow();
    return VDL_RESULT_OK;
}

void CTovarinXUNPB::KeepDeviceConnectionAlive()
{
    std::lock_guard lock(m_deviceConnLock);
    if (!m_deviceConn.IsOpen()) {
        return;
    }
    const int64_t now = XunDeviceNow();
    if (now >= m_deviceKeepAlive && now - m_deviceKeepAlive < m_keepAliveSeconds.load()) {
        return;
    }
    if (SendGet(m_deviceConn, KeepAliveTarget(), kDeviceConnectS)) {
        m_deviceKeepAlive = now;
    } else {
        m_deviceConn.Close();
    }
}
