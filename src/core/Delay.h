#pragma once
// Frame pacing for the players: how long a player thread sleeps before showing its next frame, from the frame
// rate and the number of frames waiting (the depth). Each wait is a sleep of the calling thread, skipped when
// it is 0 or less, and returns the milliseconds waited. One object per player thread.

#include <array>
#include <cstdint>

class CDelay {
public:
    static constexpr int kTableSize = 21;

    CDelay();

    // Live play: rate >= 11 uses the playback table; below, with a = 1000 / rate (30 when rate <= 0), entries
    // 0-5 are a-8, a-20, a-25, a-30, a-30, a-30 and entries 6-20 a - (a-33)/3 - 35. Waits entry min(depth, 20).
    int WaitLiveFrame(int frameRate, int depth);
    // Playback: with catch-up the wait is 1000 / depth (none when nothing is queued). Otherwise, b = 1000 / rate
    // for rates 1-30 (else 30) and c = b - (b-33)/3: entries 0-10 are b+3, b+2, b+1, b, b-1, b-3 ... b-13 and
    // entries 11-20 c-13, c-14, c-15, c-17, c-20, c-23, c-26, c-29, c-29, c-29. The entry is min(depth, 20) for a
    // target of 5 or less, else depth + 5 - target kept to 0..20.
    int WaitPlaybackFrame(int frameRate, int depth, int target, bool catchUp);
    // Paced by the clock: 1000 / rate (30 when rate <= 0; 1000 / depth when depth >= 2 x rate), less the time
    // since the last such wait, less min(depth, 10) more when that much is left; then notes the time.
    int WaitUntilDue(int frameRate, int depth);

    // The same choices without sleeping. The due wait is computed for the ticks of the last wait and of now.
    int GetLiveFrameWait(int frameRate, int depth);
    int GetPlaybackFrameWait(int frameRate, int depth, int target, bool catchUp);
    static int GetDueWait(int frameRate, int depth, uint64_t lastTick, uint64_t nowTick);

    // The table the last wait was chosen from.
    const std::array<int, kTableSize>& GetTable() const { return m_table; }

private:
    void BuildPlaybackTable(int frameRate);
    static int Sleep(int ms);

    std::array<int, kTableSize> m_table{};
    int m_liveRate;
    int m_playbackRate;
    uint64_t m_lastDueTick = 0;
};
