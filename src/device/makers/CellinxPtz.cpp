#include "device/makers/CellinxPtz.h"

#include "core/Log.h"
#include "core/TextUtil.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace {

bool CxPtzIs(const std::string& command, const char* name)
{
    return EqualsNoCase(command, name);
}

// The pan and tilt signs of the eight moves (right and up positive); false for another command.
bool CxPtzMoveSigns(const std::string& command, int& pan, int& tilt)
{
    static const struct {
        const char* name;
        int pan;
        int tilt;
    } kMoves[] = {{"Left", -1, 0},     {"Right", 1, 0},     {"Up", 0, 1},       {"Down", 0, -1},
                  {"LeftUp", -1, 1},   {"LeftDown", -1, -1}, {"RightUp", 1, 1}, {"RightDown", 1, -1}};
    for (const auto& move : kMoves) {
        if (CxPtzIs(command, move.name)) {
            pan = move.pan;
            tilt = move.tilt;
            return true;
        }
    }
    return false;
}

// The command byte of the eight moves in the Pelco-D and SPD-3750 frames (right 0x02, left 0x04, up 0x08, down
// 0x10, a diagonal both of its bits) and which speeds it carries; false for another command.
bool CxPtzMoveByte(const std::string& command, uint8_t& code, bool& pan, bool& tilt)
{
    int panSign = 0;
    int tiltSign = 0;
    if (!CxPtzMoveSigns(command, panSign, tiltSign)) {
        return false;
    }
    code = static_cast<uint8_t>((panSign > 0 ? 0x02 : panSign < 0 ? 0x04 : 0) |
                                (tiltSign > 0 ? 0x08 : tiltSign < 0 ? 0x10 : 0));
    pan = panSign != 0;
    tilt = tiltSign != 0;
    return true;
}

bool CxPtzIsTenMoves(const std::string& command)
{
    int pan = 0;
    int tilt = 0;
    return CxPtzMoveSigns(command, pan, tilt) || CxPtzIs(command, "Tele") || CxPtzIs(command, "Wide");
}

void CxPtzAppend(std::vector<uint8_t>& out, const std::vector<uint8_t>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

int CxPtzHexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The number in four hexadecimal characters; -1 when one is not a digit.
int CxPtzHexField(const uint8_t* at)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = CxPtzHexDigit(at[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool CxPtzStartsWith(const uint8_t* data, int fill, std::initializer_list<uint8_t> bytes)
{
    if (fill < static_cast<int>(bytes.size())) {
        return false;
    }
    return std::equal(bytes.begin(), bytes.end(), data);
}

// A zoom-module frame: A0 0E 48 then the nine bytes given.
std::vector<uint8_t> HsdcZoomFrame(std::initializer_list<uint8_t> body)
{
    std::vector<uint8_t> payload = {0x48};
    payload.insert(payload.end(), body);
    return HsdcFrame(payload);
}

}  // namespace

const std::vector<uint8_t> kHsdcModuleProbe = HsdcZoomFrame({0x09, 0x01, 0xC5, 0x8D, 0x00, 0x00, 0x00, 0x52});
const std::vector<uint8_t> kHsdcPositionQuery = HsdcFrame({0x40});
const std::vector<uint8_t> kHsdcModuleZoomQuery = HsdcZoomFrame({0x09, 0x01, 0xC5, 0x36, 0x00, 0x00, 0x00, 0xFB});
const std::vector<uint8_t> kHsdcOtherZoomQuery = HsdcZoomFrame({0x06, 0x01, 0xA0, 0x82, 0x00, 0x00, 0x00, 0xAF});
const std::vector<uint8_t> kHsdcModuleZoomEnd = HsdcZoomFrame({0x09, 0x01, 0xC5, 0x4D, 0x00, 0x00, 0x00, 0x12});

int CellinxSpeedStep(const std::string& speed)
{
    const int step = std::atoi(speed.c_str());
    return step < 1 ? 5 : step;
}

int CellinxInternalSpeed(int step)
{
    const int t = step >= 1 && step <= 10 ? step : 5;
    return t * 127 / 10;
}

int PelcoDPanSpeed(int step)
{
    return std::min(step * 64 / 10, 63);
}

int PelcoDZoomSpeed(int step)
{
    return std::min(step * 34 / 10, 51);
}

int Spd3750PanSpeed(int step)
{
    const int p = step * 32 / 10;
    return p < 32 ? p + 32 : 63;
}

int Spd3750ZoomSpeed(int step)
{
    return std::min(step, 8);
}

int HsdcPanSpeed(int step)
{
    switch (step) {
    case 1:
        return 100;
    case 2:
        return 500;
    case 3:
        return 1500;
    case 4:
        return 3000;
    default:
        return step * 1000;
    }
}

int HsdcZoomSpeed(int step)
{
    return std::min(step, 8);
}

bool CellinxInternalCommand(const std::string& command, bool stop, int step, int preset, CELLINX_PTZ_MESSAGE& out)
{
    const auto s = static_cast<uint8_t>(CellinxInternalSpeed(step));
    const auto minus = static_cast<uint8_t>(-CellinxInternalSpeed(step));
    out.code = CELLINX_PTZ_MOVE;
    if (stop) {
        out.bytes = CxPtzIsTenMoves(command) ? std::vector<uint8_t>{0, 0, 0, 0} : std::vector<uint8_t>{0};
        return true;
    }
    int pan = 0;
    int tilt = 0;
    auto signed_ = [&](int sign) -> uint8_t { return sign > 0 ? s : (sign < 0 ? minus : 0); };
    if (CxPtzMoveSigns(command, pan, tilt)) {
        out.bytes = {signed_(pan), signed_(tilt), 0, 0};
    } else if (CxPtzIs(command, "Tele")) {
        out.bytes = {0, 0, s, 0};
    } else if (CxPtzIs(command, "Wide")) {
        out.bytes = {0, 0, minus, 0};
    } else if (CxPtzIs(command, "FocusIn")) {
        out = {CELLINX_PTZ_FOCUS, {s}};
    } else if (CxPtzIs(command, "FocusOut")) {
        out = {CELLINX_PTZ_FOCUS, {minus}};
    } else if (CxPtzIs(command, "WiperOn")) {
        out = {CELLINX_PTZ_WIPER_ON, {1}};
    } else if (CxPtzIs(command, "WiperOff")) {
        out = {CELLINX_PTZ_WIPER_OFF, {1}};
    } else if (CxPtzIs(command, "PresetSet")) {
        out = {CELLINX_PTZ_PRESET_SET, {static_cast<uint8_t>(preset)}};
    } else if (CxPtzIs(command, "PresetMove")) {
        out = {CELLINX_PTZ_PRESET_MOVE, {static_cast<uint8_t>(preset)}};
    } else {
        return false;
    }
    return true;
}

std::vector<uint8_t> PelcoDFrame(uint8_t c1, uint8_t c2, uint8_t d1, uint8_t d2)
{
    return {0xFF, 0x01, c1, c2, d1, d2, static_cast<uint8_t>(0x01 + c1 + c2 + d1 + d2)};
}

bool PelcoDCommand(const std::string& command, bool stop, int step, int preset, std::vector<uint8_t>& out)
{
    const auto p = static_cast<uint8_t>(PelcoDPanSpeed(step));
    const auto z = static_cast<uint8_t>(PelcoDZoomSpeed(step));
    const auto n = static_cast<uint8_t>(preset);
    out.clear();
    if (stop) {
        out = PelcoDFrame(0, 0, 0, 0);
        return true;
    }
    uint8_t move = 0;
    bool pan = false;
    bool tilt = false;
    if (CxPtzMoveByte(command, move, pan, tilt)) {
        out = PelcoDFrame(0, move, pan ? p : 0, tilt ? p : 0);
        return true;
    }
    if (CxPtzIs(command, "Tele") || CxPtzIs(command, "Wide")) {
        out = PelcoDFrame(0, 0x25, 0, z);
        CxPtzAppend(out, PelcoDFrame(0, CxPtzIs(command, "Tele") ? 0x20 : 0x40, 0, 0));
    } else if (CxPtzIs(command, "FocusIn") || CxPtzIs(command, "FocusOut")) {
        out = PelcoDFrame(0, 0x27, 0, z);
        CxPtzAppend(out, CxPtzIs(command, "FocusIn") ? PelcoDFrame(0x01, 0, 0, 0) : PelcoDFrame(0, 0x80, 0, 0));
    } else if (CxPtzIs(command, "IrisOpen")) {
        out = PelcoDFrame(0x02, 0, 0, 0);
    } else if (CxPtzIs(command, "IrisClose")) {
        out = PelcoDFrame(0x04, 0, 0, 0);
    } else if (CxPtzIs(command, "PresetSet")) {
        out = PelcoDFrame(0, 0x03, 0, n);
    } else if (CxPtzIs(command, "PresetMove")) {
        out = PelcoDFrame(0, 0x07, 0, n);
    } else {
        return false;
    }
    return true;
}

std::vector<uint8_t> Spd3750Frame(uint8_t c1, uint8_t c2, uint8_t d1, uint8_t d2, uint8_t d3)
{
    const auto x = static_cast<uint8_t>(0xFF - ((0x01 + c1 + c2 + d1 + d2 + d3) & 0xFF));
    return {0xA0, 0x01, 0x00, c1, c2, d1, d2, d3, 0x00, 0xAF, x};
}

bool Spd3750Command(const std::string& command, bool stop, int step, int preset, std::vector<uint8_t>& out)
{
    const auto p = static_cast<uint8_t>(Spd3750PanSpeed(step));
    const auto z = static_cast<uint8_t>(Spd3750ZoomSpeed(step));
    const auto n = static_cast<uint8_t>(preset);
    out.clear();
    if (stop) {
        out = Spd3750Frame(0, 0, 0, 0, 0);
        return true;
    }
    uint8_t move = 0;
    bool pan = false;
    bool tilt = false;
    if (CxPtzMoveByte(command, move, pan, tilt)) {
        out = Spd3750Frame(0, move, pan ? p : 0, tilt ? p : 0, 0);
        return true;
    }
    if (CxPtzIs(command, "Tele")) {
        out = Spd3750Frame(0, 0x20, 0, 0, z);
    } else if (CxPtzIs(command, "Wide")) {
        out = Spd3750Frame(0, 0x40, 0, 0, z);
    } else if (CxPtzIs(command, "FocusIn")) {
        out = Spd3750Frame(0x02, 0, 0, 0, z);
    } else if (CxPtzIs(command, "FocusOut")) {
        out = Spd3750Frame(0x01, 0, 0, 0, z);
    } else if (CxPtzIs(command, "PresetSet")) {
        out = Spd3750Frame(0, 0x03, n, 0, 0);
    } else if (CxPtzIs(command, "PresetMove")) {
        out = Spd3750Frame(0, 0x07, n, 0, 0);
    } else {
        return false;
    }
    return true;
}

std::vector<uint8_t> HsdcFrame(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out = {0xA0, static_cast<uint8_t>(payload.size() + 5)};
    CxPtzAppend(out, payload);
    unsigned sum = 0;
    for (const uint8_t b : out) {
        sum += b;
    }
    const std::string check = FormatText("%02X", sum & 0xFF);
    out.insert(out.end(), check.begin(), check.end());
    out.push_back(0xA5);
    return out;
}

void HsdcAppendField(std::vector<uint8_t>& out, int value)
{
    const std::string digits = FormatText("%04X", static_cast<unsigned>(value) & 0xFFFF);
    out.insert(out.end(), digits.begin(), digits.end());
}

bool HsdcMoveCommand(const std::string& command, int step, std::vector<uint8_t>& out)
{
    int pan = 0;
    int tilt = 0;
    if (!CxPtzMoveSigns(command, pan, tilt)) {
        return false;
    }
    // Camera tilt runs downwards: up is the negative direction.
    tilt = -tilt;
    const int p = HsdcPanSpeed(step);
    std::vector<uint8_t> payload = {0x34};
    for (const int sign : {pan, tilt}) {
        if (sign == 0) {
            payload.insert(payload.end(), 4, 0);
        } else {
            HsdcAppendField(payload, sign * p);
        }
    }
    out = HsdcFrame(payload);
    return true;
}

bool HsdcZoomCommand(const std::string& command, bool stop, int step, bool moduleIdentified, std::vector<uint8_t>& out)
{
    const bool tele = CxPtzIs(command, "Tele");
    if (!tele && !CxPtzIs(command, "Wide")) {
        return false;
    }
    const auto z = static_cast<uint8_t>(HsdcZoomSpeed(step));
    if (moduleIdentified) {
        const uint8_t action = stop ? 0x0C : (tele ? 0x02 : 0x04);
        out = HsdcZoomFrame({0x09, 0x01, 0xC5, 0x5F, action, 0x00, 0x00, static_cast<uint8_t>(0x24 + action)});
    } else if (stop) {
        out = HsdcZoomFrame({0x06, 0x01, 0xA0, 0x10, 0x00, 0x00, 0x00, 0xAF});
    } else {
        out = HsdcZoomFrame({0x06, 0x01, 0xA0, 0x11, static_cast<uint8_t>(tele ? 0x00 : 0x01), z, 0x00, 0xAF});
    }
    return true;
}

std::vector<uint8_t> HsdcStopFrame()
{
    return HsdcFrame({0x34, 0, 0, 0, 0, 0, 0, 0, 0});
}

std::vector<uint8_t> HsdcAbsoluteMove(int pan, int tilt)
{
    std::vector<uint8_t> payload = {0x35};
    HsdcAppendField(payload, pan);
    HsdcAppendField(payload, tilt);
    payload.insert(payload.end(), {0x32, 0x33, 0x32, 0x38, 0x00});
    return HsdcFrame(payload);
}

std::vector<uint8_t> HsdcModuleZoomTo(int zoom)
{
    const auto zh = static_cast<uint8_t>(zoom >> 8);
    const auto zl = static_cast<uint8_t>(zoom);
    return HsdcZoomFrame({0x09, 0x01, 0xC5, 0x49, zh, zl, 0x00, static_cast<uint8_t>(zh + zl + 0x0E)});
}

std::vector<uint8_t> HsdcOtherZoomTo(int zoom)
{
    return HsdcZoomFrame(
        {0x06, 0x01, 0xA0, 0x12, static_cast<uint8_t>(zoom >> 8), static_cast<uint8_t>(zoom), 0x00, 0xAF});
}

bool ApplyCellinxReplyRules(const uint8_t* data, int fill, bool hsdc, CELLINX_PTZ_STATE& state)
{
    if (data == nullptr || fill <= 0) {
        return false;
    }
    if (fill >= 6 && data[0] == 0xFF && data[2] == 0x00) {
        const int32_t value = data[4] * 256 + data[5];
        switch (data[3]) {
        case 0x59:
            state.pan = value;
            return true;
        case 0x5B:
            state.tilt = value;
            return true;
        case 0x5D:
            state.zoom = value;
            return true;
        default:
            break;
        }
    }
    if (!hsdc) {
        return false;
    }
    const int32_t expected = state.expectedLength.load();
    if (state.moduleProbed == 0 && expected >= 5 && CxPtzStartsWith(data, fill, {0xA0, 0x0F, 0x68, 0xC5, 0x8D})) {
        state.moduleIdentified = 1;
        WriteLog(ZEM_LOG_SITE("ApplyCellinxReplyRules"), "honeywell zoom module!!!\n");
        return true;
    }
    if (expected == 15 && fill >= 12 && CxPtzStartsWith(data, fill, {0xA0, 0x0F, 0x60})) {
        const int pan = CxPtzHexField(data + 4);
        const int tilt = CxPtzHexField(data + 8);
        if (pan >= 0 && tilt >= 0) {
            state.pan = pan;
            state.tilt = tilt;
            return true;
        }
    }
    if (expected == 15 && fill >= 9 && CxPtzStartsWith(data, fill, {0xA0, 0x0F, 0x68, 0xC5, 0x36})) {
        state.zoom = data[7] * 256 + data[8];
        return true;
    }
    if (expected == 12 && fill >= 7 && CxPtzStartsWith(data, fill, {0xA0, 0x0C, 0x68, 0xA0, 0x82})) {
        state.zoom = data[5] * 256 + data[6];
        return true;
    }
    return false;
}
