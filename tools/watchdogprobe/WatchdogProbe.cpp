// watchdog_probe: stands in for a watched program in the watchdog's tests.
//
//   watchdog_probe [ByWatchdog=1] -log FILE [-folder DIR] [-hang-check] [-no-window] [-crash MS] [-exit MS]
//                  [-lifetime MS] [-lock NAME] [-linger MS] [other arguments...]
//
// At start it appends "start <pid> <monotonic ms> <arguments>" to the log and writes its marker "safe_<pid>"
// into DIR (default: its own folder): its program path, its arguments but ByWatchdog=1 (so a restarted probe
// behaves the same), and "1" with -hang-check. With an X display it shows a window that answers _NET_WM_PING
// (logging "ping <pid>"); without one it touches "alive_<pid>" in DIR every 100 ms. -crash ends it by SIGSEGV,
// -exit ends it cleanly (marker removed) after that many milliseconds; -lifetime (default 120 s) ends it cleanly
// whatever happens, so no probe outlives a test for long. Freezing it (SIGSTOP) makes it hang.
// -lock takes the lock file DIR/NAME as the client takes its single-instance lock: a probe that finds it taken
// logs "gave way <pid>" and ends without a marker, as a copy started beside a running one does. -linger makes a
// crash slow: the main thread ends at once and another thread, still holding the files (the lock), crashes that
// many milliseconds later.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

struct Options {
    std::string log;
    std::string folder;
    bool hangCheck = false;
    bool noWindow = false;
    long crashMs = -1;
    long exitMs = -1;
    long lifetimeMs = 120000;
    std::string lock;
    long lingerMs = -1;
    std::vector<std::string> markerArgs;  // every argument but ByWatchdog=1
};

long long MonotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Log(const Options& options, const std::string& line)
{
    if (options.log.empty()) {
        return;
    }
    const int fd = open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string text = line + "\n";
        (void)!write(fd, text.data(), text.size());
        close(fd);
    }
}

std::string SelfPath()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string Quote(const std::string& arg)
{
    return arg.find_first_of(" \t") == std::string::npos ? arg : "\"" + arg + "\"";
}

bool WriteFileAtomically(const std::string& path, const std::string& text)
{
    // The temporary name must not look like a marker.
    const size_t slash = path.rfind('/');
    const std::string temporary = path.substr(0, slash + 1) + ".tmp-" + path.substr(slash + 1);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

void* CrashAfterLinger(void* lingerMs)
{
    usleep(static_cast<useconds_t>(*static_cast<long*>(lingerMs)) * 1000);
    raise(SIGSEGV);
    return nullptr;
}

// Crashes; with a linger, only after the main thread has ended and this process's files stayed open that long.
void Crash(const Options& options, const std::string& pid)
{
    if (options.lingerMs >= 0) {
        pthread_t thread {};
        if (pthread_create(&thread, nullptr, CrashAfterLinger, const_cast<long*>(&options.lingerMs)) == 0) {
            Log(options, "linger " + pid);
            pthread_exit(nullptr);
        }
    }
    raise(SIGSEGV);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "ByWatchdog=1") {
            continue;
        }
        options.markerArgs.push_back(arg);
        if (arg == "-log" && hasValue) {
            options.log = argv[++i];
        } else if (arg == "-folder" && hasValue) {
            options.folder = argv[++i];
        } else if (arg == "-crash" && hasValue) {
            options.crashMs = std::atol(argv[++i]);
        } else if (arg == "-exit" && hasValue) {
            options.exitMs = std::atol(argv[++i]);
        } else if (arg == "-lifetime" && hasValue) {
            options.lifetimeMs = std::atol(argv[++i]);
        } else if (arg == "-lock" && hasValue) {
            options.lock = argv[++i];
        } else if (arg == "-linger" && hasValue) {
            options.lingerMs = std::atol(argv[++i]);
        } else if (arg == "-hang-check") {
            options.hangCheck = true;
            continue;
        } else if (arg == "-no-window") {
            options.noWindow = true;
            continue;
        } else {
            continue;
        }
        options.markerArgs.push_back(argv[i]);
    }
    const std::string self = SelfPath();
    if (options.folder.empty()) {
        options.folder = self.substr(0, self.rfind('/'));
    }
    // A crash leaves no core file behind; the watchdog (as any debugger) may take a dump of this process.
    const rlimit noCore {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);

    const long long startMs = MonotonicMs();
    const std::string pid = std::to_string(getpid());
    std::string startLine = "start " + pid + " " + std::to_string(startMs);
    for (int i = 1; i < argc; ++i) {
        startLine += std::string(" ") + argv[i];
    }
    Log(options, startLine);

    if (!options.lock.empty()) {
        const std::string path = options.folder + "/" + options.lock;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            Log(options, "gave way " + pid);
            return 0;
        }
        Log(options, "lock " + pid);
    }

    std::string line2;
    for (const auto& arg : options.markerArgs) {
        line2 += (line2.empty() ? "" : " ") + Quote(arg);
    }
    const std::string marker = options.folder + "/safe_" + pid;
    const std::string alive = options.folder + "/alive_" + pid;
    if (!WriteFileAtomically(marker, self + "\n" + line2 + "\n" + (options.hangCheck ? "1\n" : ""))) {
        std::perror("marker");
        return 2;
    }
    const auto endCleanly = [&](const char* why) {
        std::remove(marker.c_str());
        std::remove(alive.c_str());
        Log(options, std::string("exit ") + pid + " " + why);
        return 0;
    };
    if (options.crashMs == 0) {
        Crash(options, pid);
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t netWmPing = 0;
    const char* display = std::getenv("DISPLAY");
    if (!options.noWindow && display != nullptr && display[0] != '\0') {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
        }
    }
    if (connection != nullptr) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
        wmProtocols = Atom(connection, "WM_PROTOCOLS");
        netWmPing = Atom(connection, "_NET_WM_PING");
        const xcb_atom_t deleteWindow = Atom(connection, "WM_DELETE_WINDOW");
        const xcb_atom_t netWmPid = Atom(connection, "_NET_WM_PID");
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t protocols[] = {deleteWindow, netWmPing};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmProtocols, XCB_ATOM_ATOM, 32, 2, protocols);
        const uint32_t ownPid = static_cast<uint32_t>(getpid());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &ownPid);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 14,
                            "watchdog probe");
        xcb_map_window(connection, window);
        xcb_flush(connection);
        Log(options, "window " + pid + " " + std::to_string(window));
    }

    long long lastTouchMs = 0;
    for (;;) {
        const long long now = MonotonicMs();
        if (options.crashMs > 0 && now - startMs >= options.crashMs) {
            Crash(options, pid);
        }
        if (options.exitMs >= 0 && now - startMs >= options.exitMs) {
            return endCleanly("asked");
        }
        if (now - startMs >= options.lifetimeMs) {
            return endCleanly("lifetime");
        }
        if (connection == nullptr) {
            if (!options.noWindow && now - lastTouchMs >= 100) {
                WriteFileAtomically(alive, pid + "\n");
                lastTouchMs = now;
            }
            usleep(20000);
            continue;
        }
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&fd, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
                continue;
            }
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->type == wmProtocols && message->data.data32[0] == netWmPing && message->window != root) {
                // As toolkits answer: the same message, sent back to the root window.
                xcb_client_message_event_t reply = *message;
                reply.response_type = XCB_CLIENT_MESSAGE;
                reply.window = root;
                xcb_send_event(connection, 0, root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char*>(&reply));
                xcb_flush(connection);
                Log(options, "ping " + pid);
            }
        }
        if (xcb_connection_has_error(connection)) {
            return endCleanly("display gone");
        }
    }
}
