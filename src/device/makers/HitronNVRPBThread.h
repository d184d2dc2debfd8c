#pragma once
// The worker of a Hitron recorder's playback device ("CHitronNVRPBThread-<key>"): it owns the playback
// connection, sends the device's playback requests on it (connecting when needed, with the device's
// login key in the preamble), and its loop reads what the recorder streams back: frames become video
// records for the owner, status packets are logged. An owner whose onData answers non-zero keeps the
// record and frees it with CStreamData::Free; otherwise the thread frees it.
//
// The connection is shared with the loop through a reference: a request that gives it up shuts it
// down (the loop's read ends) and the loop drops it; the socket closes when neither holds it.

#include "core/Thread.h"
#include "device/makers/HTNVRAdapter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CHitronNVRPB;

// Request kinds.
constexpr int32_t REQ_CMD_PLAY = 1;
constexpr int32_t REQ_CMD_STOP = 2;
constexpr int32_t REQ_CMD_PAUSE = 3;
constexpr int32_t REQ_CMD_PREVIEW = 4;
constexpr int32_t REQ_CMD_DIR = 5;
constexpr int32_t REQ_CMD_RESUME = 6;
constexpr int32_t REQ_CMD_STEP = 7;
constexpr int32_t REQ_CMD_CHANGE_TIME = 8;
constexpr int32_t REQ_CMD_CHANGE_SPEED = 9;

struct HT_PB_REQUEST {
    int32_t kind = 0;
    int64_t value = 0;
    int32_t direction = 0;
    int32_t speed = 0;
};

class CHitronNVRPBThread : public CThread {
public:
    static constexpr size_t kFrameBufferSize = ht::kMaxFrame;

    CHitronNVRPBThread() = default;
    ~CHitronNVRPBThread() override;

    // Binds the owner, makes the frame buffer once and starts the thread.
    bool Start(CHitronNVRPB* owner);
    // Unless already asked to stop: stops the thread, waits up to 3 s, closes the playback connection.
    void Close();
    // Sends one request, connecting first when needed; true when it went out.
    bool SendRequest(const HT_PB_REQUEST& request);

    bool HasConnection();

protected:
    bool DoJob() override;

private:
    std::shared_ptr<CHTAPISession> TakeConnection();
    // Gives the connection up (shut down now, closed once the loop lets go of it).
    void DropConnection();
    // Drops the connection when it is still `which`.
    void DropConnection(const std::shared_ptr<CHTAPISession>& which);
    // One frame to the owner.
    void Deliver(const CHTNVRAdapter::RECEIVED& received);

    CHitronNVRPB* m_owner = nullptr;
    std::vector<uint8_t> m_frameBuffer;

    std::mutex m_requestLock;  // one request at a time; the channel list and preview flag
    bool m_afterPreview = false;
    std::vector<int> m_channels;

    std::mutex m_connectionLock;  // the pointer only
    std::shared_ptr<CHTAPISession> m_connection;

    std::map<int, uint16_t> m_frameCounters;  // the loop's own
};
