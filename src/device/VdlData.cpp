#include "device/VdlData.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::string_view VdlFieldText(std::string_view text, size_t fieldSize)
{
    if (fieldSize == 0) {
        return std::string_view();
    }
    if (text.size() < fieldSize) {
        return text;
    }
    size_t n = fieldSize - 1;
    // Back to the first byte of the character the cut falls in (at most three continuation bytes).
    for (size_t back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++back) {
        --n;
    }
    return text.substr(0, n);
}

void CopyVdlText(char* field, size_t fieldSize, std::string_view text)
{
    if (field == nullptr || fieldSize == 0) {
        return;
    }
    const size_t n = VdlFieldText(text, fieldSize).size();
    if (n > 0) {
        std::memcpy(field, text.data(), n);
    }
    field[n] = '\0';
}

const char* GetVideoCodecName(uint32_t codec)
{
    switch (codec) {
    case 33:
    case 50:
    case VDL_CODEC_MJPEG:
        return "MJPEG";
    case 34:
        return "MPEG1";
    case 35:
        return "MPEG2";
    case 36:
    case 49:
    case VDL_CODEC_MPEG4:
        return "MPEG4";
    case 37:
    case 48:
    case VDL_CODEC_H264:
        return "H264";
    case VDL_CODEC_H265:
        return "H265";
    default:
        return "Unknown";
    }
}

YV12_PICTURE::YV12_PICTURE(const uint8_t* packed, int32_t w, int32_t h)
    : y(packed),
      v(packed + size_t(w) * size_t(h)),
      u(v + size_t(w / 2) * size_t(h / 2)),
      pitchY(w),
      pitchV(w / 2),
      pitchU(w / 2),
      width(w),
      height(h)
{
}

void YV12_PICTURE::CopyPacked(uint8_t* destination) const
{
    auto copyPlane = [&destination](const uint8_t* source, int32_t pitch, int32_t w, int32_t h) {
        if (pitch == w) {
            std::memcpy(destination, source, size_t(w) * size_t(h));
            destination += size_t(w) * size_t(h);
            return;
        }
        for (int32_t row = 0; row < h; ++row) {
            std::memcpy(destination, source + size_t(row) * size_t(pitch), size_t(w));
            destination += w;
        }
    };
    copyPlane(y, pitchY, width, height);
    copyPlane(v, pitchV, width / 2, height / 2);
    copyPlane(u, pitchU, width / 2, height / 2);
}

SharedPicture GetSharedPicture(const VDL_STREAM_DATA& record)
{
    if (record.kind != VDL_KIND_VIDEO || record.video.codec != VD_FMT_YV12) {
        return nullptr;
    }
    return static_cast<const CStreamData&>(record).GetSharedPicture();
}

bool GetPicture(const VDL_STREAM_DATA& record, YV12_PICTURE& view)
{
    if (const SharedPicture shared = GetSharedPicture(record)) {
        view = *shared;
        return true;
    }
    const VDL_VIDEO_DATA& video = record.video;
    if (record.kind != VDL_KIND_VIDEO || video.codec != VD_FMT_YV12 || video.data == nullptr || video.width <= 0 ||
        video.height <= 0) {
        return false;
    }
    const size_t packed = size_t(video.width) * size_t(video.height) + 2 * size_t(video.width / 2) * size_t(video.height / 2);
    if (video.size < 0 || size_t(video.size) < packed) {
        return false;
    }
    view = YV12_PICTURE(video.data, video.width, video.height);
    return true;
}

std::vector<uint8_t> PackPicture(const VDL_STREAM_DATA& record)
{
    YV12_PICTURE view;
    if (!GetPicture(record, view)) {
        return {};
    }
    std::vector<uint8_t> packed(size_t(view.width) * size_t(view.height) +
                                2 * size_t(view.width / 2) * size_t(view.height / 2));
    view.CopyPacked(packed.data());
    return packed;
}

CStreamData::CStreamData(int32_t kind) : VDL_STREAM_DATA{}
{
    this->kind = kind;
}

void CBufferPool::Release::operator()(uint8_t* data) const
{
    if (pool) {
        pool->Give(data, size);
    } else {
        std::unique_ptr<uint8_t[]> owned(data);
    }
}

void CBufferPool::Free::operator()(uint8_t* data) const
{
    std::free(data);
}

CBufferPool::Owned CBufferPool::Allocate(size_t size)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    if (size < kHugePage) {
        // Decoders write whole vector registers with aligned stores.
        constexpr size_t kVector = 64;
        return Owned(static_cast<uint8_t*>(std::aligned_alloc(kVector, (size + kVector - 1) / kVector * kVector)));
    }
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    Owned data(static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded)));
    if (data) {
        madvise(data.get(), rounded, MADV_HUGEPAGE);  // advice only: small pages are fine too
    }
    return data;
}

CBufferPool::Buffer CBufferPool::Take(size_t size)
{
    if (size == 0) {
        return nullptr;
    }
    Owned data;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (size != m_size) {
            m_idle.clear();
            m_size = size;
        } else if (!m_idle.empty()) {
            data = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!data) {
        data = Allocate(size);
        if (!data) {
            return nullptr;
        }
    }
    return Buffer(data.release(), Release{shared_from_this(), size});
}

size_t CBufferPool::IdleCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_idle.size();
}

void CBufferPool::Give(uint8_t* data, size_t size)
{
    Owned owned(data);
    std::lock_guard<std::mutex> guard(m_lock);
    if (size == m_size && m_idle.size() < m_keep) {
        m_idle.push_back(std::move(owned));
    }
}

uint8_t* CStreamData::AllocBuffer(size_t size)
{
    m_buffer = CBufferPool::Buffer(size > 0 ? std::make_unique_for_overwrite<uint8_t[]>(size).release() : nullptr,
                                   CBufferPool::Release{});
    return m_buffer.get();
}

uint8_t* CStreamData::AllocBuffer(size_t size, CBufferPool& pool)
{
    m_buffer = pool.Take(size);
    return m_buffer.get();
}

void CStreamData::AttachStatistics(const FPS_STATISTICS& statistics)
{
    m_statistics = statistics;
    video.ext = &m_statistics;
    video.extPresent = 1;
    video.extLength = sizeof(FPS_STATISTICS);
}

CStreamData::~CStreamData()
{
    if (kind == VDL_KIND_VIDEO && video.hold != nullptr) {
        video.hold->store(0, std::memory_order_release);
    }
}

void CStreamData::Free(VDL_STREAM_DATA* record)
{
    std::unique_ptr<CStreamData> owned(static_cast<CStreamData*>(record));
}

void CStreamData::FreeQueued(void* item, void*)
{
    Free(static_cast<VDL_STREAM_DATA*>(item));
}

CNotifyData::CNotifyData(std::string_view key)
{
    code = VDL_NOTIFY_WAVE_END;
    CopyVdlText(this->key, key);
}

VDL_COMMAND_DATA VdlCommandRecord(std::string_view key, int32_t code, int64_t arg1, int64_t arg2, int64_t arg3,
                                  int64_t arg4)
{
    VDL_COMMAND_DATA command;
    CopyVdlText(command.key, key);
    command.code = code;
    command.arg1 = arg1;
    command.arg2 = arg2;
    command.arg3 = arg3;
    command.arg4 = arg4;
    return command;
}

std::unique_ptr<VDL_COMMAND_DATA> MakeVdlCommand(std::string_view key, int32_t code, int64_t arg1, int64_t arg2,
                                                 int64_t arg3, int64_t arg4)
{
    return std::make_unique<VDL_COMMAND_DATA>(VdlCommandRecord(key, code, arg1, arg2, arg3, arg4));
}

void FreeQueuedVdlCommand(void* item, void*)
{
    std::unique_ptr<VDL_COMMAND_DATA> owned(static_cast<VDL_COMMAND_DATA*>(item));
}
