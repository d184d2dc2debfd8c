#pragma once
// A serial port (termios) and a reader thread that hands every chunk received to an overridable receive
// operation. A device integration that talks over a serial line derives from CComPortThread and overrides
// OnReceive, which runs on the reader thread (a window is reached by posting to it).
//
// Readers and writers borrow the port's descriptor for their call without holding a lock, so a reader
// waiting on the line never holds up a write or a question about the port. Closing wakes everyone waiting on
// the port (an event descriptor in their polls) and closes the descriptor only once the last borrower has
// let go of it, so it is never closed under a running read or write.

#include "core/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class CComPort {
public:
    static constexpr int kReadBufferSize = 4096;

    CComPort();
    virtual ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Opens the device raw, 8 data bits, no parity, 1 stop bit, no flow control, at the baud rate
    // (9600 when the rate has no termios speed). False (logged) when it cannot be opened or set.
    bool Open(const std::string& device, int baudRate = 9600);
    bool IsOpen() const;
    // Wakes a waiting reader, drops what is queued in both directions and closes; safe on a closed port.
    void Close();
    // What the driver holds, at most kReadBufferSize bytes, without a terminator: the count, 0 when
    // nothing waits, -1 on an error.
    int32_t Read(char* buffer);
    // Writes all bytes; false on an error or a closed port.
    bool Write(const void* data, size_t length);

    // Called for every chunk the reader receives; 0 stops the reader. `data` is followed by a zero byte.
    virtual uint32_t OnReceive(const char* data, int32_t length);

protected:
    // One wait for received bytes and one read of at most `capacity` bytes into the buffer: the count, 0
    // when the wait ended without data (woken, a time-out, a line-state change), -1 when the port is not
    // usable or the line has hung up (readable, yet nothing to read).
    int32_t WaitAndRead(char* buffer, int32_t capacity);

private:
    // The open descriptor, counted as borrowed until Release; -1 while closed or closing.
    int Borrow();
    void Release();

    mutable std::mutex m_stateLock;  // guards the three below; never held over a wait or a transfer
    std::condition_variable m_released;
    int m_fd = -1;
    int m_users = 0;
    bool m_closing = false;
    std::mutex m_writeLock;  // one writer at a time, so two writes never interleave their bytes
    int m_wakeFd = -1;
};

// A derived class that overrides OnReceive calls StopReading in its own destructor, so the reader never
// runs into a half-destroyed object.
class CComPortThread : public CComPort, public CThread {
public:
    CComPortThread() = default;
    // Stops and joins the reader, then closes the port.
    ~CComPortThread() override;

    // Starts the reader on an open port.
    bool StartReading();
    // Asks the reader to stop, wakes it, waits for it to end and closes the port. True when it ended
    // within 2 s; it is joined in any case, so nothing runs on after the return.
    bool StopReading();

protected:
    bool DoJob() override;
};
