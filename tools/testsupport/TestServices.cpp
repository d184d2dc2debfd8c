#include "TestServices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace zemtest {

std::optional<std::string> Env(const char* name)
{
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

std::optional<HostPort> ParseHostPort(const std::string& text)
{
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) {
        return std::nullopt;
    }
    int port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
        if (port > 65535) {
            return std::nullopt;
        }
    }
    if (port == 0) {
        return std::nullopt;
    }
    return HostPort{text.substr(0, colon), port};
}

bool RunningUnderCi()
{
    auto ci = Env("CI");
    return ci.has_value() && *ci != "0" && *ci != "false";
}

std::string MissingServiceMessage(const char* variable)
{
    return std::string(variable) +
           " is not set: this test needs the test services (run scripts/test.sh, or "
           "scripts/services.sh start DIR and source DIR/env)";
}

TempDir::TempDir(bool inMemory)
{
    std::random_device rd;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (inMemory && access("/dev/shm", W_OK) == 0) {
        base = "/dev/shm";
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("zemtest-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::optional<MariaDbService> FindMariaDb()
{
    auto addr = Env("ZEM_TEST_MARIADB");
    auto user = Env("ZEM_TEST_MARIADB_USER");
    auto pass = Env("ZEM_TEST_MARIADB_PASSWORD");
    if (!addr || !user || !pass) {
        return std::nullopt;
    }
    auto hp = ParseHostPort(*addr);
    if (!hp) {
        return std::nullopt;
    }
    return MariaDbService{*hp, *user, *pass};
}

std::optional<HttpService> FindHttp()
{
    auto http = Env("ZEM_TEST_HTTP");
    auto https = Env("ZEM_TEST_HTTPS");
    auto wrong = Env("ZEM_TEST_HTTPS_WRONG_NAME");
    auto user = Env("ZEM_TEST_HTTP_USER");
    auto pass = Env("ZEM_TEST_HTTP_PASSWORD");
    auto ca = Env("ZEM_TEST_TLS_CA");
    auto cert = Env("ZEM_TEST_TLS_CERT");
    auto key = Env("ZEM_TEST_TLS_KEY");
    if (!http || !https || !wrong || !user || !pass || !ca || !cert || !key) {
        return std::nullopt;
    }
    auto h = ParseHostPort(*http);
    auto s = ParseHostPort(*https);
    auto w = ParseHostPort(*wrong);
    if (!h || !s || !w) {
        return std::nullopt;
    }
    return HttpService{*h, *s, *w, *user, *pass, *ca, *cert, *key};
}

std::optional<RtspService> FindRtsp()
{
    const char* names[] = {"ZEM_TEST_RTSP", "ZEM_TEST_RTSP_BASIC", "ZEM_TEST_RTSP_DIGEST", "ZEM_TEST_RTSP_PLAIN",
                           "ZEM_TEST_RTSP_TLS", "ZEM_TEST_RTSP_SCRIPTED"};
    std::optional<HostPort> ports[6];
    for (int i = 0; i < 6; ++i) {
        auto value = Env(names[i]);
        if (!value || !(ports[i] = ParseHostPort(*value))) {
            return std::nullopt;
        }
    }
    auto ca = Env("ZEM_TEST_RTSP_TLS_CA");
    auto user = Env("ZEM_TEST_RTSP_USER");
    auto pass = Env("ZEM_TEST_RTSP_PASSWORD");
    auto media = Env("ZEM_TEST_RTSP_MEDIA");
    auto log = Env("ZEM_TEST_RTSP_SCRIPTED_LOG");
    if (!ca || !user || !pass || !media || !log) {
        return std::nullopt;
    }
    return RtspService{*ports[0], *ports[1], *ports[2], *ports[3], *ports[4], *ports[5],
                       *ca,       *user,     *pass,     *media,    *log};
}

std::optional<RecorderService> FindRecorder()
{
    auto http = Env("ZEM_TEST_RECORDER");
    auto https = Env("ZEM_TEST_RECORDER_TLS");
    auto pass = Env("ZEM_TEST_RECORDER_PASSWORD");
    auto log = Env("ZEM_TEST_RECORDER_LOG");
    auto ca = Env("ZEM_TEST_TLS_CA");
    auto script = Env("ZEM_TEST_RECORDER_FIXTURE");
    if (!http || !https || !pass || !log || !ca || !script) {
        return std::nullopt;
    }
    auto h = ParseHostPort(*http);
    auto s = ParseHostPort(*https);
    if (!h || !s) {
        return std::nullopt;
    }
    return RecorderService{*h, *s, *pass, *log, *ca, *script};
}

std::optional<HitronService> FindHitron()
{
    auto address = Env("ZEM_TEST_HITRON");
    auto pass = Env("ZEM_TEST_HITRON_PASSWORD");
    auto log = Env("ZEM_TEST_HITRON_LOG");
    auto media = Env("ZEM_TEST_HITRON_MEDIA");
    if (!address || !pass || !log || !media) {
        return std::nullopt;
    }
    auto a = ParseHostPort(*address);
    if (!a) {
        return std::nullopt;
    }
    return HitronService{*a, *pass, *log, *media};
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string InstallCopy(const std::string& from, const std::string& folder, const std::string& name, mode_t mode)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0755);
    const std::string copy = folder + "/" + name;
    std::filesystem::copy_file(from, copy, ec);
    ::chmod(copy.c_str(), mode);
    return copy;
}

std::vector<UntrustedLibrary> UntrustedLibraries(const std::string& linkTarget)
{
    return {
        {"a library its group may write", [](const std::string& library) { ::chmod(library.c_str(), 0775); },
         "group or others may write it (mode 0775)"},
        {"a library others may write", [](const std::string& library) { ::chmod(library.c_str(), 0757); },
         "group or others may write it (mode 0757)"},
        {"a link to a library",
         [linkTarget](const std::string& library) {
             std::error_code ec;
             std::filesystem::remove(library, ec);
             std::filesystem::create_symlink(linkTarget, library, ec);
         },
         "a symbolic link to " + linkTarget},
    };
}

std::string ReadLog(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path current(path);
    const std::string rolled = current.stem().string() + "_";
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(current.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        std::error_code timeError;
        if (file.extension() == ".log" && file.filename().string().rfind(rolled, 0) == 0 &&
            fs::last_write_time(file, timeError) >= dayAgo && !timeError) {
            files.push_back(file);
        }
    }
    std::sort(files.begin(), files.end());
    files.push_back(current);
    std::string all;
    for (const fs::path& file : files) {
        all += ReadFile(file.string());
    }
    return all;
}

std::vector<std::string> LinesWith(const std::string& path, const std::string& marker)
{
    std::vector<std::string> out;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(marker) != std::string::npos) {
            out.push_back(line + "\n");
        }
    }
    return out;
}

std::vector<std::string> WireLinesOf(const std::string& wireLog, const std::string& login)
{
    std::vector<std::string> out;
    std::istringstream in(ReadFile(wireLog));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(login + " ", 0) == 0) {
            out.push_back(line.substr(login.size() + 1));
        }
    }
    return out;
}

std::optional<std::string> FindProgram(const std::string& name)
{
    auto path = Env("PATH");
    if (!path) {
        return std::nullopt;
    }
    size_t pos = 0;
    while (pos <= path->size()) {
        size_t colon = path->find(':', pos);
        std::string dir = path->substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string::npos) {
            break;
        }
        pos = colon + 1;
    }
    return std::nullopt;
}

namespace {

// posix_spawnp with stdin from /dev/null, stdout/stderr to the given descriptors and, when given, `fd3` as
// descriptor 3.
pid_t SpawnProgram(const std::vector<std::string>& argv, int outFd, int errFd, int fd3 = -1)
{
    if (argv.empty()) {
        return -1;
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    }
    if (errFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    }
    if (fd3 >= 0) {
        posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

namespace {

// The sanitizers reserve far more address space than they use: no limit can be set under them.
constexpr bool kUnderSanitizer =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace

int RunInChild(const std::function<int()>& work, int timeoutMs, size_t memoryBytes)
{
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (memoryBytes > 0 && !kUnderSanitizer) {
            const rlimit limit{memoryBytes, memoryBytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        // Nothing may leave the work: the copy of the test program would go on running the tests.
        int result = 125;
        try {
            result = work() & 0xFF;
        } catch (...) {
        }
        _exit(result);
    }
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool UnderSanitizer()
{
    return kUnderSanitizer;
}

size_t ProcessMemory(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
        }
    }
    return 0;
}

bool ResetResidentPeak()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5" << std::flush;
    return refs.good();
}

int RunProgram(const std::vector<std::string>& argv, std::string* output, int timeoutS, bool withErrors)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = SpawnProgram(argv, pipeFds[1], withErrors ? pipeFds[1] : devnull);
    ::close(pipeFds[1]);
    ::close(devnull);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    bool killed = false;
    int status = 0;
    for (;;) {
        char buf[4096];
        ssize_t n = ::read(pipeFds[0], buf, sizeof(buf));
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            continue;
        }
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            while ((n = ::read(pipeFds[0], buf, sizeof(buf))) > 0) {
                text.append(buf, static_cast<size_t>(n));
            }
            break;
        }
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(pipeFds[0]);
    if (output != nullptr) {
        *output = text;
    }
    return !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logPath)
{
    Stop();
    int fd = ::open(logPath.empty() ? "/dev/null" : logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_pid = SpawnProgram(argv, fd, fd);
    if (fd >= 0) {
        ::close(fd);
    }
    return m_pid > 0;
}

void ChildProcess::Stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

int ChildProcess::WaitExit(int timeoutMs)
{
    if (m_pid <= 0) {
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

XvfbServer::~XvfbServer()
{
    m_process.Stop();
}

bool XvfbServer::Start(const std::vector<std::string>& screenArgs)
{
    auto program = FindProgram("Xvfb");
    if (!program) {
        return false;
    }
    // Xvfb picks a free display itself and writes its number to the descriptor named by -displayfd.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<std::string> argv = {*program, "-displayfd", "3", "-nolisten", "tcp"};
    const std::vector<std::string> oneScreen = {"-screen", "0", "640x480x24"};
    const std::vector<std::string>& screens = screenArgs.empty() ? oneScreen : screenArgs;
    argv.insert(argv.end(), screens.begin(), screens.end());
    const pid_t pid = SpawnProgram(argv, devnull, devnull, pipeFds[1]);
    ::close(devnull);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return false;
    }
    m_process.Adopt(pid);
    std::string number;
    pollfd fd{pipeFds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&fd, 1, 100) > 0) {
            char buf[16];
            ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            number.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) {
        m_process.Stop();
        return false;
    }
    m_display = ":" + number.substr(0, number.find('\n'));
    return true;
}

int FreeTcpPort()
{
    // The kernel's own choice (port 0) lies in the range it hands out for outgoing connections: any process's
    // next connection may take it before the test's server listens on it. A port below that range is taken
    // only by another listener; one that can be bound now is picked at random, so tests side by side rarely
    // meet.
    const auto bindable = [](int port) {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            return 0;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t len = sizeof(a);
        int bound = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            bound = ntohs(a.sin_port);
        }
        ::close(s);
        return bound;
    };
    static std::mutex lock;
    static std::mt19937 draw{std::random_device{}()};
    for (int attempt = 0; attempt < 200; ++attempt) {
        int port = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            port = std::uniform_int_distribution<int>(20000, 32767)(draw);
        }
        if (bindable(port) == port) {
            return port;
        }
    }
    return bindable(0);
}

bool WaitForTcpPort(int port, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        ::close(s);
        if (ok) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace zemtest
