#pragma once
// What moves through a player: the device layer's stream records (CStreamData), and the player's own kind-12
// record that carries an analytics record to a synchronisation thread. One release rule (DeleteDispBufItem)
// frees any of them by kind, so every queue and store of the players frees through it.

#include "device/VdlData.h"

#include <cstdint>
#include <memory>
#include <string>

class CVAR;

// What a display channel shows: (source number, device or camera number). Valid when both are 0 or more;
// (-1, -1) is none.
struct SyncDeviceKey {
    int32_t first = -1;
    int32_t second = -1;

    bool IsValid() const { return first >= 0 && second >= 0; }
    // "%d-%d".
    std::string ToString() const;
    bool operator==(const SyncDeviceKey&) const = default;
};

// The last error of a player module, as "<operation>(<line>) <message>".
class CSyncModuleBase {
public:
    void InitError() { m_error.clear(); }
    void SetError(const char* operation, int line, const std::string& message);
    const std::string& GetLastError() const { return m_error; }

private:
    std::string m_error;
};

// A kind-12 record: a stream record whose payload is a private copy of an analytics record.
class CVARRecord : public CStreamData {
public:
    // Kind 12, the display channel, the time of the analytics record, everything else zero.
    CVARRecord(const CVAR& record, int32_t displayChannel);
    const CVAR& GetVAR() const { return *m_var; }

private:
    std::unique_ptr<CVAR> m_var;
};

// The duplicate number of a frame's time (the 16 bits beside the time).
inline uint16_t GetDupNo(const VDL_STREAM_DATA& record) { return record.reserved0; }
inline void SetDupNo(VDL_STREAM_DATA& record, uint16_t dupNo) { record.reserved0 = dupNo; }
// A recorded video frame: the number of the recorder's answer it came in (0: the recorder does not tell).
inline uint32_t GetAnswerNo(const VDL_STREAM_DATA& record) { return record.video.reserved0; }

// Frees a player record of any kind with its buffers (a kind-12 record with its analytics record); null is
// allowed.
void DeleteDispBufItem(VDL_STREAM_DATA* record);
// The CQueue free function over DeleteDispBufItem.
void DeleteDispBufQueued(void* item, void* user);

struct DispBufDeleter {
    void operator()(VDL_STREAM_DATA* record) const { DeleteDispBufItem(record); }
};
using DispBufPtr = std::unique_ptr<VDL_STREAM_DATA, DispBufDeleter>;

// A full private copy of a record with its buffers, freed with DeleteDispBufItem. None for a picture held in
// a decoder's surface (it cannot be copied) and for null.
DispBufPtr CopyNotifyRecord(const VDL_STREAM_DATA* record);
