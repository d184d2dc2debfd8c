#pragma once
// The input devices of the joystick reader and the barcode scanner: an evdev node (/dev/input/event*) read
// through libevdev, behind a small interface so that tests feed recorded event streams instead.

#include <linux/input.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct EvdevAxis {
    uint16_t code = 0;  // ABS_*
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t value = 0;  // at opening
};

class IEvdevDevice {
public:
    virtual ~IEvdevDevice() = default;
    // A descriptor that is readable while events wait (for a socket notifier); -1 when there is none.
    virtual int Fd() const = 0;
    virtual std::string Name() const = 0;
    virtual uint16_t VendorId() const = 0;
    virtual uint16_t ProductId() const = 0;
    virtual std::vector<EvdevAxis> Axes() const = 0;
    // The key and button codes the device has, in code order.
    virtual std::vector<uint16_t> Keys() const = 0;
    // Takes the device for this program alone (its events then reach nobody else).
    virtual bool Grab(bool grab) = 0;
    // Appends the events waiting, without blocking: false when the device is gone.
    virtual bool ReadEvents(std::vector<input_event>& events) = 0;
};

// Opens a device by path; none when it cannot be opened.
using EvdevOpener = std::function<std::unique_ptr<IEvdevDevice>(const std::string& path)>;

// The libevdev opener of real nodes.
std::unique_ptr<IEvdevDevice> OpenEvdevDevice(const std::string& path);

// One configured device that may come and go: opens it by path (grabbing it when asked), reports its loss
// once and reopens it when it returns.
class CEvdevConnection {
public:
    // `what` names the device in the log ("Joystick").
    explicit CEvdevConnection(std::string what);

    void SetPath(const std::string& path) { m_path = path; }
    const std::string& GetPath() const { return m_path; }
    // Tests open fakes; the default opens evdev nodes.
    void SetOpener(EvdevOpener opener) { m_opener = std::move(opener); }
    void SetGrab(bool grab) { m_grab = grab; }

    // Opens the device (closing an open one); false when there is no path or it does not open.
    bool Open();
    void Close();
    IEvdevDevice* Device() const { return m_device.get(); }
    // Appends the waiting events; when the device is gone, reports it once, closes it and returns false.
    bool Read(std::vector<input_event>& events);
    // After a loss: whether the device is waited for.
    bool IsLost() const { return m_lost; }
    // While lost, tries to open it again; true when it is back (logged).
    bool TryReopen();

private:
    std::string m_what;
    std::string m_path;
    EvdevOpener m_opener;
    bool m_grab = false;
    bool m_lost = false;
    std::unique_ptr<IEvdevDevice> m_device;
};
