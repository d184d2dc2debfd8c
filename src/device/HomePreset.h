#pragma once
// The return to a home preset once a PTZ camera was left alone for a while: what the RTSP cameras and the Cellinx
// devices share. The owner keeps it under its PTZ lock, tells it when the camera stopped (or started moving), and
// sends the preset move it hands out when the return is due.

#include "core/TokenList.h"

#include <cstdint>
#include <string>

class CHomePreset {
public:
    // Keeps the preset move the query names ("Protocol", "UseSoftwarePreset", "PresetNo", and with keepPort
    // "Port") with its dwell ("HomeDwell", at least minDwell seconds), and arms the return from `now`.
    void Set(const CTokenList& query, int minDwell, bool keepPort, int64_t now);
    // Forgets the preset and disarms.
    void Clear();
    // Off: disarms. On: a kept preset with a dwell is armed and due at once.
    void Rearm(bool off, int64_t now);
    // The camera stopped at `since` (seconds since 1970); 0 while it moves.
    void SetStill(int64_t since) { m_still = since; }
    // Whether the return is armed and due at `now`; the owner then sends Move() and, once sent, SetStill(0), so
    // that the next return waits for the next stop.
    bool IsDue(int64_t now) const;
    CTokenList Move() const;

private:
    std::string m_move;  // the preset move as a device query
    int32_t m_dwell = 0;
    bool m_armed = false;
    int64_t m_still = 0;
};
