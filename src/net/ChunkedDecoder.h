#pragma once
// Decodes an HTTP/1.1 chunked body that arrives in pieces of any size. Lines and the number of
// trailer lines are bounded, so that a peer cannot keep a body open with endless trailers.

#include <cstddef>
#include <cstdint>
#include <string>

class CChunkedDecoder {
public:
    enum class State { NeedMore, Done, Error };

    // The decoded body may not grow beyond maxBody bytes (an Error when it would).
    explicit CChunkedDecoder(int64_t maxBody) : m_maxBody(maxBody) {}

    // Takes the next bytes, appending decoded data to body. `used` receives how many input bytes
    // belong to the chunked body: all of them unless Done is reached inside the piece.
    State Feed(const char* data, size_t length, std::string& body, size_t* used = nullptr);
    State GetState() const { return m_state; }

private:
    enum class Step { Size, Data, DataEnd, Trailer };
    // Longest chunk-size or trailer line accepted, and the most trailer lines.
    static constexpr size_t kMaxLine = 4096;
    static constexpr int kMaxTrailerLines = 64;

    State m_state = State::NeedMore;
    Step m_step = Step::Size;
    std::string m_line;
    uint64_t m_left = 0;
    int m_trailerLines = 0;
    int64_t m_maxBody;
    int64_t m_total = 0;
};
