#pragma once
// A broadcast group (device type 50000): one audio source at a time (the microphone, a wave file, or
// the live audio of an encoder device) encoded once as G.711 mu-law and handed to every member device
// through a thread of its own per member ("GAServer::CDevice-<member key>"), so that a slow or
// unreachable member never delays the others. Members get each packet as an audio-data command
// (0x104306) on their member thread.
//
// Commands on the group's own queue: 0x104308 start (arg1 kind: 0 microphone, 1 wave file with the
// path text in arg2 and the repeat flag in arg3, 2 encoder device), 0x104309 stop, 0x100101 close.
// The group raises 40001 when a wave file without repeat has ended; it keeps broadcasting until told to
// stop.
//
// Locks: the member lock guards the member map, the encoder device and every distribution; each member
// queue has its own lock, taken after the member lock. No delivery runs under the member lock.

#include "audio/ACap.h"
#include "audio/Sorvent.h"
#include "audio/WCapThread.h"
#include "core/Lock.h"
#include "device/AudioGroup.h"
#include "device/BaseDev.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// One encoded packet shared by every member queue; freed with the last reference.
struct AUDIO_PACKET {
    std::unique_ptr<uint8_t[]> data;
    int length = 0;
};

class CGroupAudioServer : public CBaseDev, public IAudioGroup {
public:
    static constexpr int kSourceMicrophone = 0;
    static constexpr int kSourceWave = 1;
    static constexpr int kSourceEncoder = 2;
    static constexpr int kSlice = 320;             // 20 ms of 8 kHz 16-bit mono
    static constexpr int kStagingSize = 4096;
    static constexpr uint64_t kSliceMs = 20;
    static constexpr uint64_t kAheadMs = 30;
    // Packets a member keeps waiting at most (10 s); beyond, its oldest go.
    static constexpr size_t kMemberQueueLimit = 500;

    // One member's delivery thread.
    class CDevice : public CThread {
    public:
        explicit CDevice(CBaseDev* device);
        ~CDevice() override;
        // Appends the packet and wakes the thread; the oldest waiting packet goes when the queue is full.
        void Put(std::shared_ptr<const AUDIO_PACKET> packet);
        // Sets the stop flag and wakes the thread.
        void Stop() override;
        CBaseDev* GetDevice() const { return m_device; }
        size_t GetQueued();

    protected:
        bool DoJob() override;

    private:
        CBaseDev* const m_device;
        std::mutex m_queueLock;
        std::condition_variable m_wake;
        std::deque<std::shared_ptr<const AUDIO_PACKET>> m_queue;
    };

    CGroupAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    // Stops the group's thread, the members' transmission, the source and the member threads.
    ~CGroupAudioServer() override;

    // A wave start gets a copy of its path text, so that the caller's text need not outlive the queue.
    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;

    // IAudioGroup: 0 done, 2 refused (no device, or already a member / an encoder already set).
    int32_t AddEncDev(CBaseDev* device) override;
    int32_t AddDevice(CBaseDev* device) override;
    void RemoveDevice(CBaseDev* device) override;
    int32_t StopDevices() override;

    // One packet to every member; false without members.
    bool Distribute(const uint8_t* data, int length);

    int GetMemberCount();
    int GetSourceKind() const { return m_sourceKind.load(); }
    bool IsBroadcasting() const { return m_broadcasting.load(); }

protected:
    bool DoJob() override;

private:
    bool Start(int kind, const std::string& path, int repeat);
    bool OpenAudio();
    bool OpenWave(const std::string& path, int repeat);
    bool OpenEncDevice();
    // Stops the running source by its kind, then the members' transmission.
    void CloseSource();
    void StartMembers();
    void StopMembers();
    // A new codec for the source about to start: G.711 mu-law, 64 kbit/s, 8 kHz mono 16-bit.
    bool OpenCodec(const char* site);
    // Encodes one 320-byte slice and distributes the output; true when output came.
    bool EncodeAndDistribute(const uint8_t* slice);
    // Gives the encoder device its own callbacks back.
    void RestoreEncoderCallbacks();

    static void OnAudioCaptured(const uint8_t* data, int length, void* user);
    static void OnWaveData(const uint8_t* data, int length, void* user, int firstBlock, CWCapThread* reader);
    static void OnWaveEnd(void* user);
    static int32_t OnEncDeviceMedia(VDL_STREAM_DATA* record, void* user);
    static void OnEncDeviceCommandDone(VDL_COMMAND_DATA* command, void* user);
    static int32_t OnEncDeviceStatus(VDL_NOTIFY_DATA* status, void* user);

    CLock m_memberLock;
    std::map<CBaseDev*, std::shared_ptr<CDevice>> m_members;
    CBaseDev* m_encoderDevice = nullptr;
    bool m_callbacksReplaced = false;
    VDL_CALLBACK_INFO m_savedCallbacks;

    CACapThread m_microphone;
    CWCapThread m_wave;
    std::mutex m_codecLock;
    std::shared_ptr<CSorvent> m_codec;
    std::atomic<int> m_sourceKind{-1};
    std::atomic<bool> m_broadcasting{false};
    uint8_t m_staging[kStagingSize] = {};  // only the running source's thread uses it
    uint64_t m_pacing = 0;                 // the wave thread's pacing clock (ms ticks), 0 unset
};
