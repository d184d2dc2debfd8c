#include "net/ChunkedDecoder.h"

#include <algorithm>
#include <cstring>

CChunkedDecoder::State CChunkedDecoder::Feed(const char* data, size_t length, std::string& body, size_t* used)
{
    size_t i = 0;
    while (i < length && m_state == State::NeedMore) {
        if (m_step == Step::Data) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(m_left, length - i));
            body.append(data + i, n);
            i += n;
            m_left -= n;
            if (m_left == 0) {
                m_step = Step::DataEnd;
            }
            continue;
        }
        // Size, DataEnd and Trailer take whole lines: the bytes up to the next line end at once.
        const char* start = data + i;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', length - i));
        const size_t taken = end != nullptr ? static_cast<size_t>(end - start) + 1 : length - i;
        const size_t text = end != nullptr ? taken - 1 : taken;
        i += taken;
        m_framing += static_cast<int64_t>(taken);
        if (m_line.size() + text > kMaxLine || m_framing > m_total + kMaxFraming) {
            m_state = State::Error;
            break;
        }
        m_line.append(start, text);
        if (end != nullptr) {
            TakeLine();
        }
    }
    if (used != nullptr) {
        *used = i;
    }
    return m_state;
}

void CChunkedDecoder::TakeLine()
{
    if (!m_line.empty() && m_line.back() == '\r') {
        m_line.pop_back();
    }
    const bool empty = m_line.empty();
    if (m_step == Step::DataEnd) {
        m_state = empty ? State::NeedMore : State::Error;
        m_step = Step::Size;
    } else if (m_step == Step::Trailer) {
        if (empty) {
            m_state = State::Done;
        } else if (++m_trailerLines > kMaxTrailerLines) {
            m_state = State::Error;
        }
    } else {
        // chunk-size [; extensions]
        const size_t digits = std::min(m_line.find_first_of("; \t"), m_line.size());
        if (digits == 0 || digits > 15 ||
            m_line.find_first_not_of("0123456789abcdefABCDEF") < digits) {
            m_state = State::Error;
        } else {
            m_left = std::stoull(m_line.substr(0, digits), nullptr, 16);
            if (m_total + static_cast<int64_t>(m_left) > m_maxBody) {
                m_state = State::Error;
            } else {
                m_total += static_cast<int64_t>(m_left);
                m_step = m_left == 0 ? Step::Trailer : Step::Data;
            }
        }
    }
    // The line's buffer is kept for the next one.
    m_line.clear();
}
