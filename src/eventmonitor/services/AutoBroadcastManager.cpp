// The automatic-broadcast manager and its two kinds of devices.

#include "eventmonitor/services/AutoBroadcastManager.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "eventmonitor/services/IntegratedPlatformEventSender.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "net/HttpServerInfo.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"

#include <poll.h>

#include <cstdlib>

#include <thread>


// The id the integrated platform knows a camera by: a user field of its row when the installation says so.
int32_t GetIntegrationDeviceID(const CTBLCamera& camera)
{
    const std::shared_ptr<CSystemSettingManager> settings = CGlobalDBInfo::GetInstance().GetSystemSettingManager();
    if (settings && settings->GetUseIntegrationDeviceID()) {
        const std::string field = camera.GetUserField(settings->GetIntegrationDeviceIDUserField());
        return static_cast<int32_t>(std::atoi(field.c_str()));
    }
    return camera.GetNo();
}

bool CAutoBroadcastDevice::Serves(int32_t cameraNo)
{
    CScopedLock guard(m_lock);
    return m_associationsByDevice.count(cameraNo) != 0;
}

// NEWKOREA ----------------------------------------------------------------------------------------------------------

std::string CAutoBroadcastDev_NewKorea::BuildPath(const std::string& terminalKey, int32_t clip)
{
    return FormatText("/c2c.php?phone=*0%02d%s&exten=00", clip, UrlEncodeText(terminalKey).c_str());
}

bool CAutoBroadcastDev_NewKorea::AutoBroadcasting(const std::string& terminalKey, int32_t clip)
{
    const std::string address = m_camera.GetAddr();
    const int port = m_camera.GetWebPort();
    CHttpServerInfo target(address, static_cast<uint16_t>(port), std::string(), std::string(),
                           CHttpServerInfo::kAuthQuery, 0);
    std::string reply;
    const bool whole = target.Get(BuildPath(terminalKey, clip), reply, kTimeoutS);
    // The device's answer decides: a refused request is no success.
    if (whole && CSimpleHttpParser(reply).GetStatusCode() == 200) {
        WriteLog(ZEM_LOG_SITE("CAutoBroadcastDev_NewKorea::AutoBroadcasting"),
                 "INFO - [%s:%d] Success to play an audio clip. clip num = %d, terminal key = %s\r\n",
                 address.c_str(), port, clip, terminalKey.c_str());
        return true;
    }
    WriteLogLevel(ZEM_LOG_SITE("CAutoBroadcastDev_NewKorea::AutoBroadcasting"), 1,
                  "ERROR - [%s:%d] Error raised when request to play an audio clip. clip num = %d, terminal key = "
                  "%s\r\n",
                  address.c_str(), port, clip, terminalKey.c_str());
    return false;
}

// NEW-SOL COM -------------------------------------------------------------------------------------------------------

CAutoBroadcastDev_NEWSOL::~CAutoBroadcastDev_NEWSOL()
{
    Stop();
    Wait(2);
    StopAndJoin();
    CloseConnection();
}

std::string CAutoBroadcastDev_NEWSOL::BuildFrame(int32_t terminal, int32_t clip, const std::string& deviceID)
{
    std::string frame(kFrameSize, '\0');
    frame[0] = '\x7E';
    frame[1] = '\xF4';
    frame[2] = '\xF2';
    frame[3] = '\xE8';
    frame[4] = 0;
    frame[5] = 15;
    frame[6] = static_cast<char>(clip + 0x20);
    deviceID.copy(&frame[7], std::min<size_t>(deviceID.size(), 12));
    frame[19] = static_cast<char>((terminal >> 8) & 0xFF);
    frame[20] = static_cast<char>(terminal & 0xFF);
    frame[21] = '\x7E';
    return frame;
}

bool CAutoBroadcastDev_NEWSOL::AutoBroadcasting(const std::string& terminalKey, int32_t clip)
{
    if (!IsRunning()) {
        m_address = m_camera.GetAddr();
        m_port = m_camera.GetWebPort();
        m_deviceID = m_camera.GetId();
        Start("AutoBroadcastNewSol-Worker");
    }
    {
        CScopedLock guard(m_queueLock);
        // A request the worker does not reach in time must not answer with the last one's result.
        m_done = false;
        m_result = false;
        m_queue.push_back({static_cast<int32_t>(std::atoi(terminalKey.c_str())), clip});
    }
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bool empty = false;
        {
            CScopedLock guard(m_queueLock);
            empty = m_queue.empty();
        }
        if (IsRunning() && empty && m_done.load()) {
            break;
        }
    }
    return m_result.load();
}

void CAutoBroadcastDev_NEWSOL::CloseConnection()
{
    sock::Close(m_socket);
}

bool CAutoBroadcastDev_NEWSOL::ReadMessage(int timeoutMs, int& type, std::string& payload)
{
    unsigned char head[6];
    if (sock::RecvAll(m_socket, head, 6, 0, timeoutMs) != 6) {
        return false;
    }
    type = head[3];
    const int length = (head[4] << 8) | head[5];
    // The whole message is read, also beyond what is kept, so the next one starts where it should.
    std::string rest(static_cast<size_t>(length) + 1, '\0');
    if (sock::RecvAll(m_socket, rest.data(), length + 1, 0, timeoutMs) != length + 1) {
        return false;
    }
    payload = rest.substr(0, std::min<size_t>(rest.size(), 256));
    return true;
}

bool CAutoBroadcastDev_NEWSOL::DoJob()
{
    Request request;
    bool have = false;
    {
        CScopedLock guard(m_queueLock);
        if (!m_queue.empty()) {
            have = true;
            m_done = false;
            m_result = false;
            request = m_queue.front();
            m_queue.pop_front();
        }
    }
    if (have) {
        if (m_socket < 0) {
            m_socket = sock::Connect(m_address, m_port, 1000);
            if (m_socket < 0) {
                WriteLogLevel(ZEM_LOG_SITE("CAutoBroadcastDev_NEWSOL::DoJob"), 1,
                              "ERROR - NEWSOL: Connect to server [%s:%d] failed.\r\n", m_address.c_str(), m_port);
                m_done = true;
                return true;
            }
            WriteLog(ZEM_LOG_SITE("CAutoBroadcastDev_NEWSOL::DoJob"), "INFO - NEWSOL: Connected to server [%s:%d].\r\n",
                     m_address.c_str(), m_port);
        }
        const std::string frame = BuildFrame(request.terminal, request.clip, m_deviceID);
        const int length = static_cast<int>(frame.size());
        if (sock::SendAll(m_socket, frame.data(), length, 2000) != length) {
            WriteLogLevel(ZEM_LOG_SITE("CAutoBroadcastDev_NEWSOL::DoJob"), 1,
                          "ERROR - NEWSOL: Sending a request the chime broadcastinig(audio_no=%d) with terminal(%d) "
                          "failed..\r\n",
                          request.clip, request.terminal);
            CloseConnection();
        } else {
            WriteLog(ZEM_LOG_SITE("CAutoBroadcastDev_NEWSOL::DoJob"),
                     "INFO - NEWSOL: Sending a request the chime broadcastinig(audio_no=%d) with terminal(%d) "
                     "sucessed.\r\n",
                     request.clip, request.terminal);
            int type = 0;
            std::string payload;
            if (!ReadMessage(2000, type, payload)) {
                WriteLogLevel(ZEM_LOG_SITE("CAutoBroadcastDev_NEWSOL::DoJob"), 1,
                              "ERROR - NEWSOL: Receving a response failed.\r\n");
                CloseConnection();
            } else {
                const int first = payload.empty() ? 0 : static_cast<unsigned char>(payload[0]);
                if (type == 0xE6) {
                    WriteLog(ZEM_LOG_SITE("CAutoBroadcastDev_NEWSOL::DoJob"),
                             "INFO - NEWSOL: msg.type=%d(0x%02x), result=%d(0x%02x)\r\n", type, type, first, first);
                } else {
                    WriteLog(ZEM_LOG_SITE("CAutoBroadcastDev_NEWSOL::DoJob"),
                             "INFO - NEWSOL: msg.type=%d(0x%02x), msg.length=%d\r\n", type, type,
                             static_cast<int>(payload.size()) - 1);
                }
                m_result = true;
            }
        }
        m_done = true;
        return true;
    }
    if (m_socket >= 0) {
        // A message the device sends by itself is read and dropped.
        const int ready = sock::Poll(m_socket, POLLIN, 100);
        if (ready < 0) {
            CloseConnection();
            SleepUnlessStopped(std::chrono::milliseconds(100));
            return true;
        }
        if (ready > 0) {
            int type = 0;
            std::string payload;
            if (ReadMessage(200, type, payload)) {
                const int first = payload.empty() ? 0 : static_cast<unsigned char>(payload[0]);
                WriteLog(ZEM_LOG_SITE("CAutoBroadcastDev_NEWSOL::DoJob"),
                         "INFO - NEWSOL: Received a message. [msg.type=%d(0x%02x), data0=%d(0x%02x)]\r\n", type, type,
                         first, first);
            } else {
                CloseConnection();
            }
            SleepUnlessStopped(std::chrono::milliseconds(100));
        }
        return true;
    }
    SleepUnlessStopped(std::chrono::milliseconds(100));
    return true;
}

// Manager -----------------------------------------------------------------------------------------------------------

CAutoBroadcastManager& CAutoBroadcastManager::GetInstance()
{
    static CAutoBroadcastManager manager;
    return manager;
}

void CAutoBroadcastManager::AddDevice(const CTBLCamera& row)
{
    const int32_t number = row.GetNo();
    if (m_devices.count(number) != 0) {
        return;
    }
    std::shared_ptr<CAutoBroadcastDevice> device;
    const std::string vendor = row.GetVendor();
    if (EqualsNoCase(vendor, "NEW-SOL COM")) {
        device = std::make_shared<CAutoBroadcastDev_NEWSOL>(m_store);
    } else if (EqualsNoCase(vendor, "NEWKOREA")) {
        device = std::make_shared<CAutoBroadcastDev_NewKorea>(m_store);
    } else {
        WriteLogLevel(ZEM_LOG_SITE("CAutoBroadcastManager::AddDevice"), 1, "ERROR - Unknown Vendor '%s'\r\n",
                      vendor.c_str());
        return;
    }
    const std::shared_ptr<CTBLCamera> known =
        m_lookup ? m_lookup(number) : CGlobalDBInfo::GetInstance().GetCameraInfo().GetCamera(number);
    if (!known) {
        WriteLogLevel(ZEM_LOG_SITE("CAutoBroadcastManager::AddDevice"), 1,
                      "ERROR - can't find the CTBLCamera(%d) from 'CameraInfo'\r\n", number);
        return;
    }
    device->LoadAssociations(row);
    m_devices[number] = device;
}

void CAutoBroadcastManager::Clear()
{
    m_devices.clear();
    CScopedLock guard(m_lock);
    m_lastMessage.clear();
}

bool CAutoBroadcastManager::IsAvailable() const
{
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    if (values->UseAudioBroadcastStatus && values->IntegratedPlatformMode != 0) {
        return true;
    }
    return !m_devices.empty();
}

std::string CAutoBroadcastManager::GetLastMessage() const
{
    CScopedLock guard(m_lock);
    return m_lastMessage;
}

bool CAutoBroadcastManager::RequestBroadcast(const std::shared_ptr<CTBLCamera>& camera, int32_t clip)
{
    if (!camera) {
        return false;
    }
    auto setMessage = [this](const std::string& text) {
        CScopedLock guard(m_lock);
        m_lastMessage = text;
    };
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    if (m_useIncidentApi && values->IntegratedPlatformMode == 1 && values->UseAudioBroadcastStatus) {
        const bool sent = CIntegratedPlatformEventSender::SendAnnouncement(GetIntegrationDeviceID(*camera), clip);
        setMessage(CIntegratedPlatformEventSender::GetLastResult());
        return sent;
    }
    const int32_t cameraNo = camera->GetNo();
    const std::string name = camera->GetNameColumn();
    for (const auto& [number, device] : m_devices) {
        if (!device->Serves(cameraNo)) {
            continue;
        }
        const std::string key = device->GetAssociations(cameraNo);
        if (key.empty()) {
            setMessage(FormatText("Not found 'Device Key' by [%s]", name.c_str()));
            return false;
        }
        if (device->AutoBroadcasting(key, clip)) {
            return true;
        }
        setMessage(FormatText("Request to broadcast for [%s] failed. ", name.c_str()));
        return false;
    }
    setMessage(FormatText("Auto broadcasting device does not have [%s]", name.c_str()));
    return false;
}
