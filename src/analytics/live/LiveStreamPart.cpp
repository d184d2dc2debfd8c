// Reading the parts of the live metadata stream: the head's status and the analytics part's channel. Kept
// apart from the receive thread so that the fuzz target takes them without the connection.
#include "analytics/live/LiveAnalyticsAdapter.h"

#include "net/SimpleHttpParser.h"

#include <algorithm>
#include <charconv>
#include <cstring>

bool CLiveVARReceiveThread::FindChannel(const char* text, int32_t& channel)
{
    const char* key = std::strstr(text, "\"C\":");
    if (!key) {
        return false;
    }
    const char* start = key + 4;
    const char* comma = std::strchr(start, ',');
    if (!comma || comma == start || comma - start > 10) {
        return false;
    }
    while (start < comma && *start == ' ') {
        ++start;
    }
    const auto [end, error] = std::from_chars(start, comma, channel);
    return error == std::errc() && end > start;
}

int CLiveVARReceiveThread::ReadPartHead(std::string& head, int64_t& length)
{
    // A CR LF may end the previous body before the boundary line: the head starts after it, and its
    // Content-Length is read from there.
    size_t begin = 0;
    while (head.compare(begin, 2, "\r\n") == 0) {
        begin += 2;
    }
    if (begin > 0) {
        head.erase(0, begin);
        length = std::max<int64_t>(CSimpleHttpParser(head).GetContentLength(), 0);
    }
    const size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    int status = 0;
    const size_t space = first.find(' ');
    if (first.empty()) {
        status = -1;
    } else if (space == std::string::npos) {
        status = first == kBoundary ? 200 : -1;
    } else {
        const size_t codeStart = first.find_first_not_of(' ', space);
        if (codeStart != std::string::npos) {
            std::from_chars(first.data() + codeStart, first.data() + first.size(), status);
        }
    }
    return status;
}
