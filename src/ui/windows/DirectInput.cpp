#include "ui/windows/DirectInput.h"

#include <QTimerEvent>

#include <cstring>

namespace direct_input_detail {

constexpr int kReopenTicks = 30;  // about once a second while the device is gone

int32_t ScaleAxis(const EvdevAxis& axis, int32_t raw)
{
    if (axis.maximum <= axis.minimum) {
        return 0;
    }
    const int64_t span = static_cast<int64_t>(axis.maximum) - axis.minimum;
    int64_t scaled = (static_cast<int64_t>(raw) - axis.minimum) * 2000 / span - 1000;
    if (scaled < -1000) {
        scaled = -1000;
    } else if (scaled > 1000) {
        scaled = 1000;
    }
    return static_cast<int32_t>(scaled);
}

int32_t* AxisField(DIJOYSTATE2& state, uint16_t code)
{
    switch (code) {
    case ABS_X: return &state.lX;
    case ABS_Y: return &state.lY;
    case ABS_Z: return &state.lZ;
    case ABS_RX: return &state.lRx;
    case ABS_RY: return &state.lRy;
    case ABS_RZ: return &state.lRz;
    case ABS_THROTTLE: return &state.rglSlider[0];
    case ABS_RUDDER: return &state.rglSlider[1];
    default: return nullptr;
    }
}

}  // namespace direct_input_detail

CDirectInput::CDirectInput(QObject* parent) : QObject(parent)
{
    ResetState();
}

CDirectInput::~CDirectInput()
{
    m_timer.stop();
    m_connection.Close();
}

void CDirectInput::SetCallback(JoystickStateCallback callback, uint64_t context)
{
    m_callback = callback;
    m_context = context;
}

void CDirectInput::ResetState()
{
    std::memset(&m_state, 0, sizeof(m_state));
    for (auto& pov : m_state.rgdwPOV) {
        pov = 0xFFFFFFFFu;
    }
    std::memset(m_hat, 0, sizeof(m_hat));
}

int32_t CDirectInput::Init(QObject* window)
{
    if (window == nullptr) {
        return 0;
    }
    m_timer.stop();
    m_connection.SetGrab(true);
    if (!m_connection.Open()) {
        return kGeneralFailure;
    }
    m_window = window;
    Setup();
    m_timer.start(kPollMs, this);
    return 0;
}

void CDirectInput::Setup()
{
    ResetState();
    m_axes.clear();
    m_buttonIndex.clear();
    for (const auto& axis : m_connection.Device()->Axes()) {
        m_axes[axis.code] = axis;
        Apply(input_event{{}, EV_ABS, axis.code, axis.value});
    }
    int index = 0;
    for (const uint16_t key : m_connection.Device()->Keys()) {
        if (key >= BTN_MISC && index < 128) {
            m_buttonIndex[key] = index++;
        }
    }
    m_ticksLost = 0;
}

void CDirectInput::UpdateHat(int hat)
{
    static const uint32_t kAngles[3][3] = {
        // x = -1, 0, 1 for y = -1 (up), 0, 1 (down)
        {31500, 0, 4500},
        {27000, 0xFFFFFFFFu, 9000},
        {22500, 18000, 13500},
    };
    m_state.rgdwPOV[hat] = kAngles[m_hat[hat][1] + 1][m_hat[hat][0] + 1];
}

void CDirectInput::Apply(const input_event& event)
{
    if (event.type == EV_ABS) {
        if (event.code >= ABS_HAT0X && event.code <= ABS_HAT3Y) {
            const int hat = (event.code - ABS_HAT0X) / 2;
            const int axis = (event.code - ABS_HAT0X) % 2;
            m_hat[hat][axis] = event.value < 0 ? -1 : (event.value > 0 ? 1 : 0);
            UpdateHat(hat);
            return;
        }
        const auto found = m_axes.find(event.code);
        int32_t* field = direct_input_detail::AxisField(m_state, event.code);
        if (found != m_axes.end() && field != nullptr) {
            *field = direct_input_detail::ScaleAxis(found->second, event.value);
        }
    } else if (event.type == EV_KEY) {
        const auto found = m_buttonIndex.find(event.code);
        if (found != m_buttonIndex.end()) {
            m_state.rgbButtons[found->second] = event.value != 0 ? 0x80 : 0;
        }
    }
}

int32_t CDirectInput::UpdateJoysticState()
{
    if (!IsDeviceOpen()) {
        return 0;
    }
    std::vector<input_event> events;
    if (!m_connection.Read(events)) {
        // Gone: no state for this tick; the timer looks for its return.
        ResetState();
        return 0;
    }
    for (const auto& event : events) {
        Apply(event);
    }
    if (m_callback != nullptr) {
        m_callback(&m_state, m_context);
    }
    return 0;
}

void CDirectInput::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (m_window.isNull()) {
        m_timer.stop();
        m_connection.Close();
        return;
    }
    if (m_connection.IsLost()) {
        if (++m_ticksLost >= direct_input_detail::kReopenTicks) {
            m_ticksLost = 0;
            if (m_connection.TryReopen()) {
                Setup();
            }
        }
        return;
    }
    UpdateJoysticState();
}
