#include "device/Fps.h"

#include <algorithm>
#include <cstring>

void CBaseFps::ClearHistory()
{
    m_averageRate = 0;
    m_maxRate = 0;
    m_maxInterval = 0;
    std::fill(std::begin(m_frames), std::end(m_frames), 0u);
    std::fill(std::begin(m_intervals), std::end(m_intervals), 0u);
    m_position = 0;
    m_count = 0;
}

void CFps::Reset(bool enabled)
{
    ClearHistory();
    m_enabled = enabled;
    m_lastSecondRate = 30;
    m_currentSecond = 0;
    m_firstSecond = 0;
    m_lastFrameMs = 0;
    m_haveLastFrame = false;
    m_frameCounter = 30;
    m_keyInterval = 300;
    m_largestSinceKey = 0;
    m_candidate = 0;
    m_candidateCount = 0;
    m_lastCodec = -1;
    m_lastWidth = 0;
    m_lastHeight = 0;
    m_lastSpsLength = 0;
}

void CFps::AddFrame(bool keyFrame, uint32_t seconds, uint32_t milliseconds)
{
    if (!m_enabled) {
        m_lastSecondRate = 30;
        return;
    }
    if (m_currentSecond == 0) {
        // The partial first second is not counted: counting starts with the next second.
        if (m_firstSecond == 0) {
            m_firstSecond = seconds;
            return;
        }
        if (seconds == m_firstSecond) {
            return;
        }
        m_currentSecond = seconds;
        m_firstSecond = seconds;
        m_frameCounter = 0;
    }
    const uint32_t t = seconds * 1000u + milliseconds;
    if (m_haveLastFrame) {
        const uint32_t interval = t - m_lastFrameMs;
        if (keyFrame) {
            m_keyInterval = interval;
            m_largestSinceKey = 0;
        } else if (interval > m_largestSinceKey) {
            m_largestSinceKey = interval;
        }
    }
    m_lastFrameMs = t;
    m_haveLastFrame = true;

    const uint32_t g = std::max(m_keyInterval, m_largestSinceKey);
    if (g > 2000) {
        // A pause: the counting starts over.
        Reset(m_enabled);
        return;
    }
    if (seconds != m_currentSecond) {
        m_frames[m_position] = m_frameCounter;
        m_intervals[m_position] = g <= 1000 ? g : 0;
        m_position = (m_position + 1) % kHistory;
        m_count = std::min(m_count + 1, kHistory);
        Compute();
        m_lastSecondRate = m_frameCounter;
        m_currentSecond = seconds;
        m_frameCounter = 1;
    } else {
        ++m_frameCounter;
    }
}

bool CFps::Compute()
{
    if (m_count < 4) {
        return true;
    }
    uint32_t sum = 0;
    uint32_t maxRate = 0;
    uint32_t w = 0;
    for (int i = 0; i < m_count; ++i) {
        sum += m_frames[i];
        maxRate = std::max(maxRate, m_frames[i]);
        w = std::max(w, m_intervals[i]);
    }
    const uint32_t count = static_cast<uint32_t>(m_count);
    m_maxRate = maxRate;
    m_averageRate = (sum + count / 2) / count;
    if (w >= m_maxInterval || m_maxInterval <= 700) {
        // Rises at once; below 700 ms it never falls.
        m_maxInterval = std::max(w, m_maxInterval);
        m_candidate = 0;
        m_candidateCount = 0;
    } else {
        // Above 700 ms it falls only after more than 60 computations, to the largest seen meanwhile.
        m_candidate = std::max(m_candidate, w);
        if (++m_candidateCount > 60) {
            m_maxInterval = m_candidate;
            m_candidate = 0;
            m_candidateCount = 0;
        }
    }
    return true;
}

std::optional<FPS_STATISTICS> CFps::MakeStatistics()
{
    if (m_averageRate == 0) {
        return std::nullopt;
    }
    FPS_STATISTICS s;
    s.maxInterval = m_maxInterval;
    s.maxRate = m_maxRate;
    s.averageRate = m_averageRate;
    return s;
}

void CFps::NoteFormat(uint32_t codec, int width, int height, bool keyFrame, const uint8_t* sps, size_t spsLength)
{
    bool changed = static_cast<int64_t>(codec) != m_lastCodec || width != m_lastWidth || height != m_lastHeight;
    if (!changed && keyFrame && sps != nullptr) {
        changed = spsLength != m_lastSpsLength ||
                  (spsLength <= kSpsCopy && spsLength > 0 && std::memcmp(sps, m_lastSps, spsLength) != 0);
    }
    if (!changed) {
        return;
    }
    if (m_lastWidth != 0 && m_lastHeight != 0) {
        Reset(m_enabled);
    }
    m_lastCodec = codec;
    m_lastWidth = width;
    m_lastHeight = height;
    if (keyFrame && sps != nullptr) {
        m_lastSpsLength = spsLength;
        if (spsLength <= kSpsCopy && spsLength > 0) {
            std::memcpy(m_lastSps, sps, spsLength);
        }
    }
}
