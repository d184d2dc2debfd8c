#pragma once
// The receive thread of a recording server's playback device ("CTovarinXUNPBThread-<key>"). It owns the
// stream connection: the device's play, clear and GOP requests go out on it (connecting first when needed,
// and then always asking for a refresh), and its loop reads the frames the server streams back, stamps
// video frames at 1000/fps ms within each second, and hands every record to the device's owner.
//
// Requests are sent from the command senders' threads while this thread reads: the send lock serialises
// sends, the state lock guards the close request, pending and the connection's close. A read on a plain
// socket holds no lock; over TLS it holds the send lock (one session, one thread at a time). A cancel or
// stop ends a read through the abort flag, a close by shutting the socket down.

#include "core/Thread.h"
#include "device/xun/XunFrameHeader.h"
#include "net/HttpDigest.h"
#include "net/SecureSock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CTovarinXUNPB;

class CTovarinXUNPBThread : public CThread {
public:
    static constexpr int kKindPlay = 0;  // streaming play
    static constexpr int kKindGop = 1;   // GOP streaming

    CTovarinXUNPBThread() = default;
    ~CTovarinXUNPBThread() override;

    // Binds the owner and starts the thread unless it runs.
    bool Start(CTovarinXUNPB* owner);
    // Stops the thread, waits up to 10 s for it, closes the connection and sets pending to 0.
    void Close();
    // Sends one request on the stream connection; true when it went out. `counted`: an answer is
    // expected (pending goes up by one).
    bool SendRequest(const std::string& target, bool counted, int kind);
    // Ends the current stream: the loop's read is aborted and the connection closed.
    void CancelStream();

    int GetPending() const { return m_pending.load(); }
    // The number of the answer to the last counted request sent (0: none yet). Answers come one after another
    // on the connection, each ended by its last frame's end mark, so every frame read is numbered with the
    // answer it belongs to (a frame of an answer asked before a request is numbered below that request's).
    uint32_t GetLastAnswerNumber() const { return m_answersAsked.load(); }
    int GetLastKind() const { return m_lastKind.load(); }
    bool HasConnection();
    // The seconds of idleness before a keep-alive (30 by default).
    void SetKeepAliveSeconds(int seconds) { m_keepAliveSeconds.store(seconds); }

    // "refresh=1" in place of the value of the target's refresh parameter, when it has one.
    static std::string WithRefresh(const std::string& target);

    // The stamping state of the loop: frame and overflow counters per device channel, the second of each
    // channel's last frame, and the frame numbers the decoders check for gaps.
    struct Stamper {
        int counter[xun::kMaxDeviceChannel + 1] = {};
        int overflow[xun::kMaxDeviceChannel + 1] = {};
        uint64_t second[xun::kMaxDeviceChannel + 1] = {};  // year .. second packed; 0 = none yet
        // Runs on across answers: a stream's consecutive frames carry consecutive numbers.
        uint8_t sequence[xun::kMaxDeviceChannel + 1] = {};
        // Restarts the counters (an answer ended or the request kind changed); frame numbers go on.
        void Clear();
        // Rewrites the video frame's milliseconds (and sub-index past 999) for the request kind: frames are
        // spaced 1000/fps ms from the start of their own second. Returns the frame's sequence byte.
        uint8_t Stamp(XunFrameHeader& frame, int kind);
    };

protected:
    bool DoJob() override;

private:
    bool Idle();
    // Reads and delivers frames until a response ends, the stream breaks or the thread stops.
    void ReadResponses();
    // Under the state lock: closes the connection and sets pending to 0.
    void CloseLocked();
    // Sends a GET on the stream connection, with Digest when the owner asks for it. Under the send lock.
    struct Stream {
        CSecureSock sock;
        HttpDigestState digest;  // the server's challenge, answered again on every later request
        bool digestReady = false;
    };
    bool SendGet(Stream& stream, const std::string& target);
    void Deliver(std::unique_ptr<CStreamData> record);
    bool ReadFrame(Stream& stream, XunFrameHeader& frame, std::vector<uint8_t>& payload);

    std::atomic<CTovarinXUNPB*> m_owner{nullptr};

    std::mutex m_sendLock;  // one request at a time; the stream's digest state; over TLS also each frame read
    std::atomic<int> m_sendersWaiting{0};

    // The connection is shared with the loop through a reference: a close shuts the socket down (a read in
    // progress ends) and drops it; the socket closes when neither holds it.
    std::shared_ptr<Stream> TakeConnection();

    std::mutex m_stateLock;  // close request, pending, the connection's open and close
    std::shared_ptr<Stream> m_conn;
    std::atomic<int> m_pending{0};
    // Answers asked for, and answers ended (or lost with their connection): the next frame read belongs to
    // answer m_answersEnded + 1.
    std::atomic<uint32_t> m_answersAsked{0};
    std::atomic<uint32_t> m_answersEnded{0};
    std::atomic<int> m_closeRequest{0};
    // Wakes the idle loop as soon as an answer is asked for or the stream is to close: the first frames of a
    // jump are read when they come, not after the rest of an idle nap.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    void WakeLoop();
    std::atomic<int> m_abort{0};
    std::atomic<int64_t> m_lastActivity{0};
    std::atomic<int> m_lastKind{kKindPlay};
    std::atomic<int> m_kindChanged{0};
    std::atomic<int> m_keepAliveSeconds{30};

    Stamper m_stamper;  // the loop's own
};
