#include "player/PlayerRecord.h"

#include "analytics/records/VAR.h"

#include <cstdio>
#include <cstring>

std::string SyncDeviceKey::ToString() const
{
    return std::to_string(first) + "-" + std::to_string(second);
}

void CSyncModuleBase::SetError(const char* operation, int line, const std::string& message)
{
    char head[256];
    std::snprintf(head, sizeof(head), "%s(%d) ", operation != nullptr ? operation : "", line);
    m_error = head + message;
}

CVARRecord::CVARRecord(const CVAR& record, int32_t displayChannel)
    : CStreamData(VDL_KIND_PLAYER), m_var(std::make_unique<CVAR>(record))
{
    channel = static_cast<uint32_t>(displayChannel);
    time = record.GetTime();
    // A copy of a record starts without line counts: they are carried over here.
    VARLineCountMap lines;
    record.GetLineCounts(lines);
    for (auto& [line, counts] : lines) {
        m_var->SetLineCounts(line, std::move(counts));
    }
}

void DeleteDispBufItem(VDL_STREAM_DATA* record)
{
    if (record == nullptr) {
        return;
    }
    if (record->kind == VDL_KIND_PLAYER) {
        delete static_cast<CVARRecord*>(record);
        return;
    }
    CStreamData::Free(record);
}

void DeleteDispBufQueued(void* item, void* /*user*/)
{
    DeleteDispBufItem(static_cast<VDL_STREAM_DATA*>(item));
}

namespace {

// Copies `size` bytes into a buffer the copy owns; null for none.
uint8_t* CopyBuffer(CStreamData& copy, const uint8_t* data, int64_t size)
{
    if (data == nullptr || size <= 0) {
        return nullptr;
    }
    uint8_t* buffer = copy.AllocBuffer(static_cast<size_t>(size));
    std::memcpy(buffer, data, static_cast<size_t>(size));
    return buffer;
}

}  // namespace

DispBufPtr CopyNotifyRecord(const VDL_STREAM_DATA* record)
{
    if (record == nullptr || record->kind == VDL_KIND_PLAYER) {
        return nullptr;
    }
    if (record->kind == VDL_KIND_VIDEO && record->video.hold != nullptr) {
        return nullptr;
    }
    auto copy = std::make_unique<CStreamData>(record->kind);
    VDL_STREAM_DATA& fields = *copy;
    std::memcpy(static_cast<void*>(&fields), static_cast<const void*>(record), sizeof(VDL_STREAM_DATA));
    switch (record->kind) {
    case VDL_KIND_VIDEO:
        copy->video.ext = nullptr;
        copy->video.extPresent = 0;
        copy->video.data = CopyBuffer(*copy, record->video.data, record->video.size);
        copy->SharePicture(GetSharedPicture(*record));  // the pixels themselves are never written again
        if (record->video.extPresent == 1 && record->video.ext != nullptr) {
            copy->AttachStatistics(*record->video.ext);
        }
        break;
    case VDL_KIND_AUDIO:
        copy->audio.data = CopyBuffer(*copy, record->audio.data, record->audio.size);
        break;
    case VDL_KIND_META:
        copy->meta.text = reinterpret_cast<char*>(
            CopyBuffer(*copy, reinterpret_cast<const uint8_t*>(record->meta.text), record->meta.length));
        break;
    default:
        break;  // state records own no buffer
    }
    return DispBufPtr(copy.release());
}
