#pragma once
// Decodes an HTTP/1.1 chunked body that arrives in pieces of any size. Lines, the number of trailer lines
// and the bytes around the data (size lines, extensions, line ends, trailers) are bounded, so that a peer
// can keep a body open neither with endless trailers nor with endless extensions.

#include <cstddef>
#include <cstdint>
#include <string>

class CChunkedDecoder {
public:
    enum class State { NeedMore, Done, Error };

    // Longest chunk-size or trailer line accepted, and the most trailer lines.
    static constexpr size_t kMaxLine = 4096;
    static constexpr int kMaxTrailerLines = 64;
    // The bytes that are not data may exceed the data by this much at most.
    static constexpr int64_t kMaxFraming = 64 * 1024;

    // The decoded body may not grow beyond maxBody bytes (an Error when it would).
    explicit CChunkedDecoder(int64_t maxBody) : m_maxBody(maxBody) {}

    // Takes the next bytes, appending decoded data to body. `used` receives how many input bytes
    // belong to the chunked body: all of them unless Done is reached inside the piece.
    State Feed(const char* data, size_t length, std::string& body, size_t* used = nullptr);
    State GetState() const { return m_state; }

private:
    enum class Step { Size, Data, DataEnd, Trailer };
    // A whole line of the current step (without its line end) has been read.
    void TakeLine();

    State m_state = State::NeedMore;
    Step m_step = Step::Size;
    std::string m_line;
    uint64_t m_left = 0;
    int m_trailerLines = 0;
    int64_t m_maxBody;
    int64_t m_total = 0;
    int64_t m_framing = 0;
};
