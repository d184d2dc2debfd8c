#pragma once
// A joystick read through evdev, its whole state handed to a callback every 33 ms: axes scaled to
// -1000..+1000, hats as angles in hundredths of a degree (all bits set when centred), buttons 0x80 while
// pressed. The device is taken for this program alone. When it is unplugged, that is logged once and the
// reader opens it again as soon as it returns. One reader per process is the design.
//
// User-interface thread: the polling timer runs on it and the callback is called from it.

#include "ui/windows/EvdevDevice.h"

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>

struct DIJOYSTATE2 {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[128];
    int32_t lVX, lVY, lVZ, lVRx, lVRy, lVRz;
    int32_t rglVSlider[2];
    int32_t lAX, lAY, lAZ, lARx, lARy, lARz;
    int32_t rglASlider[2];
    int32_t lFX, lFY, lFZ, lFRx, lFRy, lFRz;
    int32_t rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272, "the joystick state keeps its layout");

using JoystickStateCallback = void (*)(const DIJOYSTATE2* state, uint64_t context);

class CDirectInput : public QObject {
public:
    static constexpr int kPollMs = 33;
    static constexpr int32_t kGeneralFailure = -1;

    explicit CDirectInput(QObject* parent = nullptr);
    ~CDirectInput() override;

    // The evdev node of the joystick (from the settings).
    void SetDevicePath(const std::string& path) { m_connection.SetPath(path); }
    void SetOpener(EvdevOpener opener) { m_connection.SetOpener(std::move(opener)); }
    void SetCallback(JoystickStateCallback callback, uint64_t context);

    // Opens the device and starts polling for as long as the window lives. A null window: 0, nothing done.
    // kGeneralFailure when the device does not open.
    int32_t Init(QObject* window);
    // Reads what the device reported and hands the state to the callback; 0.
    int32_t UpdateJoysticState();
    bool IsDeviceOpen() const { return m_connection.Device() != nullptr; }
    const DIJOYSTATE2& GetState() const { return m_state; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Axes and buttons of the open device.
    void Setup();
    void ResetState();
    void Apply(const input_event& event);
    void UpdateHat(int hat);

    CEvdevConnection m_connection{"Joystick"};
    QPointer<QObject> m_window;
    QBasicTimer m_timer;
    JoystickStateCallback m_callback = nullptr;
    uint64_t m_context = 0;
    DIJOYSTATE2 m_state{};
    std::map<uint16_t, EvdevAxis> m_axes;    // by ABS_* code
    std::map<uint16_t, int> m_buttonIndex;   // BTN_* code to button number
    int m_hat[4][2] = {};
    int m_ticksLost = 0;
};
