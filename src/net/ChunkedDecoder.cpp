#include "net/ChunkedDecoder.h"

#include <algorithm>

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
        // Size, DataEnd and Trailer take whole lines.
        char c = data[i++];
        if (c != '\n') {
            m_line += c;
            if (m_line.size() > kMaxLine) {
                m_state = State::Error;
            }
            continue;
        }
        if (!m_line.empty() && m_line.back() == '\r') {
            m_line.pop_back();
        }
        std::string line;
        line.swap(m_line);
        if (m_step == Step::DataEnd) {
            m_state = line.empty() ? State::NeedMore : State::Error;
            m_step = Step::Size;
        } else if (m_step == Step::Trailer) {
            if (line.empty()) {
                m_state = State::Done;
            } else if (++m_trailerLines > kMaxTrailerLines) {
                m_state = State::Error;
            }
        } else {
            // chunk-size [; extensions]
            size_t end = line.find_first_of("; \t");
            std::string hex = line.substr(0, end);
            if (hex.empty() || hex.size() > 15 ||
                hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                m_state = State::Error;
                break;
            }
            m_left = std::stoull(hex, nullptr, 16);
            if (m_total + static_cast<int64_t>(m_left) > m_maxBody) {
                m_state = State::Error;
                break;
            }
            m_total += static_cast<int64_t>(m_left);
            m_step = m_left == 0 ? Step::Trailer : Step::Data;
        }
    }
    if (used != nullptr) {
        *used = i;
    }
    return m_state;
}
