#include "ui/windows/EvdevDevice.h"

#include "core/Log.h"

#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace evdev_device_detail {

class CLibevdevDevice : public IEvdevDevice {
public:
    CLibevdevDevice(int fd, libevdev* device) : m_fd(fd), m_device(device) {}
    ~CLibevdevDevice() override
    {
        libevdev_grab(m_device, LIBEVDEV_UNGRAB);
        libevdev_free(m_device);
        ::close(m_fd);
    }

    int Fd() const override { return m_fd; }
    std::string Name() const override
    {
        const char* name = libevdev_get_name(m_device);
        return name != nullptr ? name : "";
    }
    uint16_t VendorId() const override { return static_cast<uint16_t>(libevdev_get_id_vendor(m_device)); }
    uint16_t ProductId() const override { return static_cast<uint16_t>(libevdev_get_id_product(m_device)); }

    std::vector<EvdevAxis> Axes() const override
    {
        std::vector<EvdevAxis> axes;
        for (unsigned code = 0; code <= ABS_MAX; ++code) {
            if (libevdev_has_event_code(m_device, EV_ABS, code) != 0) {
                const input_absinfo* info = libevdev_get_abs_info(m_device, code);
                if (info != nullptr) {
                    axes.push_back({static_cast<uint16_t>(code), info->minimum, info->maximum, info->value});
                }
            }
        }
        return axes;
    }

    std::vector<uint16_t> Keys() const override
    {
        std::vector<uint16_t> keys;
        for (unsigned code = 0; code <= KEY_MAX; ++code) {
            if (libevdev_has_event_code(m_device, EV_KEY, code) != 0) {
                keys.push_back(static_cast<uint16_t>(code));
            }
        }
        return keys;
    }

    bool Grab(bool grab) override
    {
        return libevdev_grab(m_device, grab ? LIBEVDEV_GRAB : LIBEVDEV_UNGRAB) == 0;
    }

    bool ReadEvents(std::vector<input_event>& events) override
    {
        unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
        for (;;) {
            input_event event{};
            const int rc = libevdev_next_event(m_device, flags, &event);
            if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                // Events were dropped: libevdev hands the missed state changes over as a sync stream.
                flags = LIBEVDEV_READ_FLAG_SYNC;
                events.push_back(event);
                continue;
            }
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
                events.push_back(event);
                continue;
            }
            if (rc == -EAGAIN) {
                if (flags == LIBEVDEV_READ_FLAG_SYNC) {
                    flags = LIBEVDEV_READ_FLAG_NORMAL;
                    continue;
                }
                return true;
            }
            return false;  // -ENODEV: unplugged
        }
    }

private:
    int m_fd;
    libevdev* m_device;
};

}  // namespace evdev_device_detail

std::unique_ptr<IEvdevDevice> OpenEvdevDevice(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd, &device) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<evdev_device_detail::CLibevdevDevice>(fd, device);
}

CEvdevConnection::CEvdevConnection(std::string what) : m_what(std::move(what)), m_opener(OpenEvdevDevice)
{
}

bool CEvdevConnection::Open()
{
    Close();
    if (m_path.empty()) {
        return false;
    }
    m_device = m_opener(m_path);
    if (!m_device) {
        WriteLog(ZEM_LOG_SITE("CEvdevConnection::Open"), "ERROR - %s '%s' can't be opened.\r\n", m_what.c_str(),
                 m_path.c_str());
        return false;
    }
    if (m_grab && !m_device->Grab(true)) {
        WriteLog(ZEM_LOG_SITE("CEvdevConnection::Open"), "WARNING - %s '%s' can't be taken for this program alone.\r\n",
                 m_what.c_str(), m_path.c_str());
    }
    m_lost = false;
    return true;
}

void CEvdevConnection::Close()
{
    m_device.reset();
    m_lost = false;
}

bool CEvdevConnection::Read(std::vector<input_event>& events)
{
    if (!m_device) {
        return false;
    }
    if (m_device->ReadEvents(events)) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CEvdevConnection::Read"), "ERROR - %s '%s' is gone; it is opened again when it returns.\r\n",
             m_what.c_str(), m_path.c_str());
    m_device.reset();
    m_lost = true;
    return false;
}

bool CEvdevConnection::TryReopen()
{
    if (!m_lost) {
        return false;
    }
    auto device = m_opener(m_path);
    if (!device) {
        return false;
    }
    m_device = std::move(device);
    if (m_grab) {
        m_device->Grab(true);
    }
    m_lost = false;
    WriteLog(ZEM_LOG_SITE("CEvdevConnection::TryReopen"), "INFO - %s '%s' is back.\r\n", m_what.c_str(), m_path.c_str());
    return true;
}
