#pragma once
// The playback device of one recording server (device type VDL_DEV_XUN_PB = 1103). The front creates it for
// VDL_CMD_GLB_ADD_DEV with a description of that type: key (names the receive thread), address, port, user
// and password, authRequests non-zero for Digest (no credentials in the targets then), useTls for HTTPS.
// It turns playback commands into requests on "/playback/search.cgi" and "/playback/playback.cgi"; its
// receive thread (CTovarinXUNPBThread) turns the answers into stream records for the owner's onData.
//
// Commands (VDL_COMMAND_DATA; result 0 on success, CVDL::Command answers 1 then) and their arguments:
//   VDL_CMD_PB_OPEN             arg1 const char* use text ("record"): starts the device and receive threads
//   VDL_CMD_PB_CLOSE            stops both threads, closes every channel and connection
//   VDL_CMD_PB_OPEN_VID         arg1 const char* "disp_ch=%d&dev_ch=%d&stream_ch=%d", arg2 const char* the
//                               text every record of the channel carries as its name. 2 when dev_ch is
//                               open already or outside 0..999
//   VDL_CMD_PB_CLOSE_VID        arg1 the device channel; 2 when it is not open
//   VDL_CMD_PB_SEARCH_CALENDAR  arg1 std::string* the reply body; 2 on failure
//   VDL_CMD_PB_SEARCH_HOUR      arg1 const char* condition text, arg2 std::string* reply body
//   VDL_CMD_PB_GET_FIRST_DAY    arg1 std::string* reply body
//   VDL_CMD_PB_GET_LAST_DAY     arg1 std::string* reply body
//   VDL_CMD_PB_FREE_RESULT      nothing to free (results are std::string); 0
//   VDL_CMD_PB_PREVIEW          arg1 const char* time condition
//                               ("start_date=YYYYMMDD&start_time=HHMMSS&time_index=1&frame_index=0&refresh=1"),
//                               arg2 std::vector<StreamDataPtr>* records appended (frames of open channels),
//                               arg3 int32_t* in: capacity, out: frames read. Own connection, synchronous.
//   VDL_CMD_PB_PLAY             arg1 const char* time condition (optionally "&end_date=..&end_time=.."),
//                               arg2 direction (>0 forward), arg3 speed step (>3: fast methods), arg4 device
//                               channel + 1 to play one channel, 0 for all open ones. Needs VdlCommandRecord:
//                               CVDL::Command(key, code, ...) has no fourth argument.
//   VDL_CMD_PB_GET_REQUEST_COUNT arg1 int32_t* responses the receive thread still expects, arg2 uint32_t* (or 0)
//                               the number of the answer to the last play, preview or GOP request sent
//   VDL_CMD_PB_CLEAR_COMMAND    the server drops what it still has to send; 2 when not sent
//   VDL_CMD_PB_GOP_PREVIEW      arg1 const char* condition, arg2 channel, arg3 cancel the stream first
//   VDL_CMD_PB_GOP_PLAY         arg1 channel, arg2 direction, arg3 const SystemTime* start or 0; 5 without
//                               connection and start
//   VDL_CMD_PB_READ_FRAMES      arg1 const char* condition, arg2 std::vector<StreamDataPtr>* records appended,
//                               arg3 non-zero: just close the device connection. 7 when it cannot connect
//
// Records (on the receive thread): kind 1 video (codec 65..68, frameType 1 key / 2 other, frameRate, width,
// height; time.wMilliseconds stamped at 1000/fps within the second, the server's own milliseconds in
// `milliseconds`), 2 audio, 10 device data or value, 0 other, 8 end of playback (one per open channel), 11
// metadata text. streamId = top 8 bits of disp_ch, channel = its low 24 bits, streamIndex = stream_ch,
// reserved0 = the duplicate number (sub-index) of the millisecond, reserved1[0] = the end-of-response mark,
// video.reserved0 = the number of the answer the frame belongs to (see arg2 of VDL_CMD_PB_GET_REQUEST_COUNT),
// name = the channel's text. onData answering non-zero keeps the record (free it with CStreamData::Free);
// answering 0 leaves it to the device, which frees it.

#include "core/Lock.h"
#include "device/PlaybackDev.h"
#include "device/xun/TovarinXUNPBThread.h"
#include "device/xun/XunFrameHeader.h"
#include "net/MyHttp.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTovarinXUNPB : public CPlaybackDev {
public:
    using CChannel = PlaybackChannel;

    CTovarinXUNPB(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    ~CTovarinXUNPB() override;

    static std::unique_ptr<CBaseDev> Create(CVDL* owner, const VDL_DEVICE_INFO& info,
                                            const VDL_CALLBACK_INFO& callbacks);

    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;

    // The seconds of idleness before either connection is kept alive (30 by default).
    void SetKeepAliveSeconds(int seconds);

    // ---- for the receive thread
    const std::string& GetHost() const { return m_host; }
    int GetPort() const { return GetInfo().port; }
    bool UsesTls() const { return GetInfo().useTls != 0; }
    bool UsesDigest() const { return GetInfo().authRequests != 0; }
    std::string GetUser() const;
    std::string GetPassword() const;
    // The open device channels plus one, joined by ",", in table order; empty when none is open.
    std::string GetChannelList();
    // "id=<user>&password=<password>&" (percent-encoded) without Digest, else empty.
    std::string CredentialPrefix() const;
    // "/playback/playback.cgi?keepalive=1", with the credentials without Digest.
    std::string KeepAliveTarget() const;

protected:
    bool DoJob() override;

private:
    int32_t Open(const char* use);
    int32_t Close(bool onDeviceThread);
    int32_t OpenVideo(const char* text, const char* recordText);
    int32_t CloseVideo(int64_t deviceChannel);
    int32_t Search(const char* method, const char* condition, std::string* out);
    int32_t Preview(const char* condition, std::vector<StreamDataPtr>* out, int32_t* count);
    int32_t Play(const char* condition, int64_t direction, int64_t speed, int64_t channel);
    int32_t Clear();
    int32_t GopPreview(const char* condition, int64_t channel, int64_t cancel);
    int32_t GopPlay(int64_t channel, int64_t direction, const SystemTime* start);
    int32_t ReadFrames(const char* condition, std::vector<StreamDataPtr>* out, int64_t close);
    void KeepDeviceConnectionAlive();
    // Sends a GET on the connection: Digest answered on it, or plain with the credentials in the target.
    bool SendGet(CMyHttp& http, const std::string& target, int timeoutS);
    // Reads the frames of one answer, at most `limit`, into `out` (records of open channels); `read` counts
    // them. False when a read failed.
    bool ReadAnswer(CSecureSock& conn, int limit, std::vector<StreamDataPtr>* out, int& read);
    std::string UseText();

    const std::string m_host;

    std::mutex m_useLock;
    std::string m_use;

    std::mutex m_deviceConnLock;  // the device connection of ReadFrames and its keep-alive
    CMyHttp m_deviceConn;
    int64_t m_deviceKeepAlive = 0;
    std::atomic<int> m_keepAliveSeconds{30};

    // Last: stopped before the rest goes.
    CTovarinXUNPBThread m_thread;
};
