// Reading the parts of the live metadata stream: the head's status and the analytics part's channel. Kept
// apart from the receive thread so that the fuzz target takes them without the connection.
#include "analytics/live/LiveAnalyticsAdapter.h"

#include "core/StrList.h"
#include "net/SimpleHttpParser.h"

#include <algorithm>
#include <charconv>
#include <cstring>

using CLiveVARReceiveThread = CLiveAnalyticsAdapter::CLiveVARReceiveThread;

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
    CStrList pieces;
    pieces.Split(head.substr(0, head.find("\r\n")), " ");
    if (pieces.IsEmpty()) {
        return -1;
    }
    if (pieces.GetCount() == 1) {
        return pieces[0] == kBoundary ? 200 : -1;
    }
    int status = 0;
    std::from_chars(pieces[1].data(), pieces[1].data() + pieces[1].size(), status);
    return status;
}
