#include "audio/GroupAudioServer.h"

#include "core/Log.h"
#include "core/Tick.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A queued wave start owns its copy of the path (arg2).
void FreeGroupCommand(void* item, void*)
{
    std::unique_ptr<VDL_COMMAND_DATA> command(static_cast<VDL_COMMAND_DATA*>(item));
    if (command && command->code == VDL_CMD_TRANS_START && command->arg1 == CGroupAudioServer::kSourceWave) {
        std::unique_ptr<std::string> path(reinterpret_cast<std::string*>(command->arg2));
    }
}

}  // namespace

// ---- member threads

CGroupAudioServer::CDevice::CDevice(CBaseDev* device) : m_device(device) {}

CGroupAudioServer::CDevice::~CDevice()
{
    Stop();
    StopAndJoin();
}

void CGroupAudioServer::CDevice::Put(std::shared_ptr<const AUDIO_PACKET> packet)
{
    std::lock_guard lock(m_queueLock);
    if (m_queue.size() >= kMemberQueueLimit) {
        m_queue.pop_front();  // a member that cannot keep up loses its oldest audio, not memory
    }
    m_queue.push_back(std::move(packet));
    m_wake.notify_one();
}

void CGroupAudioServer::CDevice::Stop()
{
    CThread::Stop();
    std::lock_guard lock(m_queueLock);
    m_wake.notify_all();
}

size_t CGroupAudioServer::CDevice::GetQueued()
{
    std::lock_guard lock(m_queueLock);
    return m_queue.size();
}

bool CGroupAudioServer::CDevice::DoJob()
{
    std::shared_ptr<const AUDIO_PACKET> packet;
    {
        std::unique_lock lock(m_queueLock);
        m_wake.wait(lock, [&] { return IsStopRequested() || !m_queue.empty(); });
        if (IsStopRequested()) {
            return false;
        }
        packet = std::move(m_queue.front());
        m_queue.pop_front();
    }
    VDL_COMMAND_DATA command = VdlCommandRecord("", VDL_CMD_TALK_SEND_ENCODED, 0, packet->length,
                                                reinterpret_cast<int64_t>(packet->data.get()), 0);
    m_device->ExecCommand(&command);
    return true;
}

// ---- the group

CGroupAudioServer::CGroupAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CBaseDev(owner, info, callbacks)
{
    SetCommandFreeFunction(FreeGroupCommand);
}

CGroupAudioServer::~CGroupAudioServer()
{
    StopAndJoin();
    {
        CScopedLock lock(m_memberLock);
        for (const auto& [device, member] : m_members) {
            if (device->IsDeviceRunning()) {
                device->SendCommand(device->GetKey(), VDL_CMD_TRANS_STOP);
            }
        }
    }
    m_wave.Stop();
    m_microphone.Close();
    m_wave.StopAndJoin();
    {
        CScopedLock lock(m_memberLock);
        RestoreEncoderCallbacks();
    }
    StopDevices();
    std::lock_guard codec(m_codecLock);
    m_codec.reset();
}

int32_t CGroupAudioServer::ExecCommand(VDL_COMMAND_DATA* command)
{
    if (command->code == VDL_CMD_TRANS_START && command->arg1 == kSourceWave) {
        const char* path = reinterpret_cast<const char*>(command->arg2);
        auto copy = std::make_unique<std::string>(path != nullptr ? path : "");
        VDL_COMMAND_DATA queued = *command;
        queued.arg2 = reinterpret_cast<int64_t>(copy.release());
        return CBaseDev::ExecCommand(&queued);  // the queue owns the copy, also when it refuses
    }
    return CBaseDev::ExecCommand(command);
}

bool CGroupAudioServer::DoJob()
{
    VdlCommandPtr command = TakeCommand(CQueue::kInfinite);
    if (!command) {
        return true;  // woken to stop
    }
    switch (command->code) {
    case VDL_CMD_TRANS_START: {
        const auto* path = reinterpret_cast<const std::string*>(command->arg2);
        Start(static_cast<int>(command->arg1), command->arg1 == kSourceWave && path != nullptr ? *path : "",
              static_cast<int>(command->arg3));
        break;
    }
    case VDL_CMD_TRANS_STOP:
        CloseSource();
        break;
    case VDL_CMD_DEV_STOP:
        if (m_broadcasting) {
            CloseSource();
        }
        return false;
    default:
        break;
    }
    return true;
}

bool CGroupAudioServer::Start(int kind, const std::string& path, int repeat)
{
    if (kind < kSourceMicrophone || kind > kSourceEncoder) {
        return true;
    }
    // One source at a time: a running one ends before the next begins.
    if (m_broadcasting) {
        CloseSource();
    }
    m_sourceKind = kind;
    switch (kind) {
    case kSourceMicrophone:
        return OpenAudio();
    case kSourceWave:
        return OpenWave(path, repeat);
    default:
        return OpenEncDevice();
    }
}

void CGroupAudioServer::StartMembers()
{
    CScopedLock lock(m_memberLock);
    for (const auto& [device, member] : m_members) {
        const std::string key = device->GetKey();
        if (!device->IsDeviceRunning()) {
            device->SendCommand(key, VDL_CMD_DEV_START);
        }
        device->SendCommand(key, VDL_CMD_TRANS_START);
    }
}

void CGroupAudioServer::StopMembers()
{
    CScopedLock lock(m_memberLock);
    for (const auto& [device, member] : m_members) {
        if (device->IsDeviceRunning()) {
            device->SendCommand(device->GetKey(), VDL_CMD_TRANS_STOP);
        }
    }
}

int CGroupAudioServer::GetMemberCount()
{
    CScopedLock lock(m_memberLock);
    return static_cast<int>(m_members.size());
}

bool CGroupAudioServer::OpenCodec(const char* site)
{
    auto codec = std::make_shared<CSorvent>();
    const bool opened = codec->Open(34, 64000, 8000, 1, 16);
    {
        std::lock_guard lock(m_codecLock);
        m_codec = opened ? codec : nullptr;
    }
    if (!opened) {
        WriteLog(LogSite{__FILE__, site, __LINE__, nullptr}, "m_sorvent->Open()\r\n");
    }
    return opened;
}

bool CGroupAudioServer::OpenAudio()
{
    if (GetMemberCount() == 0) {
        return true;
    }
    StartMembers();
    if (!OpenCodec("CGroupAudioServer::OpenAudio")) {
        return false;
    }
    if (!m_microphone.Open(MakePcmFormat(8000, 1, 16), 2, kSlice, false, OnAudioCaptured, this)) {
        StopMembers();
        return false;
    }
    m_broadcasting = true;
    return true;
}

bool CGroupAudioServer::OpenWave(const std::string& path, int repeat)
{
    if (GetMemberCount() == 0) {
        return true;
    }
    StartMembers();
    if (!OpenCodec("CGroupAudioServer::OpenWave")) {
        return false;
    }
    m_pacing = 0;
    m_wave.SetRequiredFormat(8000, 1);
    if (!m_wave.Start(path, OnWaveData, OnWaveEnd, this, repeat)) {
        // A file that cannot be played is reported, and the members do not wait for audio.
        WriteLogLevel(ZEM_LOG_SITE("CGroupAudioServer::OpenWave"), 1,
                      "ERROR - OpenWave( %s ) failed: not an 8 kHz mono 16-bit wave file.\r\n", path.c_str());
        StopMembers();
        return false;
    }
    WriteLog(ZEM_LOG_SITE("CGroupAudioServer::OpenWave"), "OpenWave( %s ), repeat = %d\r\n", path.c_str(), repeat);
    m_broadcasting = true;
    return true;
}

bool CGroupAudioServer::OpenEncDevice()
{
    if (GetMemberCount() == 0) {
        return true;
    }
    CBaseDev* encoder = nullptr;
    {
        CScopedLock lock(m_memberLock);
        encoder = m_encoderDevice;
        if (encoder != nullptr && !m_callbacksReplaced) {
            VDL_CALLBACK_INFO mine;
            mine.onData = OnEncDeviceMedia;
            mine.onCommandDone = OnEncDeviceCommandDone;
            mine.onStatus = OnEncDeviceStatus;
            mine.user = this;
            m_savedCallbacks = encoder->ReplaceCallbacks(mine);
            m_callbacksReplaced = true;
        }
    }
    if (encoder == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CGroupAudioServer::OpenEncDevice"), 1, "Enc device is not exist!\r\n");
        return false;
    }
    StartMembers();
    const std::string key = encoder->GetKey();
    if (!encoder->IsDeviceRunning()) {
        encoder->SendCommand(key, VDL_CMD_DEV_START);
    }
    encoder->SendCommand(key, VDL_CMD_LIVE_OPEN_AUD);
    m_broadcasting = true;
    return true;
}

void CGroupAudioServer::RestoreEncoderCallbacks()
{
    if (m_encoderDevice != nullptr && m_callbacksReplaced) {
        m_encoderDevice->ReplaceCallbacks(m_savedCallbacks);
    }
    m_callbacksReplaced = false;
}

void CGroupAudioServer::CloseSource()
{
    if (GetMemberCount() == 0) {
        m_broadcasting = false;
        return;
    }
    switch (m_sourceKind.load()) {
    case kSourceMicrophone:
        m_microphone.Close();
        break;
    case kSourceWave:
        m_wave.Stop();
        if (!m_wave.Wait(3)) {
            m_wave.StopAndJoin();
        }
        break;
    case kSourceEncoder: {
        CScopedLock lock(m_memberLock);
        if (m_encoderDevice != nullptr) {
            const std::string key = m_encoderDevice->GetKey();
            m_encoderDevice->SendCommand(key, VDL_CMD_LIVE_CLOSE_AUD);
            if (m_encoderDevice->IsDeviceRunning()) {
                m_encoderDevice->SendCommand(key, VDL_CMD_DEV_STOP);
            }
            RestoreEncoderCallbacks();
        }
        break;
    }
    default:
        break;
    }
    StopMembers();
    m_broadcasting = false;
}

bool CGroupAudioServer::EncodeAndDistribute(const uint8_t* slice)
{
    std::shared_ptr<CSorvent> codec;
    {
        std::lock_guard lock(m_codecLock);
        codec = m_codec;
    }
    if (!codec) {
        return false;
    }
    AC_CODEC_DATA job{};
    job.input = slice;
    job.inputLength = kSlice;
    if (codec->Encode(&job) == 0 || job.output == nullptr || job.outputLength <= 0) {
        return false;
    }
    if (job.outputLength > kStagingSize) {
        WriteLogLevel(ZEM_LOG_SITE("CGroupAudioServer::EncodeAndDistribute"), 1,
                      "ERROR - %d encoded bytes do not fit the staging buffer.\r\n", job.outputLength);
        return false;
    }
    std::memcpy(m_staging, job.output, static_cast<size_t>(job.outputLength));
    Distribute(m_staging, job.outputLength);
    return true;
}

bool CGroupAudioServer::Distribute(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0) {
        return false;
    }
    CScopedLock lock(m_memberLock);
    if (m_members.empty()) {
        return false;
    }
    auto packet = std::make_shared<AUDIO_PACKET>();
    packet->data = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    packet->length = length;
    std::memcpy(packet->data.get(), data, static_cast<size_t>(length));
    std::shared_ptr<const AUDIO_PACKET> shared = std::move(packet);
    for (const auto& [device, member] : m_members) {
        member->Put(shared);
    }
    return true;
}

void CGroupAudioServer::OnAudioCaptured(const uint8_t* data, int length, void* user)
{
    auto* group = static_cast<CGroupAudioServer*>(user);
    for (int offset = 0; offset + kSlice <= length; offset += kSlice) {
        group->EncodeAndDistribute(data + offset);
    }
}

void CGroupAudioServer::OnWaveData(const uint8_t* data, int length, void* user, int firstBlock, CWCapThread* reader)
{
    auto* group = static_cast<CGroupAudioServer*>(user);
    for (int offset = 0; offset + kSlice <= length; offset += kSlice) {
        if (reader != nullptr && reader->IsStopRequested()) {
            return;
        }
        const bool produced = group->EncodeAndDistribute(data + offset);
        if (firstBlock != 0) {
            continue;  // half a second goes out at once
        }
        if (produced && group->m_pacing != 0) {
            group->m_pacing += kSliceMs;
        }
        if (group->m_pacing != 0 && group->m_pacing > GetTickCount64() + kAheadMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kAheadMs));
        }
    }
    if (firstBlock != 0 || group->m_pacing == 0) {
        group->m_pacing = GetTickCount64();
    }
}

void CGroupAudioServer::OnWaveEnd(void* user)
{
    static_cast<CGroupAudioServer*>(user)->RaiseWaveEnd();
}

int32_t CGroupAudioServer::OnEncDeviceMedia(VDL_STREAM_DATA* record, void* user)
{
    if (record != nullptr && record->kind == VDL_KIND_AUDIO) {
        static_cast<CGroupAudioServer*>(user)->Distribute(record->audio.data, record->audio.size);
    }
    return 1;
}

void CGroupAudioServer::OnEncDeviceCommandDone(VDL_COMMAND_DATA*, void*) {}

int32_t CGroupAudioServer::OnEncDeviceStatus(VDL_NOTIFY_DATA*, void*)
{
    return 1;
}

int32_t CGroupAudioServer::AddEncDev(CBaseDev* device)
{
    if (device == nullptr) {
        return VDL_RESULT_FAILED;
    }
    CScopedLock lock(m_memberLock);
    if (m_encoderDevice != nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CGroupAudioServer::AddEncDev"), 1, "Enc Device is already exist!\r\n");
        return VDL_RESULT_FAILED;
    }
    m_encoderDevice = device;
    return VDL_RESULT_OK;
}

int32_t CGroupAudioServer::AddDevice(CBaseDev* device)
{
    if (device == nullptr) {
        return VDL_RESULT_FAILED;
    }
    CScopedLock lock(m_memberLock);
    if (m_members.count(device) != 0) {
        return VDL_RESULT_FAILED;
    }
    auto member = std::make_shared<CDevice>(device);
    member->SetName("GAServer::CDevice-" + device->GetKey());
    if (!member->Start("GAServer::CDevice-" + device->GetKey())) {
        return VDL_RESULT_FAILED;
    }
    m_members.emplace(device, std::move(member));
    return VDL_RESULT_OK;
}

void CGroupAudioServer::RemoveDevice(CBaseDev* device)
{
    std::shared_ptr<CDevice> member;
    {
        CScopedLock lock(m_memberLock);
        if (device != nullptr && device == m_encoderDevice) {
            // The group's callbacks must not stay in a device it no longer knows.
            RestoreEncoderCallbacks();
            m_encoderDevice = nullptr;
            return;
        }
        auto it = m_members.find(device);
        if (it == m_members.end()) {
            return;
        }
        member = std::move(it->second);
        m_members.erase(it);
    }
    member->Stop();
    member->Wait(2);
}

int32_t CGroupAudioServer::StopDevices()
{
    std::vector<std::shared_ptr<CDevice>> members;
    {
        CScopedLock lock(m_memberLock);
        for (auto& [device, member] : m_members) {
            member->Stop();
            members.push_back(std::move(member));
        }
        m_members.clear();
    }
    for (const auto& member : members) {
        member->Wait(2);
    }
    return VDL_RESULT_OK;
}
