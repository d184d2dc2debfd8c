#pragma once
// The device layer's front. An owner (a live or playback receiver) opens it with its callback block,
// adds devices by their description and type code, and sends them commands through Command; the
// devices answer through the callbacks. Each owner has a front of its own.
//
// Devices live in a table of 257 buckets under their keys. A command for a device runs under its
// key's bucket lock (the device's thread is started on first use); removed devices wait in the
// deletion queue and are destroyed only once their threads have ended. Close joins every device
// still there without a time limit (logged when slow), so no device thread outlives the front or
// calls the owner's callbacks after Close.

#include "core/Lock.h"
#include "core/Queue.h"
#include "core/StrHashTable.h"
#include "device/VdlData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class CBaseDev;
class CVDL;
class IAudioGroup;

// Makes the device of one type for a front; none when it cannot.
using VdlDeviceCreator = std::unique_ptr<CBaseDev> (*)(CVDL* owner, const VDL_DEVICE_INFO& info,
                                                       const VDL_CALLBACK_INFO& callbacks);

class CVDL {
public:
    static constexpr int kCloseAllPasses = 100;  // of 100 ms
    static constexpr int32_t kLinkAudio = 1;     // redirects live audio open and close
    static constexpr int32_t kLinkTalk = 2;      // redirects talk

    CVDL();
    // Closes first when the owner did not.
    virtual ~CVDL();
    CVDL(const CVDL&) = delete;
    CVDL& operator=(const CVDL&) = delete;

    // Takes the callback block every device gets a copy of. False when the table's bucket count is
    // not prime.
    bool Open(const VDL_CALLBACK_INFO& callbacks);
    // CloseAll, then destroys what is left, waiting for every device thread to end.
    void Close();

    // 1 success, 0 failure; a device's own result code is left in `result` (1 when no device has
    // the key).
    int Command(VDL_COMMAND_DATA* command);
    int Command(const std::string& key, int32_t code, int64_t arg1 = 0, int64_t arg2 = 0, int64_t arg3 = 0);

    // Stops and removes every device and the links, then gives their threads 100 passes of 100 ms to
    // end. A device still running after that stays in the deletion queue, not destroyed. 0 when a
    // device refused its stop command.
    int CloseAll();
    // The key of the device linked to the key for the kind, when that device exists; else empty.
    std::string FindDevLink(const std::string& key, int32_t kind);

    // The device types of other subsystems (vendor devices, recorder playback, audio groups) are
    // created through creators registered here; the RTSP camera is built in.
    static void RegisterDeviceType(int32_t type, VdlDeviceCreator creator);
    // The key's bucket: the ELF hash of its bytes.
    static uint32_t HashKey(std::string_view key);
    static bool IsPrimeBucketCount(int count);

private:
    std::unique_ptr<CBaseDev> CreateDevice(const VDL_DEVICE_INFO& info, bool group);
    int AddDevice(const VDL_DEVICE_INFO* info, bool group);
    int DeleteDevice(const std::string& key);
    // Under the main lock: stops every device and passes it to the deletion step.
    int DeleteAll();
    // Under the key's bucket lock: starts the device's thread when needed and runs the command.
    int Deliver(VDL_COMMAND_DATA* command, const std::string& key);
    // Redirects an audio or talk command along a link of the kind; -1 when the key has none.
    int DeliverLinked(VDL_COMMAND_DATA* command, const std::string& key, int32_t kind);
    int GetDeviceInfo(const char* key, VDL_DEVICE_INFO* out);
    int FindByAddress(const char* address, int64_t port, VDL_DEVICE_INFO* out);
    int AddLink(const std::string& key, int32_t kind, const char* linked);
    int RemoveLinks(const std::string& key, int32_t kind);
    int SetVideoLossTimeout(int64_t seconds);

    int DeleteGroup(const std::string& key);
    int AddToGroup(VDL_COMMAND_DATA* command, const std::string& key);
    int RemoveFromGroup(VDL_COMMAND_DATA* command, const std::string& key, const char* member);
    int WaitForGroupAudio(const std::string& key);

    // The deletion step: destroys the queued devices whose threads ended (up to the first still
    // running), then queues the device.
    void PassToDeletion(CBaseDev* device);
    // One look at every queued device; `stopAtRunning`: the look ends at the first running one.
    void SweepDeletions(bool stopAtRunning);
    CBaseDev* FindDevice(const std::string& key);
    // The device, or none with "m_table.Find(<key>) for a <what> failed.." logged.
    CBaseDev* FindForGroup(const std::string& key, const char* site, const char* what);
    // The group side of an audio-group device; none for any other device.
    static IAudioGroup* AsAudioGroup(CBaseDev* device);

    // The table's and the deletion queue's free function: stops the device and destroys it, waiting
    // for its thread.
    static void FreeDevice(void* item, void* user);

    VDL_CALLBACK_INFO m_callbacks;
    CStrHashTable m_table;
    CQueue m_deletions;
    std::map<std::string, std::map<int32_t, std::string>> m_links;
    CLock m_mainLock;  // adding, deleting, closing all, links, group membership
};
