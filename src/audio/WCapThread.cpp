#include "audio/WCapThread.h"

#include "core/ByteOrder.h"
#include "core/FileUtil.h"
#include "core/Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Skips a chunk's body and its pad byte (chunks start on even offsets).
bool SkipChunk(FILE* file, uint32_t size)
{
    const long skip = static_cast<long>(size) + static_cast<long>(size & 1u);
    return std::fseek(file, skip, SEEK_CUR) == 0;
}

}  // namespace

bool ReadWaveHeader(FILE* file, WAVE_FILE_INFO& info)
{
    info = WAVE_FILE_INFO{};
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
        return false;
    }
    bool format = false;
    for (int chunk = 0; chunk < kMaxWaveChunks; ++chunk) {
        uint8_t header[8];
        if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) {
            return false;
        }
        const uint32_t size = ReadLe32(header + 4);
        if (chunk == 0) {
            // The file is a RIFF form of kind WAVE, or no wave file at all.
            char form[4];
            if (std::memcmp(header, "RIFF", 4) != 0 || std::fread(form, 1, sizeof(form), file) != sizeof(form) ||
                std::memcmp(form, "WAVE", 4) != 0) {
                return false;
            }
        } else if (std::memcmp(header, "fmt ", 4) == 0) {
            if (size < sizeof(WAVE_FORMAT_RECORD) ||
                std::fread(&info.format, 1, sizeof(info.format), file) != sizeof(info.format) ||
                !SkipChunk(file, size - static_cast<uint32_t>(sizeof(info.format)))) {
                return false;
            }
            format = true;
        } else if (std::memcmp(header, "data", 4) == 0 && format) {
            info.dataLength = size;
            info.dataStart = std::ftell(file);
            return info.dataStart >= 0;
        } else if (!SkipChunk(file, size)) {  // any other chunk, and samples that come before "fmt "
            return false;
        }
    }
    return false;
}

CWCapThread::CWCapThread()
{
    Reset();
}

CWCapThread::~CWCapThread()
{
    StopAndJoin();
    CloseFile();
}

void CWCapThread::SetRequiredFormat(uint32_t sampleRate, uint16_t channels)
{
    m_requiredRate = sampleRate;
    m_requiredChannels = channels;
}

void CWCapThread::Reset()
{
    m_path.clear();
    m_data = nullptr;
    m_end = nullptr;
    m_user = nullptr;
    m_buffer.reset();
}

void CWCapThread::CloseFile()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool CWCapThread::Start(const std::string& path, DataCallback data, EndCallback end, void* user, int repeat)
{
    if (IsRunning()) {
        return false;
    }
    if (path.size() > kMaxPath) {
        WriteLogLevel(ZEM_LOG_SITE("CWCapThread::Start"), 1, "ERROR - Wave file path longer than %zu characters.\r\n",
                      kMaxPath);
        return false;
    }
    CloseFile();
    m_path = path;
    m_data = data;
    m_end = end;
    m_user = user;
    m_repeat = repeat;
    // The file is read here, so that the caller learns at once that it cannot be played.
    if (!OpenWaveFile() || !CThread::Start("CWCapThread")) {
        CloseFile();
        Reset();
        return false;
    }
    return true;
}

bool CWCapThread::OpenWaveFile()
{
    if (m_file != nullptr) {
        return true;
    }
    // A regular file only (a FIFO would hold this thread in open and its stop with it); its samples are at
    // most what a RIFF header can count.
    m_file = OpenSmallFileStream(m_path, kMaxWaveFileSize, "CWCapThread::OpenWaveFile");
    if (m_file == nullptr) {
        return false;
    }
    if (!ReadWaveHeader(m_file, m_info)) {
        WriteLog(ZEM_LOG_SITE("CWCapThread::OpenWaveFile"), "ERROR - %s is not a RIFF/WAVE file.\r\n", m_path.c_str());
        CloseFile();
        return false;
    }
    const WAVE_FORMAT_RECORD& format = m_info.format;
    // Samples of another rate or channel count would be played as noise at the wrong speed.
    if (format.formatTag != 1 || format.bitsPerSample != 16 ||
        (m_requiredRate != 0 && format.samplesPerSec != m_requiredRate) ||
        (m_requiredChannels != 0 && format.channels != m_requiredChannels)) {
        WriteLog(ZEM_LOG_SITE("CWCapThread::OpenWaveFile"),
                 "Wave file format error : PCM format = %d, SamplingRate = %d, BitsPerSample = %d\n",
                 format.formatTag, static_cast<int>(format.samplesPerSec), format.bitsPerSample);
        CloseFile();
        return false;
    }
    m_delivered = 0;
    m_blocks = 0;
    m_firstBlock = 1;
    return true;
}

bool CWCapThread::DoJob()
{
    if (!OpenWaveFile()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
    }
    if (!m_buffer) {
        m_buffer = std::make_unique<uint8_t[]>(kBlockSize);
    }
    const uint32_t length = m_info.dataLength;
    const size_t count = std::min<uint32_t>(kBlockSize, length - m_delivered);
    bool ended = length == 0;  // no samples: the source ends instead of starting over for ever
    if (!ended && std::fread(m_buffer.get(), 1, count, m_file) == count) {
        if (m_data != nullptr) {
            m_data(m_buffer.get(), static_cast<int>(count), m_user, m_firstBlock, this);
        }
        m_delivered += static_cast<uint32_t>(count);
        ++m_blocks;
        m_firstBlock = 0;
        if (m_delivered < length) {
            return true;
        }
        if (m_repeat != 0 && std::fseek(m_file, m_info.dataStart, SEEK_SET) == 0) {
            m_delivered = 0;
            return true;
        }
        m_buffer.reset();
    }
    CloseFile();
    if (m_end != nullptr) {
        m_end(m_user);
    }
    return false;
}

bool CWCapThread::OnThreadEnd()
{
    CloseFile();
    Reset();
    return CThread::OnThreadEnd();
}
