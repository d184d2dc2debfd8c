#pragma once
// Frame-rate counter of a live video stream: frames per wall-clock second by the arrival times the
// receiver stamps on its frames, over the last 20 counted seconds, with average and maximum rate and
// a slowly falling maximum frame interval.

#include "device/VdlData.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class CBaseFps {
public:
    static constexpr int kHistory = 20;

    virtual ~CBaseFps() = default;

    // The base: nothing to compute, no statistics.
    virtual bool Compute() { return true; }
    virtual std::optional<FPS_STATISTICS> MakeStatistics() { return std::nullopt; }

    uint32_t GetAverageRate() const { return m_averageRate; }
    uint32_t GetMaxRate() const { return m_maxRate; }
    uint32_t GetMaxInterval() const { return m_maxInterval; }

protected:
    void ClearHistory();

    uint32_t m_averageRate = 0;
    uint32_t m_maxRate = 0;
    uint32_t m_maxInterval = 0;  // ms
    // Per counted second: frames, and the frame interval when it ended (0 above 1 s).
    uint32_t m_frames[kHistory] = {};
    uint32_t m_intervals[kHistory] = {};
    int m_position = 0;  // next entry written
    int m_count = 0;     // valid entries
};

class CFps : public CBaseFps {
public:
    // Constructed disabled: the receiver enables it when its thread starts.
    CFps() { Reset(false); }

    // Clears times, counters, history and statistics; sets the defaults (30 fps until measured).
    void Reset(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    // Counts one delivered frame by its arrival time (seconds since 1970 and milliseconds).
    void AddFrame(bool keyFrame, uint32_t seconds, uint32_t milliseconds);

    // Average, maximum rate and maximum interval from the history (from the fourth counted second on).
    bool Compute() override;
    // Maximum interval, maximum rate, average rate; none while the average is not known.
    std::optional<FPS_STATISTICS> MakeStatistics() override;

    // The rate of the last completed second (30 until one was counted).
    uint32_t GetLastSecondRate() const { return m_lastSecondRate; }
    // The rate a record carries: the average when known, else the last second's.
    uint32_t GetFrameRate() const { return m_averageRate != 0 ? m_averageRate : m_lastSecondRate; }

    // The stream's format as the receiver saw it last. When codec, size or (for key frames) the SPS
    // changed, the counting starts over (only when a size was known before) and the new format is
    // kept. An SPS longer than the copy is compared by its length only.
    void NoteFormat(uint32_t codec, int width, int height, bool keyFrame, const uint8_t* sps, size_t spsLength);

private:
    static constexpr size_t kSpsCopy = 1024;

    uint32_t m_lastSecondRate = 30;
    uint32_t m_currentSecond = 0;  // 0: not counting yet
    uint32_t m_firstSecond = 0;    // 0: no frame seen
    uint32_t m_lastFrameMs = 0;    // seconds x 1000 + ms of the last frame, wrapping
    bool m_haveLastFrame = false;
    uint32_t m_frameCounter = 30;
    bool m_enabled = false;
    uint32_t m_keyInterval = 300;      // ms, ending at the last key frame
    uint32_t m_largestSinceKey = 0;    // ms
    uint32_t m_candidate = 0;          // the next maximum interval while it falls
    uint32_t m_candidateCount = 0;
    int64_t m_lastCodec = -1;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    uint8_t m_lastSps[kSpsCopy] = {};
    size_t m_lastSpsLength = 0;
};
