#pragma once
// One TCP connection to a Hitron recorder (CHTAPISession) and the protocol operations that run on it
// (CHTNVRAdapter): login, keep-alive, device and disk information, the playback controls, the
// timeline query and the reception of playback packets. Every request is one buffer sent within
// 3000 ms; every answer is a header and exactly the payload it announces, each read within 3000 ms.
// An announced payload longer than the buffer the client reads it into is read and thrown away, so
// that the connection stays in step, and the operation fails.
//
// A session is used by one thread at a time, except that a playback connection may be read by its
// frame loop while a request is written (Shutdown ends such a read from another thread).

#include "device/makers/HTPacket.h"
#include "net/Sock.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CHTAPISession {
public:
    static constexpr int kTimeoutMs = 3000;

    CHTAPISession() = default;
    virtual ~CHTAPISession();
    CHTAPISession(const CHTAPISession&) = delete;
    CHTAPISession& operator=(const CHTAPISession&) = delete;

    // Connects within 3000 ms; false leaves the session closed.
    bool Connect(const std::string& host, int port);
    // Closes the socket and clears the preamble flag, the last keep-alive and the time-zone offset;
    // the key stays.
    void Close();
    // Ends reads and writes in progress on other threads; the socket stays held until Close.
    void Shutdown();
    bool IsOpen() const { return m_socket != sock::kInvalidSocket; }
    int GetSocket() const { return m_socket; }

    void SetKey(const std::string& key) { m_key = key; }
    const std::string& GetKey() const { return m_key; }
    bool IsPreambleSent() const { return m_preambleSent; }
    void SetPreambleSent(bool sent) { m_preambleSent = sent; }
    int64_t GetLastKeepAlive() const { return m_lastKeepAlive; }
    void SetLastKeepAlive(int64_t seconds) { m_lastKeepAlive = seconds; }
    int32_t GetTimeZoneOffset() const { return m_timeZoneOffset; }
    void SetTimeZoneOffset(int32_t offset) { m_timeZoneOffset = offset; }

private:
    int m_socket = sock::kInvalidSocket;
    std::string m_key;
    bool m_preambleSent = false;
    int64_t m_lastKeepAlive = 0;
    int32_t m_timeZoneOffset = 0;
};

class CHTNVRAdapter {
public:
    // What RecvPBFrame hands back with a frame.
    struct RECEIVED {
        ht::HT_HEADER header;
        ht::HT_FRAME_INFO frame;
    };

    // Login: the answer's text becomes the session's key and the preamble counts as sent.
    static bool DoLogin(CHTAPISession& session, const std::string& login, const std::string& password,
                        const sock::StopTest& stop);
    static bool SendKeepAlive(CHTAPISession& session, const sock::StopTest& stop);
    static bool GetTimeZoneOffset(CHTAPISession& session, int32_t& offset, const sock::StopTest& stop);
    static bool GetDiskInfo(CHTAPISession& session, ht::HT_DISK_MAP& disks, const sock::StopTest& stop);

    // Playback controls on the playback connection; true when every byte went out. Channel numbers
    // from 1; times are recorder times.
    static bool PBStart(CHTAPISession& session, const std::vector<int>& channels, uint32_t start, uint8_t direction,
                        int32_t speedIndex);
    static bool PBStop(CHTAPISession& session);
    static bool PBPause(CHTAPISession& session);
    static bool PBResume(CHTAPISession& session);
    static bool PBDir(CHTAPISession& session, uint8_t direction);
    static bool PBStep(CHTAPISession& session, int32_t step);
    static bool PBChangeTime(CHTAPISession& session, uint32_t time);
    static bool PBChangeSpeed(CHTAPISession& session, int32_t speedIndex);
    static bool PBPreview(CHTAPISession& session, const std::vector<int>& channels, uint32_t time);

    // The timeline from first to last (inclusive) in slots of the length; fills the entries of the
    // wanted channel numbers. False when the query did not go out or the answer did not come whole.
    static bool PBTimeLine(CHTAPISession& session, uint32_t first, uint32_t last, uint32_t slotSeconds,
                           const std::set<int>& wanted, ht::HT_CHANNEL_MAP& channels, const sock::StopTest& stop);

    // One packet of the playback connection into the buffer: -1 on a socket failure (also a header
    // that came only in part, or a packet longer than the buffer); 0 when nothing came within 3000 ms
    // or the packet is not a frame (a status is logged); else the frame's payload length, with the
    // frame's fields in `received`.
    static int RecvPBFrame(CHTAPISession& session, std::vector<uint8_t>& buffer, RECEIVED& received,
                           const sock::StopTest& stop);

private:
    // Preamble (first write only), header and payload in one buffer, sent in one go. `built` and `sent`
    // for the log line.
    static bool Send(CHTAPISession& session, uint32_t kind, uint32_t headerLength, const std::vector<uint8_t>& payload,
                     int& built, int& sent);
    // Logs a failure from the function the site names (the playback operation).
    static bool SendControl(const char* site, CHTAPISession& session, uint32_t code, const char* name, uint32_t time,
                            uint8_t direction, int32_t speedIndex, const std::vector<int>& channels);
    // Header and announced payload; false when either did not come whole or the payload is over `limit`
    // (then read and dropped).
    static bool ReadAnswer(CHTAPISession& session, uint32_t limit, ht::HT_HEADER& header,
                           std::vector<uint8_t>& payload, const sock::StopTest& stop);
};
