#include "RtspStreamClient.h"

#include "device/rtsp/RTPRTSP.h"

#include <mutex>

// The session device's part: keep-alive requests and reconnect requests from the receiver.
class CRtspStreamClient::CCommandThread : public CThread {
public:
    CCommandThread(CRtspStreamClient& owner) : m_owner(owner) {}
    ~CCommandThread() override { StopAndJoin(); }

protected:
    bool DoJob() override
    {
        std::unique_ptr<VDL_COMMAND_DATA> command(static_cast<VDL_COMMAND_DATA*>(m_owner.m_commands.Get(true, 200)));
        if (!command) {
            return true;
        }
        if (command->code == VDL_CMD_RTSP_KEEP_ALIVE) {
            std::lock_guard<std::mutex> lock(m_owner.m_sessionLock);
            if (m_owner.m_session->KeepAlive()) {
                ++m_owner.m_keepAlives;
            }
        } else if (command->code == VDL_CMD_LIVE_CLOSE_VID && command->arg1 == 1) {
            ++m_owner.m_reconnects;
        }
        return true;
    }

private:
    CRtspStreamClient& m_owner;
};

// The delivery thread: hands each record to the handler, then frees it.
class CRtspStreamClient::CDeliveryThread : public CThread {
public:
    CDeliveryThread(CRtspStreamClient& owner) : m_owner(owner) {}
    ~CDeliveryThread() override { StopAndJoin(); }

protected:
    bool DoJob() override
    {
        auto* record = static_cast<VDL_STREAM_DATA*>(m_owner.m_records.Get(true, 200));
        if (record != nullptr) {
            if (m_owner.m_handler) {
                m_owner.m_handler(*record);
            }
            CStreamData::Free(record);
        }
        return true;
    }

private:
    CRtspStreamClient& m_owner;
};

CRtspStreamClient::CRtspStreamClient(RtspClientOptions options) : m_options(std::move(options))
{
    m_commands.SetFreeCallback(FreeQueuedVdlCommand, nullptr);
    m_records.SetFreeCallback(CStreamData::FreeQueued, nullptr);
    m_records.SetLimit(1000);
}

CRtspStreamClient::~CRtspStreamClient()
{
    Close(false);
}

bool CRtspStreamClient::Open()
{
    const RTSP_URL_PARTS url = CRTPRTSP::SplitUrl(m_options.url);
    VDL_DEVICE_INFO info;
    CopyVdlText(info.key, "test-" + url.host + ":" + std::to_string(url.port) + url.path);
    CopyVdlText(info.name, url.path);
    CopyVdlText(info.address, url.host);
    info.port = url.port;
    CopyVdlText(info.user, m_options.user);
    CopyVdlText(info.password, m_options.password);
    info.type = VDL_DEV_RTSP_CAMERA;
    info.streamCount = 1;
    info.transport[0] = m_options.transport;
    m_session = CRTPRTSP::CreateSession(m_options.transport, info, &m_commands);
    m_receiver = CRTPRTSP::CreateReceiver(m_options.transport);
    if (!m_session || !m_receiver) {
        Close(false);
        return false;
    }
    m_params = RTSP_OPEN_PARAMS{};
    m_params.address = url.host;
    m_params.port = url.port;
    m_params.url = m_options.url;
    m_params.tunnelPath = url.path;
    m_params.user = url.user;
    m_params.password = url.password;
    m_params.connectTimeoutMs = m_options.connectTimeoutMs;
    m_params.digest = m_options.digest;
    m_params.backChannel = m_options.backChannel ? 1 : 0;
    m_params.setupBackChannel = m_options.setupBackChannel;
    m_params.metadataWanted = m_options.metadata;
    if (!m_session->Open(m_params)) {
        Close(false);
        return false;
    }
    m_session->SetNetworkOrder(true);
    m_commandThread = std::make_unique<CCommandThread>(*this);
    m_deliveryThread = std::make_unique<CDeliveryThread>(*this);
    RTP_RECEIVER_PARAMS receiver;
    receiver.deliveryQueue = &m_records;
    if (!m_deliveryThread->Start("rtsp-delivery") || !m_commandThread->Start("rtsp-commands") ||
        !m_receiver->Start(m_session.get(), receiver)) {
        Close(false);
        return false;
    }
    return true;
}

void CRtspStreamClient::Close(bool teardown)
{
    if (m_receiver) {
        m_receiver->Close();
    }
    if (m_commandThread) {
        m_commandThread->StopAndJoin();
    }
    if (m_session) {
        m_session->Close(teardown);
    }
    if (m_deliveryThread) {
        m_deliveryThread->StopAndJoin();
    }
    m_receiver.reset();
    m_commandThread.reset();
    m_deliveryThread.reset();
    m_session.reset();
    m_records.RemoveAll();
    m_commands.RemoveAll();
}

bool CRtspStreamClient::StartBackChannel()
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return m_session && m_session->StartBackChannel();
}

bool CRtspStreamClient::StopBackChannel()
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return m_session && m_session->StopBackChannel();
}

bool CRtspStreamClient::SendBackChannelAudio(const uint8_t* audio, int length)
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return m_receiver && m_receiver->SendBackChannelAudio(audio, length);
}
