// Feeds outside bytes to the parsed reply (CHttpResult) that every management-server, recorder and analytics-server
// adapter reads: the status, the body and the result code of an XML body. Any crash, sanitizer report or exception is
// a finding, and so is a body that is not the text's own tail, or a code read from a body it was not to be read from
// (fuzz/make_result_seeds.py: the XML replies that cost far more than their size among the seeds).

#include "core/fuzz/FuzzTarget.h"
#include "net/HttpResult.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    CHttpResult result;
    const bool statusLine = result.Parse(reply);
    const std::string& body = result.GetBody();
    if (body.size() > reply.size() || reply.compare(reply.size() - body.size(), body.size(), body) != 0) {
        FuzzFinding("the body is not the reply's tail");
    }
    if (!statusLine && (body != reply || result.GetHttpStatus() != 0)) {
        FuzzFinding("a reply without a status line is not all body");
    }
    if (statusLine && result.GetBodyLength() < 1 && result.GetCode() != result.GetHttpStatus()) {
        FuzzFinding("a code read from a body without a length");
    }
    // Parsed again in place, the same.
    CHttpResult again;
    std::string copy = reply;
    again.Parse(std::move(copy));
    if (again.GetCode() != result.GetCode() || again.GetBody() != body || again.GetComment() != result.GetComment()) {
        FuzzFinding("a reply parsed twice reads otherwise");
    }
    return 0;
}
