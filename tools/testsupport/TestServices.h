#pragma once
// Access to the real servers that scripts/services.sh starts for the integration tests.
// Each service publishes its address as an environment variable (ZEM_TEST_MARIADB=127.0.0.1:PORT).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zemtest {

struct HostPort {
    std::string host;
    int port = 0;
};

// The value of an environment variable, or nothing when it is unset or empty.
std::optional<std::string> Env(const char* name);

// Parses "host:port"; nothing when the text has no valid port.
std::optional<HostPort> ParseHostPort(const std::string& text);

// True when the tests run under CI, where a missing service is a failure rather than a skip.
bool RunningUnderCi();

// Text that names the missing service and how to start it.
std::string MissingServiceMessage(const char* variable);

// A folder of its own for one test, removed when the object goes. `inMemory` asks for it on a memory file
// system (/dev/shm) when there is one, for files a test writes with many syncs (a database); else it lies
// where every other one does.
class TempDir {
public:
    explicit TempDir(bool inMemory = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Connection data of the test MariaDB server.
struct MariaDbService {
    HostPort address;
    std::string user;
    std::string password;
};
std::optional<MariaDbService> FindMariaDb();

// The test Apache httpd (scripts/services.sh). The same user and password open Basic under
// "/basic/" and Digest under "/digest/"; "/open/" asks none. Each area holds "hello.txt"
// ("hello from <area>\n"), "chunked.cgi" (five pieces "chunk-N:" + 20000 'x' + "\n", sent
// without Content-Length, so chunked) and "echo.cgi" (a first line
// "method=M length=N query=Q type=T\n", then the request body as it came).
struct HttpService {
    HostPort http;            // plain
    HostPort https;           // TLS, certificate for localhost and 127.0.0.1 signed by caFile
    HostPort httpsWrongName;  // TLS, certificate for another name signed by caFile
    std::string user;
    std::string password;
    std::string caFile;    // the test CA (PEM)
    std::string certFile;  // a server certificate for localhost/127.0.0.1 and its key, for
    std::string keyFile;   // peers the tests start themselves (openssl s_server)
};
std::optional<HttpService> FindHttp();

// The test RTSP servers (scripts/services.sh): GStreamer's RTSP server with the mounts
// /h264 (1280x720, 3 s), /h264slices (4 slices a picture), /h264tiny (64x64: key frames come in
// STAP-A), /h264big (3840x2160 key frames of about 5 MiB), /h265, /mjpeg420, /mjpeg422, /mpeg4,
// /av (H.264 with G.711 audio) and /bench (1080p25, looped), each made from the same-named ".mkv" in
// `media` (bench.h264 for /bench). `open` asks no authentication and carries RTSP over HTTP on the
// same port; `basic` and `digest` serve /h264 to `user` and `password` only; `plain` is a non-ONVIF
// server with /h264 (it answers a back-channel Require with 551); `tls` is a TLS front of `open`
// (certificate signed by caFile) for the HTTPS tunnel; `scripted` is the scripted server of
// malformed replies (tools/rtsp/scripted_rtsp_server.py; its Digest user is "scripted" with the
// password "scripted-pass"), which appends "<path> <event>" lines to `scriptedLog`.
struct RtspService {
    HostPort open;
    HostPort basic;
    HostPort digest;
    HostPort plain;
    HostPort tls;
    HostPort scripted;
    std::string caFile;
    std::string user;
    std::string password;
    std::string media;
    std::string scriptedLog;
};
std::optional<RtspService> FindRtsp();

// The recording-server fixture (tools/recorder/recorder_fixture.py, started by scripts/services.sh): plain
// HTTP on `http`, TLS on `https` (certificate for localhost and 127.0.0.1 signed by caFile). Any login id is
// taken with `password`; the login id's part before the first "." picks a scenario (see the script). Every
// request and part is a line "<login> <event> <details>" of `wireLog`. `script` is the fixture itself, for
// tests that start (and stop) an instance of their own: script --port P --password PW --log FILE.
struct RecorderService {
    HostPort http;
    HostPort https;
    std::string password;
    std::string wireLog;
    std::string caFile;
    std::string script;
};
std::optional<RecorderService> FindRecorder();

// The fake Hitron recorder (tools/hitron/hitron_fixture.py, started by scripts/services.sh): any login id
// with `password` (scenarios and fixed recordings: see the script), the wire log of every packet, and the
// H.264 file whose access units it streams.
struct HitronService {
    HostPort address;
    std::string password;
    std::string wireLog;
    std::string media;
};
std::optional<HitronService> FindHitron();

// The whole file as it is stored, or "" when it cannot be read.
std::string ReadFile(const std::string& path);

// Sorted names of the entries of a folder (none when it cannot be read).
std::vector<std::string> FileNames(const std::string& folder);

// A copy of the file `from` as `name` in `folder` (made with its parents when missing), the folder of mode 0755 and
// the copy of `mode` whatever the umask, as an installation holds its libraries and programs. The copy's path.
std::string InstallCopy(const std::string& from, const std::string& folder, const std::string& name,
                        mode_t mode = 0755);

// A library installed as InstallCopy installs it, made into one that someone but this user or root could have
// changed, and why a trusted loader refuses it (the start of its text).
struct UntrustedLibrary {
    const char* what;
    std::function<void(const std::string& library)> make;
    std::string why;
};
// A copy its group may write, one others may write, and a link to `linkTarget`.
std::vector<UntrustedLibrary> UntrustedLibraries(const std::string& linkTarget);

// A log file ("<name>.log") with the files it was rolled into within the last day ("<name>_<date>[_<n>].log"):
// test processes that share a log may roll it under each other, so a line written a moment ago can lie in any
// of them.
std::string ReadLog(const std::string& path);

// The lines of the file that contain the marker, each with its "\n".
std::vector<std::string> LinesWith(const std::string& path, const std::string& marker);

// The lines of a fixture's wire log written for one login (those starting "<login> "), without that prefix.
std::vector<std::string> WireLinesOf(const std::string& wireLog, const std::string& login);

// The full path of a program found on PATH, or nothing.
std::optional<std::string> FindProgram(const std::string& name);

// Runs the program (argv[0] looked up on PATH) without a shell and waits up to the time-out (then
// kills it). Its exit status, or -1 when it could not run or was killed; `output` gets its stdout
// (and its stderr too with `withErrors`).
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutS = 60,
               bool withErrors = false);

// Runs the work in a forked copy of this process with its address space limited to `memoryBytes` (0: no
// limit) and waits up to the time-out: the work's result (0 to 255; 125 when it threw), 128 + the signal that
// ended it, or -1 when it did not end in time (it is killed). For work that may hang or grow without bound.
int RunInChild(const std::function<int()>& work, int timeoutMs, size_t memoryBytes = 0);

// True under a sanitizer, which brings an allocator of its own: the process's memory figures then say nothing of
// ours, and no address-space limit can be set.
bool UnderSanitizer();
// This process's memory in bytes by its /proc/self/status field: "VmRSS" resident now, "VmHWM" the most resident
// since ResetResidentPeak, "VmSize" its address space.
size_t ProcessMemory(const std::string& field);
// Starts the count of "VmHWM" again from the resident bytes now; false when the system does not let it.
bool ResetResidentPeak();

// A program running beside the test (argv[0] looked up on PATH), killed when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Starts it with stdin from /dev/null and stdout and stderr into logPath (or /dev/null).
    bool Start(const std::vector<std::string>& argv, const std::string& logPath = std::string());
    void Stop();
    // Waits up to the time-out for the program to end and reaps it: its exit code, 128 + the signal that ended
    // it, or -1 when it is still running (it is left running).
    int WaitExit(int timeoutMs);
    // Takes charge of a program started otherwise (killed and reaped when the object goes).
    void Adopt(pid_t pid)
    {
        Stop();
        m_pid = pid;
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// A private X server (Xvfb) on a free display number, stopped when the object goes.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    // Starts it and waits until it accepts clients; false when Xvfb is missing or did not come up. Screen
    // arguments ("-screen", "0", "1920x1080x24", ... "+xinerama") replace the one 640x480 screen.
    bool Start(const std::vector<std::string>& screenArgs = {});
    // ":N", for DISPLAY.
    const std::string& Display() const { return m_display; }
    // The server's process (a test ends it to take the display away from its clients).
    pid_t Pid() const { return m_process.Pid(); }

private:
    ChildProcess m_process;
    std::string m_display;
};

// A TCP port that was free a moment ago, on every address, below the range the kernel hands out for outgoing
// connections (so none of those can take it before a server listens on it).
int FreeTcpPort();
// Waits until something accepts connections on 127.0.0.1:port. False after the time-out.
bool WaitForTcpPort(int port, int timeoutMs);
// Waits until the condition holds (looking every few milliseconds); whether it held within the time-out.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

}  // namespace zemtest

// Inside a TEST body or SetUp: something the test needs is missing. The test skips with the message, or
// fails under CI, where a missing service is a broken run and not a reason to pass.
#define ZEM_SKIP_OR_FAIL(message)                                                   \
    do {                                                                            \
        if (::zemtest::RunningUnderCi()) {                                          \
            FAIL() << (message);                                                    \
        } else {                                                                    \
            GTEST_SKIP() << (message);                                              \
        }                                                                           \
    } while (false)

// Inside a TEST body: binds `var` to the service, or skips (fails under CI) when it is not running.
#define ZEM_REQUIRE_SERVICE(var, finder, envName)                                   \
    auto var##_opt = (finder)();                                                    \
    if (!var##_opt) {                                                               \
        ZEM_SKIP_OR_FAIL(::zemtest::MissingServiceMessage(envName));                \
    }                                                                               \
    const auto& var = *var##_opt

#define ZEM_REQUIRE_MARIADB(var) ZEM_REQUIRE_SERVICE(var, ::zemtest::FindMariaDb, "ZEM_TEST_MARIADB")
#define ZEM_REQUIRE_HTTP(var) ZEM_REQUIRE_SERVICE(var, ::zemtest::FindHttp, "ZEM_TEST_HTTP")
#define ZEM_REQUIRE_RTSP(var) ZEM_REQUIRE_SERVICE(var, ::zemtest::FindRtsp, "ZEM_TEST_RTSP")
#define ZEM_REQUIRE_RECORDER(var) ZEM_REQUIRE_SERVICE(var, ::zemtest::FindRecorder, "ZEM_TEST_RECORDER")
#define ZEM_REQUIRE_HITRON(var) ZEM_REQUIRE_SERVICE(var, ::zemtest::FindHitron, "ZEM_TEST_HITRON")

// Inside a TEST body: binds `var` to the program's path, or skips (fails under CI) when it is missing.
#define ZEM_REQUIRE_PROGRAM(var, name)                                              \
    auto var##_opt = ::zemtest::FindProgram(name);                                  \
    if (!var##_opt) {                                                               \
        ZEM_SKIP_OR_FAIL(std::string("program not found on PATH: ") + (name));      \
    }                                                                               \
    [[maybe_unused]] const std::string& var = *var##_opt
