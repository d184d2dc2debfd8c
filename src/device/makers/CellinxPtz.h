#pragma once
// The PTZ protocols of the Cellinx video servers as pure functions: the server's own PTZ codes and the
// serial protocols passed through its RS-485 or RS-232 port (Pelco-D, SPD-3750, HSDC-101NH), command to
// bytes; and the reading of the cameras' position replies. Command names and flags compare without
// regard to letter case.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Control codes of the port-and-PTZ control.
constexpr uint16_t CELLINX_PTZ_MOVE = 0x2002;
constexpr uint16_t CELLINX_PTZ_FOCUS = 0x2001;
constexpr uint16_t CELLINX_PTZ_WIPER_ON = 0x4001;
constexpr uint16_t CELLINX_PTZ_WIPER_OFF = 0x4002;
constexpr uint16_t CELLINX_PTZ_PRESET_SET = 0x1020;
constexpr uint16_t CELLINX_PTZ_PRESET_MOVE = 0x1021;
constexpr uint16_t CELLINX_PORT_RS485 = 0x7000;
constexpr uint16_t CELLINX_PORT_OTHER = 0x7001;

// One message for the port-and-PTZ control.
struct CELLINX_PTZ_MESSAGE {
    uint16_t code = 0;
    std::vector<uint8_t> bytes;
};

// The speed step of a "Speed" value: its decimal value, 5 when below 1.
int CellinxSpeedStep(const std::string& speed);
// Pan and tilt, zoom and focus speeds per protocol.
int CellinxInternalSpeed(int step);
int PelcoDPanSpeed(int step);
int PelcoDZoomSpeed(int step);
int Spd3750PanSpeed(int step);
int Spd3750ZoomSpeed(int step);
int HsdcPanSpeed(int step);
int HsdcZoomSpeed(int step);

// The server's own codes; false for a command it has none for.
bool CellinxInternalCommand(const std::string& command, bool stop, int step, int preset, CELLINX_PTZ_MESSAGE& out);

// Pelco-D: FF 01 c1 c2 d1 d2 and the sum of bytes 1 to 5.
std::vector<uint8_t> PelcoDFrame(uint8_t c1, uint8_t c2, uint8_t d1, uint8_t d2);
// The frames (7 or 14 bytes) of a command; false for a command the protocol has none for.
bool PelcoDCommand(const std::string& command, bool stop, int step, int preset, std::vector<uint8_t>& out);

// SPD-3750: A0 01 00 c1 c2 d1 d2 d3 00 AF x.
std::vector<uint8_t> Spd3750Frame(uint8_t c1, uint8_t c2, uint8_t d1, uint8_t d2, uint8_t d3);
bool Spd3750Command(const std::string& command, bool stop, int step, int preset, std::vector<uint8_t>& out);

// HSDC-101NH: A0, the frame length, the payload, two hexadecimal digits of the sum of the bytes before
// them, A5.
std::vector<uint8_t> HsdcFrame(const std::vector<uint8_t>& payload);
// Four upper-case hexadecimal digits of the 16-bit value.
void HsdcAppendField(std::vector<uint8_t>& out, int value);
// The pan-and-tilt frame of a move; false for a command that is not a move.
bool HsdcMoveCommand(const std::string& command, int step, std::vector<uint8_t>& out);
// The zoom-module frame of Tele, Wide or their stop, for the module kind.
bool HsdcZoomCommand(const std::string& command, bool stop, int step, bool moduleIdentified, std::vector<uint8_t>& out);
// The stop frame of any other command.
std::vector<uint8_t> HsdcStopFrame();
// Software presets: the absolute pan-and-tilt move, and the zoom moves of both module kinds.
std::vector<uint8_t> HsdcAbsoluteMove(int pan, int tilt);
std::vector<uint8_t> HsdcModuleZoomTo(int zoom);
std::vector<uint8_t> HsdcOtherZoomTo(int zoom);

// Fixed HSDC-101NH frames.
extern const std::vector<uint8_t> kHsdcModuleProbe;
extern const std::vector<uint8_t> kHsdcPositionQuery;
extern const std::vector<uint8_t> kHsdcModuleZoomQuery;
extern const std::vector<uint8_t> kHsdcOtherZoomQuery;
extern const std::vector<uint8_t> kHsdcModuleZoomEnd;

// What the camera's replies tell the PTZ code; written by the receive thread, polled by the PTZ code.
struct CELLINX_PTZ_STATE {
    std::atomic<int32_t> pan{-1};
    std::atomic<int32_t> tilt{-1};
    std::atomic<int32_t> zoom{-1};
    std::atomic<int32_t> moduleIdentified{0};
    std::atomic<int32_t> moduleProbed{0};
    std::atomic<int32_t> replySeen{0};
    std::atomic<int32_t> expectedLength{0};  // of the serial reply the PTZ code waits for; 0 none
};

// Applies the reply rules to the serial buffer: Pelco-D position replies, then (for HSDC-101NH) the
// module identification and the position replies. True when a reply was taken (the buffer is then to
// be emptied).
bool ApplyCellinxReplyRules(const uint8_t* data, int fill, bool hsdc, CELLINX_PTZ_STATE& state);
