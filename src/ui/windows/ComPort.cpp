#include "ui/windows/ComPort.h"

#include "core/Log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace com_port_detail {

speed_t BaudToSpeed(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B9600;
    }
}

}  // namespace com_port_detail

CComPort::CComPort()
{
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CComPort::~CComPort()
{
    Close();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

bool CComPort::Open(const std::string& device, int baudRate)
{
    Close();
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        WriteLog(ZEM_LOG_SITE("CComPort::Open"), "ERROR - Can't open serial port '%s'. %s\r\n", device.c_str(),
                 std::strerror(errno));
        return false;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        WriteLog(ZEM_LOG_SITE("CComPort::Open"), "ERROR - '%s' is no serial port. %s\r\n", device.c_str(),
                 std::strerror(errno));
        ::close(fd);
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = com_port_detail::BaudToSpeed(baudRate);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        WriteLog(ZEM_LOG_SITE("CComPort::Open"), "ERROR - Can't set the line of '%s'. %s\r\n", device.c_str(),
                 std::strerror(errno));
        ::close(fd);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_fd = fd;
    return true;
}

bool CComPort::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_fd >= 0 && !m_closing;
}

int CComPort::Borrow()
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (m_fd < 0 || m_closing) {
        return -1;
    }
    ++m_users;
    return m_fd;
}

void CComPort::Release()
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (--m_users == 0) {
        m_released.notify_all();
    }
}

void CComPort::Close()
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    if (m_fd < 0 || m_closing) {
        // Closed, or another thread is closing it: wait until that is done.
        m_released.wait(lock, [this] { return !m_closing; });
        return;
    }
    m_closing = true;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
    }
    m_released.wait(lock, [this] { return m_users == 0; });
    tcflush(m_fd, TCIOFLUSH);
    ::close(m_fd);
    m_fd = -1;
    if (m_wakeFd >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(m_wakeFd, &count, sizeof(count));
    }
    m_closing = false;
    m_released.notify_all();
}

int32_t CComPort::Read(char* buffer)
{
    const int fd = Borrow();
    if (fd < 0) {
        return -1;
    }
    int32_t result = 0;
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) {
        result = -1;
    } else if (waiting > 0) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(std::min(waiting, kReadBufferSize)));
        result = got >= 0 ? static_cast<int32_t>(got) : (errno == EAGAIN ? 0 : -1);
    }
    Release();
    return result;
}

bool CComPort::Write(const void* data, size_t length)
{
    std::lock_guard<std::mutex> writer(m_writeLock);
    const int fd = Borrow();
    if (fd < 0) {
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t sent = ::write(fd, bytes, length);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                break;
            }
            // The driver's buffer is full: wait for room, or for the port to close.
            pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
            if (::poll(fds, m_wakeFd >= 0 ? 2 : 1, 100) > 0 && (fds[1].revents & POLLIN) != 0) {
                break;
            }
            continue;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    Release();
    return length == 0;
}

uint32_t CComPort::OnReceive(const char* /*data*/, int32_t /*length*/)
{
    return 1;
}

int32_t CComPort::WaitAndRead(char* buffer, int32_t capacity)
{
    const int fd = Borrow();
    if (fd < 0) {
        return -1;
    }
    int32_t result = 0;
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    // A bounded wait, so a stop request is seen even without a wake.
    const int ready = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, 500);
    if (ready < 0) {
        result = errno == EINTR ? 0 : -1;
    } else if (ready == 0 || (fds[1].revents & POLLIN) != 0) {
        result = 0;
    } else if ((fds[0].revents & POLLIN) == 0) {
        // A hang-up or error of the line: no data to read.
        result = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? -1 : 0;
    } else {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(capacity));
        if (got > 0) {
            result = static_cast<int32_t>(got);
        } else if (got == 0) {
            // Readable with nothing to read: the line has hung up, and every wait would end at once.
            result = -1;
        } else {
            result = errno == EAGAIN || errno == EINTR ? 0 : -1;
        }
    }
    Release();
    return result;
}

CComPortThread::~CComPortThread()
{
    StopReading();
}

bool CComPortThread::StartReading()
{
    return IsOpen() && Start("CComPortThread");
}

bool CComPortThread::StopReading()
{
    Stop();
    // Close wakes the reader and waits for it to let go of the port.
    Close();
    const bool ended = Wait(2);
    StopAndJoin();
    return ended;
}

bool CComPortThread::DoJob()
{
    char buffer[kReadBufferSize];
    const int32_t count = WaitAndRead(buffer, kReadBufferSize - 1);
    if (count < 0) {
        SleepUnlessStopped(std::chrono::milliseconds(100));
        return true;
    }
    if (count == 0) {
        return true;
    }
    buffer[count] = '\0';
    return OnReceive(buffer, count) != 0;
}
