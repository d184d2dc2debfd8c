#pragma once
// The playback bar's times: the range of the request shown and the time of the frame drawn last. The range is
// set on the user-interface thread; the player's thread stores each frame's time and reads the range's start
// for its slider position, so both go under one lock.

#include "core/SystemTime.h"

#include <mutex>

class CPBBottomTimes {
public:
    // Stores the three times; false, with nothing changed, when they are those held (the day of the week aside).
    bool SetRange(const SystemTime& from, const SystemTime& to, const SystemTime& eventTime);
    // Any thread: stores the frame's time and answers its whole seconds from the range's start.
    int SetCurrent(const SystemTime& time);
    SystemTime GetCurrent() const;

private:
    mutable std::mutex m_lock;
    SystemTime m_from{};
    SystemTime m_to{};
    SystemTime m_event{};
    SystemTime m_current{};
};
