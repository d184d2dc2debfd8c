#include "audio/ACap.h"

#include "core/Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls the test every `stepMs` up to `limitMs`; true when it came true.
template <typename Test>
bool WaitFor(Test test, int stepMs, int limitMs)
{
    for (int waited = 0; !test(); waited += stepMs) {
        if (waited >= limitMs) {
            return false;
        }
        SleepMs(stepMs);
    }
    return true;
}

}  // namespace

CACap::CACap()
{
    m_blocks.SetFreeCallback(FreeBlock, nullptr);
}

CACap::~CACap()
{
    Close();
}

void CACap::FreeBlock(void* item, void*)
{
    std::unique_ptr<CAPTURED_BLOCK> block(static_cast<CAPTURED_BLOCK*>(item));
}

bool CACap::IsCapturing() const
{
    return m_idle.load() == 0 && m_closing.load() == 0 && m_closed.load() == 0;
}

bool CACap::Open(const WAVE_FORMAT_RECORD& format, int count, int size)
{
    const char* site = "CACap::Open";
    if (count > kMaxHeaders || size <= 0) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - %d capture headers of %d bytes asked; at most %d.\r\n", count,
                      size, kMaxHeaders);
        return false;
    }
    while (m_idle.load() == 0) {
        SleepMs(10);
    }
    m_pool = std::make_unique<CSimpleThreadPool>();
    m_pool->Create("AudioCaptureWorker", 1);
    m_device = CreatePcmCaptureDevice();
    if (!m_device || !m_device->Open(format.samplesPerSec, format.channels, format.bitsPerSample,
                                     static_cast<uint32_t>(size))) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Error raised when open wave in device. the error is 0x%x",
                      m_device ? static_cast<unsigned>(m_device->GetError()) : 0u);
        m_device.reset();
        m_pool->Destroy(false);
        m_pool.reset();
        return false;
    }
    m_handleValid = true;
    m_headerCount = count;
    m_blocks.Open();
    m_blocks.SetFreeCallback(FreeBlock, nullptr);
    if (count >= 1) {
        m_blocks.SetLimit(static_cast<uint32_t>(count));
    }
    for (int i = 0; i < count; ++i) {
        m_headers[i].data = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
        m_headers[i].length = size;
        m_headers[i].recorded = 0;
    }
    {
        std::lock_guard lock(m_deviceLock);
        m_handed.clear();
        m_deviceStop = false;
        m_deviceFailed = false;
        m_deviceError = 0;
    }
    m_closed = 0;
    m_closing = 0;
    m_deviceThread = std::thread([this] { DeviceLoop(); });
    for (int i = 0; i < count; ++i) {
        int error = 0;
        if (!AddBuffer(i, error)) {
            WriteLogLevel(ZEM_LOG_SITE(site), 1,
                          "ERROR - Error raised when send an input buffer to the given waveform-audio input "
                          "device.The error is 0x%x\r\n",
                          static_cast<unsigned>(error));
            m_idle = 0;
            Close();
            return false;
        }
    }
    m_outstanding = count;
    m_idle = 0;
    return true;
}

bool CACap::AddBuffer(int header, int& error)
{
    std::lock_guard lock(m_deviceLock);
    if (m_deviceFailed || m_deviceStop) {
        error = m_deviceFailed ? m_deviceError : kErrorUnprepared;
        return false;
    }
    m_handed.push_back(header);
    m_deviceWake.notify_all();
    return true;
}

void CACap::DeviceLoop()
{
    for (;;) {
        int header = -1;
        {
            std::unique_lock lock(m_deviceLock);
            m_deviceWake.wait(lock, [&] { return m_deviceStop || !m_handed.empty(); });
            if (m_deviceStop) {
                return;
            }
            header = m_handed.front();
            m_handed.pop_front();
        }
        Header& slot = m_headers[header];
        const bool filled = m_device->Read(slot.data.get());
        slot.recorded = filled ? slot.length : 0;
        if (!filled) {
            // The device went away: the header comes back empty, and it takes no more.
            std::lock_guard lock(m_deviceLock);
            m_deviceFailed = true;
            m_deviceError = m_device->GetError();
        }
        Callback(kMessageData, header);
        if (!filled) {
            return;
        }
    }
}

void CACap::Callback(int message, int header)
{
    if (message == kMessageClose) {
        m_closed = 1;
        return;
    }
    if (message != kMessageData || header < 0 || header >= m_headerCount) {
        return;
    }
    CScopedLock lock(m_captureLock);
    --m_outstanding;
    if (m_closing.load() != 0) {
        return;  // headers are not handed back while closing
    }
    auto block = std::make_unique<CAPTURED_BLOCK>();
    const Header& slot = m_headers[header];
    block->length = slot.recorded;
    if (slot.recorded > 0) {
        block->data = std::make_unique<uint8_t[]>(static_cast<size_t>(slot.recorded));
        std::memcpy(block->data.get(), slot.data.get(), static_cast<size_t>(slot.recorded));
    }
    if (m_blocks.Put(block.get())) {
        block.release();
    }
    m_pool->AddJob(OnWaveInAddBuffer, this, reinterpret_cast<void*>(static_cast<intptr_t>(header)), 0);
}

void CACap::OnWaveInAddBuffer(void* capture, void* header)
{
    auto* self = static_cast<CACap*>(capture);
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(header));
    if (self->m_closing.load() != 0) {
        return;  // the header stays with the object: the close is resetting the device
    }
    int error = kErrorUnprepared;
    if (self->m_handleValid && self->AddBuffer(index, error)) {
        ++self->m_outstanding;
        return;
    }
    WriteLogLevel(ZEM_LOG_SITE("CACap::OnWaveInAddBuffer"), 1,
                  "ERROR - Error raised when send an input buffer to the given waveform-audio input device.The "
                  "error is 0x%x\r\n",
                  static_cast<unsigned>(error));
    self->m_handleValid = false;
    self->m_closed = 1;
}

void CACap::ResetDevice()
{
    {
        std::lock_guard lock(m_deviceLock);
        m_deviceStop = true;
        m_handed.clear();
        m_deviceWake.notify_all();
    }
    if (m_device) {
        m_device->Close();  // ends a read in progress
    }
    if (m_deviceThread.joinable()) {
        m_deviceThread.join();
    }
    m_device.reset();
}

bool CACap::Close()
{
    if (m_closing.exchange(1) != 0) {
        return false;
    }
    const char* site = "CACap::Close";
    if (m_handleValid) {
        // Nothing is handed back any more: each header returns once filled.
        if (!WaitFor([&] { return m_outstanding.load() <= 0; }, 1, kCloseWaitMs)) {
            WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - %d capture header(s) did not come back.\r\n",
                          m_outstanding.load());
        }
        m_handleValid = false;
        ResetDevice();
        Callback(kMessageClose, -1);
    } else {
        ResetDevice();  // a device that failed, or none
    }
    if (!WaitFor([&] { return m_closed.load() != 0; }, 100, kCloseWaitMs)) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - The capture device did not report its close.\r\n");
    }
    if (m_pool) {
        m_pool->Destroy(false);  // no job is left to hand a header back
        m_pool.reset();
    }
    for (Header& header : m_headers) {
        header = Header{};
    }
    m_headerCount = 0;
    m_outstanding = 0;
    m_blocks.Close();
    m_blocks.SetFreeCallback(FreeBlock, nullptr);
    m_closed = 1;
    m_idle = 1;
    return true;  // closing stays set until the next Open: a second Close is refused
}

std::unique_ptr<CAPTURED_BLOCK> CACap::TakeBlock()
{
    if (!IsCapturing()) {
        return nullptr;
    }
    return std::unique_ptr<CAPTURED_BLOCK>(static_cast<CAPTURED_BLOCK*>(m_blocks.Get(false, 0)));
}

int CACap::Read(uint8_t* buffer, int length)
{
    std::unique_ptr<CAPTURED_BLOCK> block = TakeBlock();
    if (!block || buffer == nullptr || length <= 0) {
        return 0;
    }
    const int count = std::min(length, block->length);
    if (count > 0) {
        std::memcpy(buffer, block->data.get(), static_cast<size_t>(count));
    }
    return std::max(count, 0);
}

// ---- CACapThread

CACapThread::~CACapThread()
{
    Close();
}

void CACapThread::Close()
{
    m_capture.Close();
    Stop();
    if (!Wait(2)) {
        StopAndJoin();  // the thread uses this object's members: it must end before they go
    }
}

bool CACapThread::Open(const WAVE_FORMAT_RECORD& format, int count, int size, bool readSize, Callback callback,
                       void* user)
{
    if (IsRunning()) {
        return false;
    }
    m_format = format;
    m_callback = callback;
    m_user = user;
    m_bufferSize = readSize ? size : format.bitsPerSample * format.channels * static_cast<int>(format.samplesPerSec) / 8;
    m_bufferSize = std::max(m_bufferSize, 1);
    m_buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(m_bufferSize));
    if (m_capture.Open(format, count, size) && Start("CACapThread")) {
        return true;
    }
    m_buffer.reset();
    m_format = WAVE_FORMAT_RECORD{};
    m_bufferSize = 0;
    m_callback = nullptr;
    m_user = nullptr;
    return false;
}

bool CACapThread::DoJob()
{
    std::unique_ptr<CAPTURED_BLOCK> block = m_capture.TakeBlock();
    if (block && block->length > 0) {
        const int count = std::min(m_bufferSize, block->length);
        std::memcpy(m_buffer.get(), block->data.get(), static_cast<size_t>(count));
        block.reset();
        if (count > 0 && m_callback != nullptr) {
            m_callback(m_buffer.get(), count, m_user);
        }
        return true;
    }
    SleepMs(1);
    return true;
}

bool CACapThread::OnThreadEnd()
{
    m_buffer.reset();
    m_format = WAVE_FORMAT_RECORD{};
    m_bufferSize = 0;
    m_callback = nullptr;
    m_user = nullptr;
    return CThread::OnThreadEnd();
}
