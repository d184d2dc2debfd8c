// Feeds outside bytes to the recording server's playback stream reader as the receive thread reads them:
// frame after frame from a socket, each stamped and turned into a record. Any crash, sanitizer report or
// record that holds more than its frame brought is a finding.

#include "device/xun/TovarinXUNPBThread.h"
#include "device/xun/XunFrameHeader.h"
#include "net/SecureSock.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int pair[2];
    if (size > 65536 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        return 0;
    }
    if (size > 0 && ::write(pair[1], data, size) != static_cast<ssize_t>(size)) {
        ::close(pair[0]);
        ::close(pair[1]);
        return 0;
    }
    ::close(pair[1]);
    CSecureSock conn;
    conn.Attach(pair[0]);

    static CTovarinXUNPBThread::Stamper stamper;
    PlaybackChannel channel;
    channel.text = "fuzz";
    XunFrameHeader frame;
    std::vector<uint8_t> payload;
    while (ReadPlaybackFrame(conn, frame, payload, nullptr, 10)) {
        if (frame.length > xun::kMaxPayload || payload.size() != frame.length) {
            std::abort();
        }
        const int kind = frame.subIndex & 1;
        if (frame.type == xun::PB_TYPE_VIDEO && frame.channel >= 0 && frame.channel <= xun::kMaxDeviceChannel) {
            stamper.Stamp(frame, kind);
            if (frame.milliseconds > 999) {
                std::abort();
            }
        }
        const size_t length = payload.size();
        std::unique_ptr<CStreamData> record = frame.ToNotifyData(std::move(payload), channel);
        if (record->kind == VDL_KIND_VIDEO && static_cast<size_t>(record->video.size) != length) {
            std::abort();
        }
        if (frame.endOfResponse != 0) {
            stamper.Clear();
        }
    }
    return 0;
}
