#pragma once
// Microphone capture in fixed blocks. CACap owns the capture device, its capture headers (buffers
// handed to the device, each coming back once filled) and a queue of captured blocks; CACapThread takes
// the blocks out of the queue and hands each to its consumer's callback on its own thread
// ("CACapThread").
//
// Three threads meet in CACap: the device's (it fills the handed headers one period each and calls
// Callback), the one-thread pool "AudioCaptureWorker" (it hands each filled header back to the device)
// and the reader (CACapThread), besides the caller of Open and Close. A full block queue drops the
// newest block: the oldest win.

#include "audio/PcmCapture.h"
#include "audio/WaveFormat.h"
#include "core/Lock.h"
#include "core/Queue.h"
#include "core/SimpleThreadPool.h"
#include "core/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// One captured block; the queue owns it, whoever takes it frees it.
struct CAPTURED_BLOCK {
    int length = 0;
    std::unique_ptr<uint8_t[]> data;
};

class CACap {
public:
    static constexpr int kMaxHeaders = 4;
    // A header the device refuses after it failed: the capture counts as closed.
    static constexpr int kErrorUnprepared = 34;
    // How long Close waits for the headers to come back and for the device to close.
    static constexpr int kCloseWaitMs = 3000;
    enum Message { kMessageData = 1, kMessageClose = 2 };

    CACap();
    // Close.
    ~CACap();
    CACap(const CACap&) = delete;
    CACap& operator=(const CACap&) = delete;

    // Waits until an earlier capture of this object has been closed, then opens the capture device with
    // `count` headers (1 to 4) of `size` bytes and starts recording. True when capture runs.
    bool Open(const WAVE_FORMAT_RECORD& format, int count, int size);
    // False when a close is already under way; else true once everything is released.
    bool Close();
    // Bytes copied from the oldest captured block: 0 when capture is not running or none waits.
    int Read(uint8_t* buffer, int length);
    // The oldest block without waiting, while capture runs; none otherwise.
    std::unique_ptr<CAPTURED_BLOCK> TakeBlock();
    // Capture runs: open, neither closing nor closed.
    bool IsCapturing() const;
    bool IsClosed() const { return m_closed.load() != 0; }
    int GetBlockCount() const { return m_blocks.GetCount(); }

    // The device's report: a filled header (its index), or the device's close.
    void Callback(int message, int header);
    // The pool's job: hands the header back to the device.
    static void OnWaveInAddBuffer(void* capture, void* header);

private:
    // The device side: headers handed to it, filled in order, one period each.
    // False (with the device's code, or 34 when the device was stopped) when the device takes no more.
    bool AddBuffer(int header, int& error);
    void DeviceLoop();
    // Ends the device loop and closes the device, then reports the close.
    void ResetDevice();
    static void FreeBlock(void* item, void* user);

    struct Header {
        std::unique_ptr<uint8_t[]> data;
        int length = 0;
        int recorded = 0;
    };

    std::unique_ptr<IPcmCaptureDevice> m_device;
    std::atomic<bool> m_handleValid{false};  // the device takes headers
    Header m_headers[kMaxHeaders];
    CQueue m_blocks;
    CLock m_captureLock;
    int m_headerCount = 0;
    std::atomic<int> m_outstanding{0};
    std::atomic<int> m_closed{1};
    std::atomic<int> m_closing{0};
    std::atomic<int> m_idle{1};
    std::unique_ptr<CSimpleThreadPool> m_pool;

    std::mutex m_deviceLock;  // the handed headers and the device loop's state
    std::condition_variable m_deviceWake;
    std::deque<int> m_handed;
    bool m_deviceStop = false;
    bool m_deviceFailed = false;
    int m_deviceError = 0;  // the failed read's code
    std::thread m_deviceThread;
};

class CACapThread : public CThread {
public:
    // (read buffer, byte count, user value) on the capture thread; the bytes are valid during the call.
    using Callback = void (*)(const uint8_t* data, int length, void* user);

    CACapThread() = default;
    // Closes the capture, stops the thread and waits for it.
    ~CACapThread() override;

    // Opens the capture and starts the thread. The read buffer is one block with `readSize` set, else
    // one second of audio (which only bounds the copy: each callback gets one block). True when both run.
    bool Open(const WAVE_FORMAT_RECORD& format, int count, int size, bool readSize, Callback callback, void* user);
    // Closes the capture, then stops the thread and waits up to 2 s.
    void Close();
    CACap& GetCapture() { return m_capture; }

protected:
    bool DoJob() override;
    bool OnThreadEnd() override;

private:
    WAVE_FORMAT_RECORD m_format;
    std::unique_ptr<uint8_t[]> m_buffer;
    int m_bufferSize = 0;
    CACap m_capture;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
};
