// The joystick reader and the barcode scanner, fed by a recorded evdev stream through a fake device (the test
// machine has no /dev/uinput; the fake stands where libevdev's device stands).
#include "ui/windows/BarcodeScan.h"
#include "ui/windows/DirectInput.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <deque>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the test plays: whether the device is plugged in, and the events it has not handed over yet. A pipe
// is readable while events wait, as a device node is.
struct FakeLine {
    bool plugged = true;
    std::deque<input_event> pending;
    int pipe[2] = {-1, -1};
    int opened = 0;
    std::vector<EvdevAxis> axes;
    std::vector<uint16_t> keys;
    uint16_t vendor = 0x05E0;
    uint16_t product = 0x1200;

    FakeLine() { EXPECT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0); }
    ~FakeLine()
    {
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
    void Push(uint16_t type, uint16_t code, int32_t value)
    {
        input_event event{};
        event.type = type;
        event.code = code;
        event.value = value;
        pending.push_back(event);
        [[maybe_unused]] const ssize_t n = ::write(pipe[1], "x", 1);
    }
    void Unplug()
    {
        plugged = false;
        [[maybe_unused]] const ssize_t n = ::write(pipe[1], "x", 1);
    }
};

class FakeDevice : public IEvdevDevice {
public:
    explicit FakeDevice(FakeLine& line) : m_line(line) {}
    int Fd() const override { return m_line.pipe[0]; }
    std::string Name() const override { return "fake"; }
    uint16_t VendorId() const override { return m_line.vendor; }
    uint16_t ProductId() const override { return m_line.product; }
    std::vector<EvdevAxis> Axes() const override { return m_line.axes; }
    std::vector<uint16_t> Keys() const override { return m_line.keys; }
    bool Grab(bool) override { return true; }
    bool ReadEvents(std::vector<input_event>& events) override
    {
        char drain[256];
        while (::read(m_line.pipe[0], drain, sizeof(drain)) > 0) {
        }
        if (!m_line.plugged) {
            return false;
        }
        events.insert(events.end(), m_line.pending.begin(), m_line.pending.end());
        m_line.pending.clear();
        return true;
    }

private:
    FakeLine& m_line;
};

EvdevOpener OpenerFor(FakeLine& line)
{
    return [&line](const std::string&) -> std::unique_ptr<IEvdevDevice> {
        if (!line.plugged) {
            return nullptr;
        }
        ++line.opened;
        return std::make_unique<FakeDevice>(line);
    };
}

struct JoystickLog {
    std::vector<qint64> times;
    std::vector<DIJOYSTATE2> states;
    QElapsedTimer clock;
};

void RecordState(const DIJOYSTATE2* state, uint64_t context)
{
    auto* log = reinterpret_cast<JoystickLog*>(context);
    log->times.push_back(log->clock.elapsed());
    log->states.push_back(*state);
}

bool AxesInRange(const DIJOYSTATE2& s)
{
    for (const int32_t v : {s.lX, s.lY, s.lZ, s.lRx, s.lRy, s.lRz, s.rglSlider[0], s.rglSlider[1]}) {
        if (v < -1000 || v > 1000) {
            return false;
        }
    }
    return true;
}

TEST(JoystickTest, StateEvery33MsScaledAndBackAfterUnplugging)
{
    FakeLine line;
    line.axes = {{ABS_X, 0, 255, 128}, {ABS_Y, -32768, 32767, 0}, {ABS_THROTTLE, 0, 1023, 0}, {ABS_HAT0X, -1, 1, 0},
                 {ABS_HAT0Y, -1, 1, 0}};
    line.keys = {KEY_A, BTN_TRIGGER, BTN_THUMB};
    QObject window;
    CDirectInput reader;
    JoystickLog log;
    log.clock.start();
    reader.SetDevicePath("/dev/input/event-joystick");
    reader.SetOpener(OpenerFor(line));
    reader.SetCallback(RecordState, reinterpret_cast<uint64_t>(&log));
    EXPECT_EQ(reader.Init(nullptr), 0);
    ASSERT_EQ(reader.Init(&window), 0);

    line.Push(EV_ABS, ABS_X, 255);
    line.Push(EV_ABS, ABS_Y, -32768);
    line.Push(EV_ABS, ABS_THROTTLE, 4000);  // out of the device's range: clamped
    line.Push(EV_ABS, ABS_HAT0X, 1);
    line.Push(EV_ABS, ABS_HAT0Y, -1);
    line.Push(EV_KEY, BTN_THUMB, 1);
    ASSERT_TRUE(uitest::WaitFor([&] { return log.states.size() >= 20; }, 10000));
    for (const auto& state : log.states) {
        EXPECT_TRUE(AxesInRange(state));
    }
    const DIJOYSTATE2& last = log.states.back();
    EXPECT_EQ(last.lX, 1000);
    EXPECT_EQ(last.lY, -1000);
    EXPECT_EQ(last.rglSlider[0], 1000);
    EXPECT_EQ(last.rgdwPOV[0], 4500u);
    EXPECT_EQ(last.rgdwPOV[1], 0xFFFFFFFFu);
    EXPECT_EQ(last.rgbButtons[0], 0);
    EXPECT_EQ(last.rgbButtons[1], 0x80);
    // A timer of 33 ms: the mean interval, never shorter on average (a loaded machine may make it longer).
    const double mean = double(log.times.back() - log.times.front()) / double(log.times.size() - 1);
    EXPECT_GE(mean, 30.0);

    line.Unplug();
    ASSERT_TRUE(uitest::WaitFor([&] { return !reader.IsDeviceOpen(); }, 5000));
    const size_t whileGone = log.states.size();
    uitest::WaitFor([] { return false; }, 300);
    EXPECT_EQ(log.states.size(), whileGone) << "no state while the device is gone";
    line.plugged = true;
    ASSERT_TRUE(uitest::WaitFor([&] { return reader.IsDeviceOpen() && log.states.size() > whileGone + 3; }, 10000));
    EXPECT_EQ(line.opened, 2);
    EXPECT_EQ(log.states.back().lX, 3) << "the axis reads its value (128 of 0..255) at the new opening";
}

TEST(JoystickTest, ADeviceThatDoesNotOpenFails)
{
    FakeLine line;
    line.plugged = false;
    QObject window;
    CDirectInput reader;
    reader.SetOpener(OpenerFor(line));
    reader.SetDevicePath("/dev/input/event-joystick");
    EXPECT_EQ(reader.Init(&window), CDirectInput::kGeneralFailure);
    CDirectInput unnamed;
    EXPECT_EQ(unnamed.Init(&window), CDirectInput::kGeneralFailure);
}

class BarcodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scan.SetDevicePath("/dev/input/event-scanner");
        scan.SetOpener(OpenerFor(line));
        scan.SetCodeHandler([this](const std::string& code) { codes.push_back(code); });
    }
    void Key(uint16_t code)
    {
        line.Push(EV_KEY, code, 1);
        line.Push(EV_KEY, code, 0);
    }
    void Shifted(uint16_t code)
    {
        line.Push(EV_KEY, KEY_LEFTSHIFT, 1);
        Key(code);
        line.Push(EV_KEY, KEY_LEFTSHIFT, 0);
    }

    FakeLine line;
    CBarcodeScan scan;
    std::vector<std::string> codes;
};

TEST_F(BarcodeTest, KeysBecomeACodeAtReturnWithCaseAndSymbolsKept)
{
    scan.SetDeviceNameFilter("\\\\?\\HID#vid_05e0&pid_1200#7&1");
    ASSERT_TRUE(scan.Enable(true));
    Shifted(KEY_A);
    Key(KEY_B);
    Key(KEY_1);
    Shifted(KEY_MINUS);
    line.Push(EV_KEY, KEY_LEFTCTRL, 1);
    Key(KEY_J);  // dropped with its Ctrl
    line.Push(EV_KEY, KEY_LEFTCTRL, 0);
    Key(KEY_F5);  // ignored
    Key(KEY_2);
    Key(KEY_ENTER);
    ASSERT_TRUE(uitest::WaitFor([&] { return !codes.empty(); }));
    EXPECT_EQ(codes, std::vector<std::string>{"Ab1_2\r"});

    Key(KEY_CAPSLOCK);
    Key(KEY_X);
    Key(KEY_KPENTER);
    ASSERT_TRUE(uitest::WaitFor([&] { return codes.size() == 2; }));
    EXPECT_EQ(codes[1], "X\r");
}

TEST_F(BarcodeTest, NeverEnabledWithoutItsOwnDevice)
{
    CBarcodeScan unnamed;
    EXPECT_FALSE(unnamed.Enable(true)) << "no device named";
    scan.SetDeviceNameFilter("VID_1234&PID_5678");
    EXPECT_FALSE(scan.Enable(true)) << "another device";
    EXPECT_FALSE(scan.IsEnabled());
    Key(KEY_A);
    Key(KEY_ENTER);
    uitest::Flush();
    EXPECT_TRUE(codes.empty());
}

TEST_F(BarcodeTest, AnUnpluggedScannerIsOpenedAgainWhenItReturns)
{
    ASSERT_TRUE(scan.Enable(true));
    Key(KEY_7);
    line.Unplug();
    uitest::WaitFor([] { return false; }, 200);
    line.plugged = true;
    ASSERT_TRUE(uitest::WaitFor([&] { return line.opened == 2; }, 10000));
    Key(KEY_8);
    Key(KEY_ENTER);
    ASSERT_TRUE(uitest::WaitFor([&] { return !codes.empty(); }));
    EXPECT_EQ(codes.front().back(), '\r');
    EXPECT_NE(codes.front().find('8'), std::string::npos);
}

}  // namespace
