#pragma once
// Access to the hostile peer that scripts/services.sh starts (tools/hostile/hostile_peer.py): HTTP and
// RTSP servers that misbehave as the request path says, and a control port on which a test asks it to
// misbehave as an HTTP client against a server of ours.

#include "TestServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

namespace zemtest {

// How long after its deadline an exchange may end in a test: a second, more in a sanitizer build whose
// threads run many times slower on a loaded machine.
#if defined(ZEM_SANITIZE_thread) || defined(ZEM_SANITIZE_address)
constexpr double kDeadlineSlackS = 3.0;
#else
constexpr double kDeadlineSlackS = 1.0;
#endif

struct HostileService {
    HostPort http;
    HostPort rtsp;
    HostPort control;
    std::string wireLog;
};

inline std::optional<HostileService> FindHostile()
{
    auto http = Env("ZEM_TEST_HOSTILE_HTTP");
    auto rtsp = Env("ZEM_TEST_HOSTILE_RTSP");
    auto control = Env("ZEM_TEST_HOSTILE_CONTROL");
    auto log = Env("ZEM_TEST_HOSTILE_LOG");
    if (!http || !rtsp || !control || !log) {
        return std::nullopt;
    }
    auto h = ParseHostPort(*http);
    auto r = ParseHostPort(*rtsp);
    auto c = ParseHostPort(*control);
    if (!h || !r || !c) {
        return std::nullopt;
    }
    return HostileService{*h, *r, *c, *log};
}

// "/<scenario>/<random tag>", so that the wire log lines of one case can be told apart.
inline std::string HostilePath(const std::string& scenario)
{
    std::random_device random;
    return "/" + scenario + "/" + std::to_string(random()) + std::to_string(random());
}

// Sends one command line to the control port and returns the answer line without its line end; "" when
// there was none within the time-out.
inline std::string HostileCommand(const HostileService& hostile, const std::string& line, int timeoutMs = 60000)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(hostile.control.port));
    ::inet_pton(AF_INET, hostile.control.host.c_str(), &address.sin_addr);
    std::string answer;
    const std::string text = line + "\n";
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(s, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
        while (answer.find('\n') == std::string::npos) {
            pollfd p{s, POLLIN, 0};
            char buffer[256];
            if (::poll(&p, 1, timeoutMs) <= 0) {
                break;
            }
            ssize_t n = ::recv(s, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    if (s >= 0) {
        ::close(s);
    }
    return answer.substr(0, answer.find('\n'));
}

// The answer of an "attack" command: "done elapsed=<s> status=<code|none> closed=<1|0>".
struct HostileAttack {
    bool done = false;
    double elapsedS = 0;
    std::string status;  // the server's reply status, "none" when it sent none
    bool closed = false;  // the server closed the connection
};

inline HostileAttack ParseHostileAttack(const std::string& answer)
{
    HostileAttack out;
    out.done = answer.compare(0, 5, "done ") == 0;
    auto value = [&](const std::string& name) {
        size_t at = answer.find(name + "=");
        if (at == std::string::npos) {
            return std::string();
        }
        at += name.size() + 1;
        return answer.substr(at, answer.find(' ', at) - at);
    };
    out.elapsedS = std::atof(value("elapsed").c_str());
    out.status = value("status");
    out.closed = value("closed") == "1";
    return out;
}

// Replies that are not whole, for the clients' tables (served scenarios with their parameters): a 200 head
// announcing more body than comes, lengths that are no number or out of range, a chunked body cut inside a
// chunk, a close without an answer.
struct HostileReplyCase {
    const char* scenario;
    const char* params;
};
inline constexpr HostileReplyCase kNotWholeReplies[] = {
    {"cut-body", ""},
    {"bad-length", "length=12abc"},
    {"bad-length", "length=-1"},
    {"bad-length", "length=9223372036854775807"},
    {"cut-chunk", ""},
    {"close", ""},
};

// Opens a served port of the hostile peer: every connection to it gets the scenario whatever it asks for
// ("serve"; parameters "name=value" separated by blanks). The port, or 0 when the peer refused.
inline int HostileServe(const HostileService& hostile, const std::string& scenario, const std::string& params = "")
{
    const std::string answer = HostileCommand(hostile, "serve " + scenario + (params.empty() ? "" : " " + params));
    return answer.compare(0, 5, "port ") == 0 ? std::atoi(answer.c_str() + 5) : 0;
}

// How many connections a served port has taken so far; -1 when the peer does not know the port.
inline int HostileConnections(const HostileService& hostile, int port)
{
    const std::string answer = HostileCommand(hostile, "connections " + std::to_string(port));
    return answer.compare(0, 12, "connections ") == 0 ? std::atoi(answer.c_str() + 12) : -1;
}

}  // namespace zemtest

#define ZEM_REQUIRE_HOSTILE(var) ZEM_REQUIRE_SERVICE(var, ::zemtest::FindHostile, "ZEM_TEST_HOSTILE_HTTP")
