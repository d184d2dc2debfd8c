// screen_ping WINDOW SECONDS [INTERVAL_MS [PID]]
//
// Asks the window WINDOW (its X id, as xdotool or xwininfo print it) on $DISPLAY every INTERVAL_MS (100) for SECONDS
// whether its program answers (_NET_WM_PING: a toolkit answers it from its event loop) and prints how long each
// answer took, then a summary line:
//   "pings <n> unanswered <n> over100 <n> max <ms> at <s> p50 <ms> p99 <ms>"
// (`at`: seconds from the start when the longest wait began). A question waits at most 5 s; the next one is asked
// once it is answered. Exit 1 without a display or when the window is not there.
//
// With PID (the program's process, whose main thread runs its windows), each answer also says how long that thread
// was ready to run but waiting for a processor meanwhile (the kernel's schedstat), and a second summary line gives
// the answers less that wait, the time the program itself kept the window from answering on a busy machine:
//   "own: over100 <n> max <ms> at <s> p50 <ms> p99 <ms>"
//
// The answer goes to the root window with the masks of the window manager's protocol (a toolkit sends it with
// StructureNotify and SubstructureRedirect), so both notify masks are watched on the root.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Nanoseconds the thread has waited for a processor while ready to run; 0 when the kernel does not tell.
long long RunQueueWaitNs(const std::string& schedstat)
{
    std::ifstream file(schedstat);
    long long running = 0;
    long long waiting = 0;
    return file >> running >> waiting ? waiting : 0;
}

struct Summary {
    std::vector<double> answers;
    double longest = 0;
    double longestAt = 0;

    void Add(double ms, double at)
    {
        answers.push_back(ms);
        if (ms > longest) {
            longest = ms;
            longestAt = at;
        }
    }
    // "over100 <n> max <ms> at <s> p50 <ms> p99 <ms>"
    std::string Text()
    {
        std::sort(answers.begin(), answers.end());
        const auto quantile = [this](double q) {
            return answers.empty() ? 0.0
                                   : answers[std::min(answers.size() - 1, static_cast<size_t>(q * answers.size()))];
        };
        const auto over = std::count_if(answers.begin(), answers.end(), [](double ms) { return ms > 100; });
        char text[160];
        std::snprintf(text, sizeof text, "over100 %ld max %.1f at %.1f p50 %.1f p99 %.1f", static_cast<long>(over),
                      longest, longestAt, quantile(0.5), quantile(0.99));
        return text;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: screen_ping WINDOW SECONDS [INTERVAL_MS]\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const double seconds = std::strtod(argv[2], nullptr);
    const int intervalMs = argc > 3 ? std::atoi(argv[3]) : 100;
    const std::string schedstat =
        argc > 4 ? std::string("/proc/") + argv[4] + "/task/" + argv[4] + "/schedstat" : std::string();
    constexpr int kTimeoutMs = 5000;

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "screen_ping: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(connection, "_NET_WM_PING");
    const uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &watch);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    Summary all;
    Summary own;
    int unanswered = 0;
    uint32_t cookie = 0;
    while (Clock::now() < end) {
        XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
        if (!attributes) {
            std::fprintf(stderr, "screen_ping: window 0x%x is not there\n", window);
            return 1;
        }
        xcb_client_message_event_t question{};
        question.response_type = XCB_CLIENT_MESSAGE;
        question.format = 32;
        question.window = window;
        question.type = protocols;
        question.data.data32[0] = ping;
        question.data.data32[1] = ++cookie;
        question.data.data32[2] = window;
        const long long waitedBefore = schedstat.empty() ? 0 : RunQueueWaitNs(schedstat);
        const Clock::time_point asked = Clock::now();
        // No event mask: the event goes to the client that made the window.
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&question));
        xcb_flush(connection);
        const Clock::time_point deadline = asked + std::chrono::milliseconds(kTimeoutMs);
        bool ok = false;
        while (!ok && !xcb_connection_has_error(connection)) {
            while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                    ok = ok || (answer->type == protocols && answer->data.data32[0] == ping &&
                                answer->data.data32[1] == cookie && answer->data.data32[2] == window);
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (ok || left <= 0) {
                break;
            }
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left));
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        const double at = std::chrono::duration<double>(asked - start).count();
        const double waitedMs = schedstat.empty() ? 0 : (RunQueueWaitNs(schedstat) - waitedBefore) / 1e6;
        std::printf("%.3f %s %.1f waited %.1f\n", at, ok ? "answered" : "unanswered", ms, waitedMs);
        if (ok) {
            all.Add(ms, at);
            own.Add(std::max(0.0, ms - waitedMs), at);
        } else {
            ++unanswered;
        }
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(intervalMs));
    }
    xcb_disconnect(connection);
    std::printf("pings %zu unanswered %d %s\n", all.answers.size(), unanswered, all.Text().c_str());
    if (!schedstat.empty()) {
        std::printf("own: %s\n", own.Text().c_str());
    }
    return 0;
}
