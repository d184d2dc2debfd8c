#pragma once
// Pushes queued metadata texts to one recorder as the parts of one long-lived multipart upload
// ("/meta/meta.cgi"), from a thread of its own. A producer makes a client for a recorder and puts texts on
// its queue.

#include "core/Queue.h"
#include "core/RetryDelay.h"
#include "core/Thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CXunMetaPusher {
public:
    class CXunMetaClient : public CThread {
    public:
        // The upload is closed after more than idleLimitS seconds without a part.
        CXunMetaClient(std::string address, uint16_t port, std::string loginId, std::string password,
                       int idleLimitS);
        // Stops the thread, closes the upload; the queue frees what it still holds.
        ~CXunMetaClient() override;

        // Opens the upload (CMyHttp::MultipartConnect: a Digest challenge is answered once). True when open.
        bool Open();
        bool IsOpen() const { return m_socket >= 0; }
        // Queues a text; false (the text dropped, and counted) when the queue is full (kQueueLimit).
        bool Put(std::string text);
        int GetQueuedCount() const { return m_queue.GetCount(); }
        uint64_t GetDroppedCount() const { return m_dropped.load(); }

        // Texts waiting at most; only the newest is sent after a reopen anyway.
        static constexpr uint32_t kQueueLimit = 100;
        // A failed open is tried again after 10 s, doubling up to 5 min; a sent part starts over.
        static constexpr int kRetryFirstMs = 10000;
        static constexpr int kRetryLimitMs = 300000;

        // The clock of the idle limit, in seconds (time() by default); tests replace it before Start.
        void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }

        // The part that carries a text: "--1234567890\r\nContent-Type: text/plain\r\nContent-Length: <n>\r\n\r\n"
        // followed by the text.
        static std::string MakePart(const std::string& text);

    protected:
        // Closes an idle upload; sends the next text (waiting up to 100 ms for one), reopening the upload
        // first when it is closed, in which case only the newest queued text is sent. A text that cannot be
        // sent is dropped with a log line. After a failed open no new one is tried before the retry pause
        // has passed (the texts wait meanwhile, the queue's limit dropping the excess).
        bool DoJob() override;

    private:
        void CloseUpload();

        std::string m_address;
        uint16_t m_port;
        std::string m_loginId;
        std::string m_password;
        int m_idleLimitS;
        std::atomic<int> m_socket{-1};
        int64_t m_lastSent = 0;
        std::function<int64_t()> m_now;
        CQueue m_queue;
        std::atomic<uint64_t> m_dropped{0};
        uint64_t m_droppedLogged = 0;
        std::chrono::steady_clock::time_point m_droppedLoggedAt{};
        CRetryDelay m_retry{kRetryFirstMs, kRetryFirstMs, kRetryLimitMs};
        std::chrono::steady_clock::time_point m_nextOpen{};  // no open before this
    };
};
