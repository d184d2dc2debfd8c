#include "device/VDL.h"

#include "core/Log.h"
#include "device/AudioGroup.h"
#include "device/BaseDev.h"
#include "device/RTPDev.h"
#include "device/RTPLive.h"
#include "device/makers/HitronNVRPB.h"
#include "device/xun/TovarinXUNPB.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

std::mutex g_vdlCreatorLock;

std::unordered_map<int32_t, VdlDeviceCreator>& VdlCreators()
{
    static std::unordered_map<int32_t, VdlDeviceCreator> creators;
    return creators;
}

// A key as the layer compares keys: at most 511 characters.
std::string VdlKey(const char* key)
{
    return key == nullptr ? std::string() : std::string(key, strnlen(key, kVdlKeySize - 1));
}

const char* VdlVendorTypeName(int32_t type)
{
    switch (type) {
    case VDL_DEV_CELLINX_AUDIO:
        return "Cellinx audio server";
    case VDL_DEV_AXIS_AUDIO:
        return "Axis audio server";
    case VDL_DEV_HITRON_PB:
        return "Hitron recorder playback";
    case VDL_DEV_GROUP_AUDIO:
        return "audio group";
    default:
        return nullptr;
    }
}

struct VdlDelivery {
    VDL_COMMAND_DATA* command;
    bool linked;
};

int VdlDeliverLocked(const std::string& key, void* item, void* v1, void*)
{
    auto* device = static_cast<CBaseDev*>(item);
    auto* delivery = static_cast<VdlDelivery*>(v1);
    VDL_COMMAND_DATA* command = delivery->command;
    if (delivery->linked && (command->code == VDL_CMD_LIVE_OPEN_AUD || command->code == VDL_CMD_TALK)) {
        // The stream id and channel of the opener, for the linked device's stream.
        if (auto* camera = dynamic_cast<CRTPDev*>(device)) {
            camera->TakeLinkedStream(command->code == VDL_CMD_LIVE_OPEN_AUD ? command->arg1 : command->arg3);
        }
    }
    if (!device->IsDeviceRunning()) {
        device->SendCommand(key, VDL_CMD_DEV_START);
    }
    command->result = device->ExecCommand(command);
    return 1;
}

int VdlCopyInfoLocked(const std::string&, void* item, void* v1, void*)
{
    *static_cast<VDL_DEVICE_INFO*>(v1) = static_cast<CBaseDev*>(item)->GetInfo();
    return 1;
}

struct VdlAddressMatch {
    const char* address;
    int64_t port;
    VDL_DEVICE_INFO* out;
    bool found;
};

int VdlMatchAddress(const std::string&, void* item, void* v1, void*, void*, void*)
{
    auto* match = static_cast<VdlAddressMatch*>(v1);
    const VDL_DEVICE_INFO& info = static_cast<CBaseDev*>(item)->GetInfo();
    if (std::strcmp(info.address, match->address) == 0 && info.port == match->port) {
        *match->out = info;
        match->found = true;
        return 0;  // the first match
    }
    return 1;
}

struct VdlCollected {
    std::vector<std::pair<std::string, CBaseDev*>> devices;
};

int VdlCollect(const std::string& key, void* item, void* v1, void*, void*, void*)
{
    static_cast<VdlCollected*>(v1)->devices.emplace_back(key, static_cast<CBaseDev*>(item));
    return 1;
}

int VdlSendTimeout(const std::string& key, void* item, void* v1, void*, void*, void*)
{
    static_cast<CBaseDev*>(item)->SendCommand(key, VDL_CMD_GLB_VLOSS_TIMEOUT, *static_cast<int64_t*>(v1));
    return 1;
}

}  // namespace

CVDL::CVDL()
{
    m_table.SetFreeFunction(FreeDevice, this);
    m_deletions.SetFreeCallback(FreeDevice, this);
}

CVDL::~CVDL()
{
    Close();
}

void CVDL::RegisterDeviceType(int32_t type, VdlDeviceCreator creator)
{
    std::lock_guard lock(g_vdlCreatorLock);
    if (creator != nullptr) {
        VdlCreators()[type] = creator;
    } else {
        VdlCreators().erase(type);
    }
}

uint32_t CVDL::HashKey(std::string_view key)
{
    uint32_t hash = 0;
    for (unsigned char c : key) {
        hash = (hash << 4) + c;
        const uint32_t high = hash & 0xF0000000u;
        if (high != 0) {
            hash ^= high >> 24;
        }
        hash &= ~high;
    }
    return hash;
}

bool CVDL::IsPrimeBucketCount(int count)
{
    if (count < 2) {
        return false;
    }
    for (int d = 2; d <= count / 2; ++d) {
        if (count % d == 0) {
            return false;
        }
    }
    return true;
}

bool CVDL::Open(const VDL_CALLBACK_INFO& callbacks)
{
    CScopedLock lock(m_mainLock);
    const int count = CStrHashTable::GetProcessBucketCount();
    if (count > 0 && !IsPrimeBucketCount(count)) {
        return false;
    }
    m_table.SetFreeFunction(FreeDevice, this);
    m_deletions.Open();
    m_deletions.SetFreeCallback(FreeDevice, this);
    m_callbacks = callbacks;
    return true;
}

void CVDL::Close()
{
    CloseAll();
    CScopedLock lock(m_mainLock);
    m_table.RemoveAll();
    m_deletions.Close();  // devices still running are waited for here
}

int CVDL::Command(const std::string& key, int32_t code, int64_t arg1, int64_t arg2, int64_t arg3)
{
    VDL_COMMAND_DATA command = VdlCommandRecord(key, code, arg1, arg2, arg3);
    return Command(&command);
}

int CVDL::Command(VDL_COMMAND_DATA* command)
{
    if (command == nullptr) {
        return 0;
    }
    const std::string key = VdlKey(command->key);
    switch (command->code) {
    case VDL_CMD_GLB_ADD_DEV:
        return AddDevice(reinterpret_cast<const VDL_DEVICE_INFO*>(command->arg1), false);
    case VDL_CMD_GLB_DEL_DEV:
        return DeleteDevice(key);
    case VDL_CMD_GLB_CLOSE_ALL:
        return CloseAll();
    case VDL_CMD_GLB_DELETE_ALL: {
        CScopedLock lock(m_mainLock);
        return DeleteAll();
    }
    case VDL_CMD_GLB_NONE:
        return 0;
    case VDL_CMD_GLB_GET_DEV_INFO:
        return GetDeviceInfo(reinterpret_cast<const char*>(command->arg1),
                             reinterpret_cast<VDL_DEVICE_INFO*>(command->arg2));
    case VDL_CMD_GLB_FIND_BY_ADDRESS:
        return FindByAddress(reinterpret_cast<const char*>(command->arg1), command->arg2,
                             reinterpret_cast<VDL_DEVICE_INFO*>(command->arg3));
    case VDL_CMD_GLB_ADD_LINK:
        return AddLink(key, static_cast<int32_t>(command->arg1), reinterpret_cast<const char*>(command->arg2));
    case VDL_CMD_GLB_REMOVE_LINKS:
        return RemoveLinks(key, static_cast<int32_t>(command->arg1));
    case VDL_CMD_GLB_CLEAR_LINKS: {
        CScopedLock lock(m_mainLock);
        m_links.clear();
        return 1;
    }
    case VDL_CMD_GLB_ADD_AUDIO_GROUP:
        return AddDevice(reinterpret_cast<const VDL_DEVICE_INFO*>(command->arg1), true);
    case VDL_CMD_GLB_DEL_AUDIO_GROUP:
        return DeleteGroup(key);
    case VDL_CMD_GLB_ADD_TO_GROUP:
        return AddToGroup(command, key);
    case VDL_CMD_GLB_REMOVE_FROM_GROUP:
        return RemoveFromGroup(command, key, reinterpret_cast<const char*>(command->arg1));
    case VDL_CMD_GLB_EMPTY_GROUP:
        return RemoveFromGroup(command, key, nullptr);
    case VDL_CMD_GLB_WAIT_GROUP_AUDIO:
        return WaitForGroupAudio(key);
    case VDL_CMD_GLB_VLOSS_TIMEOUT:
        return SetVideoLossTimeout(command->arg1);
    case VDL_CMD_LIVE_OPEN_AUD:
    case VDL_CMD_LIVE_CLOSE_AUD:
    case VDL_CMD_TALK: {
        const int linked = DeliverLinked(command, key, command->code == VDL_CMD_TALK ? kLinkTalk : kLinkAudio);
        return linked >= 0 ? linked : Deliver(command, key);
    }
    default:
        return Deliver(command, key);
    }
}

std::unique_ptr<CBaseDev> CVDL::CreateDevice(const VDL_DEVICE_INFO& info, bool group)
{
    // Audio groups come only through their own command.
    if (group != (info.type == VDL_DEV_GROUP_AUDIO)) {
        return nullptr;
    }
    if (info.type == VDL_DEV_RTSP_CAMERA) {
        return std::make_unique<CRTPDev>(this, info, m_callbacks);
    }
    if (info.type == VDL_DEV_HITRON_PB) {
        return CHitronNVRPB::Create(this, info, m_callbacks);
    }
    if (info.type == VDL_DEV_XUN_PB) {
        return CTovarinXUNPB::Create(this, info, m_callbacks);
    }
    VdlDeviceCreator creator = nullptr;
    {
        std::lock_guard lock(g_vdlCreatorLock);
        auto it = VdlCreators().find(info.type);
        creator = it == VdlCreators().end() ? nullptr : it->second;
    }
    if (creator != nullptr) {
        return creator(this, info, m_callbacks);
    }
    if (const char* name = VdlVendorTypeName(info.type)) {
        WriteLogLevel(ZEM_LOG_SITE("CVDL::CreateDevice"), 1,
                      "ERROR - Device %s of type %d (%s) not added: its vendor library is not available.\r\n",
                      VdlKey(info.key).c_str(), info.type, name);
    }
    return nullptr;
}

int CVDL::AddDevice(const VDL_DEVICE_INFO* info, bool group)
{
    if (info == nullptr) {
        return 0;
    }
    CScopedLock lock(m_mainLock);
    std::unique_ptr<CBaseDev> device = CreateDevice(*info, group);
    if (!device) {
        return 0;
    }
    const std::string key = VdlKey(info->key);
    const uint32_t bucket = HashKey(key);
    if (m_table.Lookup(bucket, key) != nullptr || m_table.InsertLocked(bucket, key, device.get()) == 0) {
        return 0;  // the new device goes; its thread never ran
    }
    device.release();
    return 1;
}

int CVDL::DeleteDevice(const std::string& key)
{
    CScopedLock lock(m_mainLock);
    m_links.erase(key);
    auto* device = static_cast<CBaseDev*>(m_table.Remove(HashKey(key), key));
    if (device == nullptr) {
        return 0;
    }
    if (device->IsDeviceRunning()) {
        device->SendCommand(key, VDL_CMD_DEV_STOP);
    }
    PassToDeletion(device);
    return 1;
}

int CVDL::DeleteAll()
{
    VdlCollected collected;
    m_table.ForEach(VdlCollect, &collected, nullptr, nullptr, nullptr);
    int result = 1;
    for (const auto& [key, device] : collected.devices) {
        if (m_table.Remove(HashKey(key), key) != device) {
            continue;
        }
        // Out of the table, nothing starts its thread any more: stop it when it runs.
        if (device->IsDeviceRunning() && device->SendCommand(key, VDL_CMD_DEV_STOP) != VDL_RESULT_OK) {
            result = 0;
        }
        PassToDeletion(device);
    }
    return result;
}

int CVDL::CloseAll()
{
    CScopedLock lock(m_mainLock);
    if (DeleteAll() == 0) {
        return 0;
    }
    m_links.clear();
    for (int pass = 0; pass < kCloseAllPasses && m_deletions.GetCount() > 0; ++pass) {
        SweepDeletions(false);
        if (m_deletions.GetCount() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (const int left = m_deletions.GetCount(); left > 0) {
        WriteLogLevel(ZEM_LOG_SITE("CVDL::CloseAll"), 1,
                      "ERROR - %d device(s) still running after %d passes; kept until they end.\r\n", left,
                      kCloseAllPasses);
    }
    m_table.RemoveAll();
    return 1;
}

void CVDL::PassToDeletion(CBaseDev* device)
{
    SweepDeletions(true);
    if (!m_deletions.Put(device)) {
        FreeDevice(device, this);
    }
}

void CVDL::SweepDeletions(bool stopAtRunning)
{
    const int count = m_deletions.GetCount();
    for (int i = 0; i < count; ++i) {
        auto* device = static_cast<CBaseDev*>(m_deletions.Get(false, 0));
        if (device == nullptr) {
            break;
        }
        if (device->IsDeviceRunning()) {
            if (!m_deletions.Put(device)) {
                FreeDevice(device, this);
            }
            if (stopAtRunning) {
                break;
            }
            continue;
        }
        std::unique_ptr<CBaseDev> ended(device);  // its thread has ended: the destructor only joins it
    }
}

void CVDL::FreeDevice(void* item, void*)
{
    std::unique_ptr<CBaseDev> device(static_cast<CBaseDev*>(item));
    if (!device) {
        return;
    }
    if (device->IsDeviceRunning()) {
        device->SendCommand(device->GetKey(), VDL_CMD_DEV_STOP);
    }
    // However long it takes (logged after 2 s): the device goes only once its thread has ended.
    device->StopAndJoin();
}

int CVDL::Deliver(VDL_COMMAND_DATA* command, const std::string& key)
{
    VdlDelivery delivery{command, false};
    if (m_table.CallLocked(HashKey(key), key, VdlDeliverLocked, &delivery, nullptr) == 0) {
        command->result = VDL_RESULT_NO_DEVICE;
        return 0;
    }
    return command->result == VDL_RESULT_OK ? 1 : 0;
}

int CVDL::DeliverLinked(VDL_COMMAND_DATA* command, const std::string& key, int32_t kind)
{
    const std::string linked = FindDevLink(key, kind);
    if (linked.empty()) {
        return -1;
    }
    VDL_COMMAND_DATA redirected = *command;
    CopyVdlText(redirected.key, linked);
    VdlDelivery delivery{&redirected, true};
    if (m_table.CallLocked(HashKey(linked), linked, VdlDeliverLocked, &delivery, nullptr) == 0) {
        command->result = VDL_RESULT_NO_DEVICE;
        return 0;
    }
    command->result = redirected.result;
    return 1;
}

std::string CVDL::FindDevLink(const std::string& key, int32_t kind)
{
    CScopedLock lock(m_mainLock);
    auto links = m_links.find(key);
    if (links == m_links.end()) {
        return std::string();
    }
    auto link = links->second.find(kind);
    if (link == links->second.end()) {
        return std::string();
    }
    if (m_table.Lookup(HashKey(link->second), link->second) != nullptr) {
        return link->second;
    }
    WriteLogLevel(ZEM_LOG_SITE("CVDL::FindDevLink"), 1, "ERROR - Can't find associated device in VDL devices.(%s)\r\n",
                  link->second.c_str());
    return std::string();
}

int CVDL::GetDeviceInfo(const char* key, VDL_DEVICE_INFO* out)
{
    if (key == nullptr || out == nullptr) {
        return 0;
    }
    const std::string name = VdlKey(key);
    return m_table.CallLocked(HashKey(name), name, VdlCopyInfoLocked, out, nullptr);
}

int CVDL::FindByAddress(const char* address, int64_t port, VDL_DEVICE_INFO* out)
{
    if (address == nullptr || out == nullptr) {
        return 0;
    }
    VdlAddressMatch match{address, port, out, false};
    m_table.ForEach(VdlMatchAddress, &match, nullptr, nullptr, nullptr);
    return match.found ? 1 : 0;
}

int CVDL::AddLink(const std::string& key, int32_t kind, const char* linked)
{
    const std::string target = VdlKey(linked);
    if (target.empty()) {
        return 0;
    }
    CScopedLock lock(m_mainLock);
    m_links[key][kind] = target;
    return 1;
}

int CVDL::RemoveLinks(const std::string& key, int32_t kind)
{
    CScopedLock lock(m_mainLock);
    auto links = m_links.find(key);
    if (links != m_links.end()) {
        if (kind <= 0) {
            links->second.clear();
        } else {
            links->second.erase(kind);
        }
        if (links->second.empty()) {
            m_links.erase(links);
        }
    }
    return 1;
}

int CVDL::SetVideoLossTimeout(int64_t seconds)
{
    CRTPLive::SetVideoLossTimeout(static_cast<int32_t>(seconds));
    m_table.ForEach(VdlSendTimeout, &seconds, nullptr, nullptr, nullptr);
    return 1;
}

CBaseDev* CVDL::FindDevice(const std::string& key)
{
    return static_cast<CBaseDev*>(m_table.Lookup(HashKey(key), key));
}

// Audio groups. The main lock keeps the devices looked up from being deleted meanwhile.

int CVDL::DeleteGroup(const std::string& key)
{
    CScopedLock lock(m_mainLock);
    auto* group = static_cast<CBaseDev*>(m_table.Remove(HashKey(key), key));
    if (group == nullptr) {
        return 0;
    }
    if (group->IsDeviceRunning()) {
        group->SendCommand(key, VDL_CMD_DEV_STOP);
    }
    if (IAudioGroup* audio = AsAudioGroup(group)) {
        audio->StopDevices();
    }
    PassToDeletion(group);
    return 1;
}

CBaseDev* CVDL::FindForGroup(const std::string& key, const char* site, const char* what)
{
    CBaseDev* device = FindDevice(key);
    if (device == nullptr) {
        WriteLogLevel(LogSite{__FILE__, site, __LINE__, nullptr}, 1, "m_table.Find(%s) for a %s failed..\r\n",
                      key.c_str(), what);
    }
    return device;
}

IAudioGroup* CVDL::AsAudioGroup(CBaseDev* device)
{
    return device->GetInfo().type == VDL_DEV_GROUP_AUDIO ? dynamic_cast<IAudioGroup*>(device) : nullptr;
}

int CVDL::AddToGroup(VDL_COMMAND_DATA* command, const std::string& key)
{
    CScopedLock lock(m_mainLock);
    const char* site = "CVDL::AddDevToGroup";
    CBaseDev* group = FindForGroup(key, site, "group");
    CBaseDev* member = group == nullptr ? nullptr
                                        : FindForGroup(VdlKey(reinterpret_cast<const char*>(command->arg1)), site,
                                                       "device");
    IAudioGroup* audio = member == nullptr ? nullptr : AsAudioGroup(group);
    if (audio == nullptr) {
        return 0;
    }
    command->result = command->arg2 != 0 ? audio->AddEncDev(member) : audio->AddDevice(member);
    return command->result == VDL_RESULT_OK ? 1 : 0;
}

int CVDL::RemoveFromGroup(VDL_COMMAND_DATA* command, const std::string& key, const char* member)
{
    CScopedLock lock(m_mainLock);
    const char* site = "CVDL::RemoveDevInGroup";
    CBaseDev* group = FindForGroup(key, site, "group device");
    if (group == nullptr) {
        return 0;
    }
    CBaseDev* device = nullptr;
    if (member != nullptr &&
        (device = FindForGroup(VdlKey(member), site, "sub device")) == nullptr) {
        return 0;
    }
    IAudioGroup* audio = AsAudioGroup(group);
    if (audio == nullptr) {
        return 0;
    }
    if (device == nullptr) {
        command->result = audio->StopDevices();
        return command->result == VDL_RESULT_OK ? 1 : 0;
    }
    audio->RemoveDevice(device);
    return 1;
}

int CVDL::WaitForGroupAudio(const std::string& key)
{
    int32_t type = 0;
    {
        CScopedLock lock(m_mainLock);
        CBaseDev* group =
            FindForGroup(key, "CVDL::WaitToStopAudioTrans", "group device");
        if (group == nullptr) {
            return 0;
        }
        type = group->GetInfo().type;
    }
    if (type == VDL_DEV_GROUP_AUDIO) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return 1;
}
