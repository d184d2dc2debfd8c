#include "device/VdlData.h"

#include <algorithm>
#include <cstring>

void CopyVdlText(char* field, size_t fieldSize, std::string_view text)
{
    if (field == nullptr || fieldSize == 0) {
        return;
    }
    const size_t n = std::min(text.size(), fieldSize - 1);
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

CStreamData::CStreamData(int32_t kind) : VDL_STREAM_DATA{}
{
    this->kind = kind;
}

uint8_t* CStreamData::AllocBuffer(size_t size)
{
    m_buffer = size > 0 ? std::make_unique_for_overwrite<uint8_t[]>(size) : nullptr;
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
