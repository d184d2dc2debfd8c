#pragma once
// What every management-server request shares: the settings read once per call, the request target, the
// check that keeps the login out of URLs on plain HTTP, sending, and the error lines. For the request
// functions of CJovDataAdapter only.

#include "management/JovDataAdapter.h"
#include "net/HttpResult.h"
#include "net/HttpServerInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CLocalDatabase;
class CTBLApplication;
class CSecureSock;
struct LogSite;

// One call's view of the server and of the process-wide settings.
struct JovCall {
    const char* function;  // "CJovDataAdapter::<operation>", the call site of its log lines
    std::string address;
    uint16_t port = 0;
    std::string loginId;
    std::string password;
    int authMode = 0;
    bool secure = false;
    bool allowQueryLoginWithoutTls = false;
    JovTimeouts timeouts;

    JovCall(const char* function, std::string address, uint16_t port, std::string loginId, std::string password);
    // The target with the call's login in the given mode.
    CHttpServerInfo Target(int mode) const;
    // A target that sends no credentials at all.
    CHttpServerInfo PlainTarget() const;
    // True when a request in this mode may be sent: it puts no login in its URL, or it goes over TLS whose peer
    // is verified, or the setting allows it. Otherwise false with a log line.
    bool MayUseMode(int mode) const;
    // The log call site of the operation, at a place in a source file.
    LogSite Site(const char* file, int line) const;
};

// How a send ended.
enum class JovSent { NoConnection, Incomplete, Replied };

// GET or POST (a body given) through the target. NoConnection after the call's "request message" line
// (`withPeriod` picks its form); Incomplete, after a line, when the body fell short of its Content-Length;
// Replied with the parsed reply otherwise (its status is 0 when nothing readable came back).
JovSent JovSend(const JovCall& call, CHttpServerInfo& target, const std::string& path, const std::string* body,
                int timeoutS, bool withPeriod, CHttpResult& result);

// How a call reports the way the server met it (see kJovNoReply): the status of a reply, kJovNoReply when no
// readable status came back; JovReport stores it where the caller asked for it (nowhere for none).
int JovReplyStatus(const CHttpResult& reply);
void JovReport(int* out, int status);

// "ERROR - [%s:%d] Error raised when request message. the error code is %d\r\n".
void JovLogStatus(const JovCall& call, int status);
// "ERROR - [%s:%d] <what>\r\n" with the server's address and port.
void JovLogError(const JovCall& call, const char* what);

// "&sessionkey=<key>" for a key that is not empty, else "".
std::string JovSessionKeyQuery(const std::string& sessionKey);

// ---- Reading the replies (the parts of the requests that see the server's bytes)

// A login refusal's XML body: its "$User$$Status$" (0 when missing) and the result code of that status, with
// the fail-policy values for a status outside 1..9. False when the body is not XML.
bool JovReadLoginRefusal(const std::string& body, int32_t& status, CLoginResult& result);
// An upgrade-information body into the application: each column whose element (named after the column, any
// case) the body holds, XML-unescaped; the other columns keep their values. False when it is not XML.
bool JovReadApplication(const std::string& body, CTBLApplication& application);
// A database-information body: its entries appended, their passwords enciphered. False when it is not XML.
bool JovReadDatabaseList(const std::string& body, std::vector<CLocalDatabase>& entries);
// The worker threads a streamed list is parsed on besides the receiving one: half the processors, at most 4,
// and none below six processors (0: none).
int JovListParsers();
// Tests: each list worker waits this long after it has started a page before it parses it (a worker left
// without a processor); 0, the default: none.
void JovSetListWorkerPauseForTest(int ms);
// Tests: the bytes of received pages that may wait for the workers before the receive waits for them; 0, the
// default: 32 MB.
void JovSetListAheadForTest(size_t bytes);
// A streamed list is bounded as a whole: the memory its entities take (those of the pages in hand and those the
// callback keeps) by CJsonSerializer::ListEntityBound(), the plain list's bound; and the pages and bytes (heads and
// bodies) it may take to carry them by these.
constexpr size_t kMaxListPages = 100000;
constexpr size_t kMaxListBytes = size_t{128} << 20;
// The pages of a streamed list on an open connection, up to the closing 204; every page's entities go to the
// callback, in order, on the calling thread, until it answers false: the list ends there, true, without reading
// on. False, after the call's line, on anything else, a list past its bounds too; the pages before the one that
// failed are handed out first, none after it. From the second page on (from the first when it is 64 KB or more),
// pages are parsed on `parsers` worker threads (0: on this thread) while the next ones are received; they end
// before this returns.
bool JovReadPages(const JovCall& call, CSecureSock& conn, const std::string& table,
                  const EntityListCallback& callback, intptr_t userValue, int parsers = JovListParsers());
