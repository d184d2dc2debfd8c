// The process-wide face-feature object over the installation's face library, run in a process of its own, and the
// feature text form.
#include "analytics/search/InsightFace.h"

#include "core/Base64.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/Util.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_loadCheckTimeLimitMs{CInsightFace::kLoadCheckTimeLimitMs};
std::atomic<int> g_extractTimeLimitMs{CInsightFace::kExtractTimeLimitMs};
std::atomic<int> g_restartPauseMs{CInsightFace::kRestartPauseMs};

constexpr const char* kNotUsedLine =
    "ERROR - The face library %s is not used: %s; no face feature can be made and face searches are refused.\r\n";

// How a process ended, from its wait status: "signal N" or "code N".
std::string FaceProcessEnd(int status)
{
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// Waits up to the time limit for one message on the socket: its length, 0 when the other side has gone, -1 when
// nothing came in time.
ssize_t FaceReceive(int fd, void* data, size_t size, int limitMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, limitMs));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<int64_t>(0, left)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return -1;
        }
        if (ready < 0) {
            return 0;
        }
        const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return n < 0 ? 0 : n;
    }
}

bool FaceSend(int fd, const void* data, size_t size)
{
    ssize_t n = 0;
    while ((n = ::send(fd, data, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(size);
}

}  // namespace

// One run of the library's process: its id and its two sockets. Shared with the calls that use it: its sockets
// close when the last of them lets go.
struct CInsightFace::Process {
    pid_t pid = -1;
    int extractions = -1;
    int distances = -1;
    ~Process()
    {
        for (int fd : {extractions, distances}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

// Everything the calls share with the object, which they may outlive (a worker may still be in a call when the
// process ends).
struct CInsightFace::State {
    std::string folder;
    std::string library;  // the library's file as the log names it
    std::atomic<bool> ready{false};
    std::mutex lock;
    std::condition_variable changed;
    bool ending = false;
    std::shared_ptr<Process> process;  // the running one; none after a failure until a call starts one
    bool starting = false;             // a call is starting it
    int failures = 0;                  // in a row
    Clock::time_point nextStart{};
    bool extracting = false;      // an extraction is inside
    uint64_t lastExtraction = 0;  // the number of the latest extraction asked for
    std::mutex distanceLock;      // one distance at a time on its socket
};

namespace {

// What became of starting the library's process: the process (its first message in `ready`), or none with `why`
// when it ended, hung or was refused before it said it was ready.
struct FaceStart {
    std::shared_ptr<CInsightFace::Process> process;
    FaceProbeReady ready{};
    bool told = false;  // the process sent its first message
    std::string why;
};

}  // namespace

CInsightFace& CInsightFace::GetInstance()
{
    static CInsightFace instance;
    return instance;
}

std::string CInsightFace::GetLibraryPath()
{
    return AppendPath(CPathEnvironments::GetInstance().GetBaseFolder(), kLibrary);
}

std::string CInsightFace::GetLoadCheckPath()
{
    return AppendPath(CPathEnvironments::GetInstance().GetBaseFolder(), kLoadCheckProgram);
}

void CInsightFace::SetLoadCheckTimeLimitMs(int ms)
{
    g_loadCheckTimeLimitMs.store(ms);
}

void CInsightFace::SetExtractTimeLimitMs(int ms)
{
    g_extractTimeLimitMs.store(ms);
}

void CInsightFace::SetRestartPauseMs(int ms)
{
    g_restartPauseMs.store(ms);
}

namespace {

// Starts the library's process on the library of the folder: with a picture of its own to make the feature of (the
// load check), in a new private folder under the temporary folder that goes again whatever became of the process.
FaceStart StartFaceProcess(const std::string& folder, bool withPicture)
{
    FaceStart start;
    std::string why;
    const int library = OpenTrustedFile(folder, CInsightFace::kLibrary, &why);
    if (library < 0) {
        start.why = why;
        return start;
    }
    int extractions[2];
    int distances[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, extractions) != 0) {
        start.why = std::string("its process could not be started (") + std::strerror(errno) + ")";
        ::close(library);
        return start;
    }
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, distances) != 0) {
        start.why = std::string("its process could not be started (") + std::strerror(errno) + ")";
        for (int fd : {library, extractions[0], extractions[1]}) {
            ::close(fd);
        }
        return start;
    }
    std::string pictureFolder = "-";
    if (withPicture) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/faceprobe-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            pictureFolder = pattern;
        }
    }
    auto process = std::make_shared<CInsightFace::Process>();
    process->extractions = extractions[0];
    process->distances = distances[0];
    const std::string program = AppendPath(folder, CInsightFace::kLoadCheckProgram);
    CUtil::StartOptions options;
    options.quiet = true;
    options.folder = folder;
    options.input = library;
    options.pass = {extractions[1], distances[1]};
    std::string refusal;
    process->pid = withPicture && pictureFolder == "-"
                       ? -1
                       : CUtil::RunTrustedProgram(program, {program, std::to_string(::getpid()), pictureFolder},
                                                  options, &refusal);
    const int startError = errno;
    for (int fd : {library, extractions[1], distances[1]}) {
        ::close(fd);
    }
    const auto removePicture = [&] {
        if (pictureFolder != "-") {
            ::unlink((pictureFolder + "/face.png").c_str());
            ::rmdir(pictureFolder.c_str());
        }
    };
    if (process->pid < 0) {
        start.why = withPicture && pictureFolder == "-"
                        ? "its load check " + program + " could not make a folder for its picture"
                    : !refusal.empty() ? "its load check " + program + " is not run (" + refusal + ")"
                                       : "its load check " + program + " could not be started (" +
                                             std::strerror(startError) + ")";
        removePicture();
        return start;
    }
    const int limitMs = g_loadCheckTimeLimitMs.load();
    const ssize_t n = FaceReceive(process->extractions, &start.ready, sizeof start.ready, limitMs);
    removePicture();
    start.told = n == static_cast<ssize_t>(sizeof start.ready);
    const int code = start.ready.code;
    if (start.told && (code == CInsightFace::kProbeMadeFeature || code == CInsightFace::kProbeNoFeature ||
                       code == CInsightFace::kProbeStarted)) {
        start.process = process;
        return start;
    }
    // It ended (or ends now, having said why), or it hangs.
    const int status = CUtil::WaitProcess(process->pid, n < 0 ? 0 : limitMs);
    if (start.told) {
        return start;
    }
    if (status == -1) {
        start.why = "it did not finish loading, starting and making a feature within " + std::to_string(limitMs) +
                    " ms (its load check process was ended)";
    } else if (WIFSIGNALED(status)) {
        start.why = "it crashed while it was loaded, started or asked for a feature (signal " +
                    std::to_string(WTERMSIG(status)) + " in its load check process)";
    } else {
        start.why = "it ended its load check process with code " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return start;
}

// Why a process that said it got no further is not used, as the log tells it.
std::string FaceRefusal(const FaceProbeReady& ready, const std::string& program)
{
    switch (ready.code) {
    case CInsightFace::kProbeNoPicture:
        return "its load check " + program + " could not write its picture into the temporary folder";
    case CInsightFace::kProbeNotLoaded:
        return std::string("it cannot be loaded (") + std::string(ready.reason, strnlen(ready.reason, sizeof ready.reason)) +
               ")";
    default:
        return "it ended its load check process with code " + std::to_string(ready.code);
    }
}

}  // namespace

CInsightFace::CInsightFace() : m_state(std::make_shared<State>())
{
    const LogSite site = ZEM_LOG_SITE("CInsightFace::CInsightFace");
    State& state = *m_state;
    state.folder = CPathEnvironments::GetInstance().GetBaseFolder();
    std::error_code ec;
    std::filesystem::current_path(state.folder, ec);

    // Only the installation's own copy, by its full path: no search path is consulted. The log names the file as
    // the system does once it is open.
    const std::string path = GetLibraryPath();
    std::string why;
    const int fd = OpenTrustedFile(state.folder, kLibrary, &why);
    if (fd < 0) {
        if (why == "no such file" || why == "no such folder") {
            WriteLogLevel(site, 2,
                          "INFO - The face library is not available (%s: %s): no face feature can be made and face "
                          "searches are refused.\r\n",
                          path.c_str(), why.c_str());
        } else {
            WriteLogLevel(site, 1, kNotUsedLine, path.c_str(), why.c_str());
        }
        return;
    }
    state.library = ReadLinkTarget("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    if (state.library.empty()) {
        state.library = path;
    }
    WriteLogLevel(site, 2, "INFO - Loading the face library %s.\r\n", state.library.c_str());
    FaceStart start = StartFaceProcess(state.folder, true);
    if (!start.process) {
        const int code = start.ready.code;
        if (start.told && code == kProbeNoFunctions) {
            WriteLogLevel(site, 1,
                          "ERROR - The face library %s lacks its functions (insightface_cpu_init, "
                          "insightface_cpu_feature_extract, insightface_cpu_identity, insightface_cpu_close): no face "
                          "feature can be made and face searches are refused.\r\n",
                          state.library.c_str());
        } else if (start.told && code == kProbeNotStarted) {
            WriteLogLevel(site, 1,
                          "ERROR - insightface_cpu_init failed.. ret=%d: the face library's model files (%s, %s, %s) "
                          "in %s could not be used; no face feature can be made and face searches are refused.\r\n",
                          start.ready.initResult, kDetectionModel, kFeatureParameters, kFeatureSymbols,
                          state.folder.c_str());
        } else {
            const std::string refusal =
                start.told ? FaceRefusal(start.ready, AppendPath(state.folder, kLoadCheckProgram)) : start.why;
            WriteLogLevel(site, 1, kNotUsedLine, state.library.c_str(), refusal.c_str());
        }
        return;
    }
    state.process = std::move(start.process);
    state.ready.store(true);
    WriteLogLevel(site, 2, "INFO - The face library %s is ready.\r\n", state.library.c_str());
}

CInsightFace::~CInsightFace()
{
    std::shared_ptr<Process> process;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->ending = true;
        process = std::move(m_state->process);
        m_state->changed.notify_all();
    }
    if (process) {
        // Its sockets end: the process ends, and a call still waiting on it comes back unasked.
        ::shutdown(process->extractions, SHUT_RDWR);
        ::shutdown(process->distances, SHUT_RDWR);
        CUtil::WaitProcess(process->pid, 2000);
    }
}

bool CInsightFace::IsReady() const
{
    return m_state->ready.load();
}

namespace {

// One failure of the library's process more: told in the log, the next start put off, and the library given up after
// the failures in a row.
void FaceCountFailure(CInsightFace::State& state, const std::string& what)
{
    const LogSite site = ZEM_LOG_SITE("CInsightFace::GetFeatureMap");
    std::lock_guard<std::mutex> guard(state.lock);
    const int failures = ++state.failures;
    if (failures >= CInsightFace::kMaxFailuresInARow) {
        state.ready.store(false);
        WriteLogLevel(site, 1, "ERROR - The face library %s %s.\r\n", state.library.c_str(), what.c_str());
        WriteLogLevel(site, 1, kNotUsedLine, state.library.c_str(),
                      ("it failed in its process " + std::to_string(failures) + " times in a row").c_str());
    } else {
        const int pauseMs = g_restartPauseMs.load() << (failures - 1);
        state.nextStart = Clock::now() + std::chrono::milliseconds(pauseMs);
        WriteLogLevel(site, 1, "ERROR - The face library %s %s; it is started again for the next call in %d ms.\r\n",
                      state.library.c_str(), what.c_str(), pauseMs);
    }
    state.changed.notify_all();
}

// The process's failure on a call: counted once per run of the process (the call that finds it first ends and
// reaps it). False when the object is ending (the call is then not asked).
bool FaceFailure(CInsightFace::State& state, const std::shared_ptr<CInsightFace::Process>& process, bool hung,
                 const std::string& onWhat)
{
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.ending) {
            return false;
        }
        if (state.process != process) {
            return true;  // told already by the call that found it
        }
        state.process.reset();
    }
    if (hung) {
        ::kill(process->pid, SIGKILL);
    }
    const int status = CUtil::WaitProcess(process->pid, 5000);
    const std::string end = status == -1 ? std::string("signal 9, ended here") : FaceProcessEnd(status);
    FaceCountFailure(state, hung ? "gave no answer on " + onWhat + " within " +
                                       std::to_string(g_extractTimeLimitMs.load()) + " ms (its process was ended)"
                                 : "ended its process (" + end + ") on " + onWhat);
    return true;
}

// The running process, started again (after the pause its failures asked for) when it failed before; none when the
// library is given up, the object is ending, or the start failed (a failure too).
std::shared_ptr<CInsightFace::Process> FaceProcess(CInsightFace::State& state)
{
    std::unique_lock<std::mutex> lock(state.lock);
    state.changed.wait(lock, [&] { return state.ending || !state.ready.load() || state.process || !state.starting; });
    if (state.ending || !state.ready.load()) {
        return nullptr;
    }
    if (state.process) {
        return state.process;
    }
    state.starting = true;
    state.changed.wait_until(lock, state.nextStart, [&] { return state.ending; });
    if (state.ending) {
        state.starting = false;
        state.changed.notify_all();
        return nullptr;
    }
    lock.unlock();
    FaceStart start = StartFaceProcess(state.folder, false);
    lock.lock();
    state.starting = false;
    state.changed.notify_all();
    if (start.process && !state.ending) {
        state.process = start.process;
        return start.process;
    }
    lock.unlock();
    if (start.process) {
        // The object went meanwhile.
        ::shutdown(start.process->extractions, SHUT_RDWR);
        CUtil::WaitProcess(start.process->pid, 2000);
        return nullptr;
    }
    // A start that failed counts as a failure of the process it would have been.
    const std::string why = start.told ? FaceRefusal(start.ready, AppendPath(state.folder, CInsightFace::kLoadCheckProgram))
                                       : start.why;
    FaceCountFailure(state, "could not be started again: " + why);
    return nullptr;
}

}  // namespace

int32_t CInsightFace::GetFeatureMap(const std::string& picturePath, FaceFeature& out)
{
    if (!IsReady()) {
        return 0;
    }
    const std::shared_ptr<State> state = m_state;
    {
        std::unique_lock<std::mutex> lock(state->lock);
        const uint64_t number = ++state->lastExtraction;
        state->changed.notify_all();  // a call still waiting gives up its place to this one
        state->changed.wait(lock, [&] {
            return state->ending || state->lastExtraction != number || !state->extracting;
        });
        if (state->ending || state->lastExtraction != number) {
            return kNotAsked;
        }
        state->extracting = true;
    }
    const auto endTurn = [&] {
        std::lock_guard<std::mutex> guard(state->lock);
        state->extracting = false;
        state->changed.notify_all();
    };
    const std::shared_ptr<Process> process = FaceProcess(*state);
    if (!process) {
        bool ending = false;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            ending = state->ending;
        }
        endTurn();
        return ending ? kNotAsked : kCrashed;
    }
    int32_t result = -1;
    FaceExtractAnswer answer{};
    if (picturePath.size() <= kFacePathMax && FaceSend(process->extractions, picturePath.data(), picturePath.size())) {
        const ssize_t n = FaceReceive(process->extractions, &answer, sizeof answer, g_extractTimeLimitMs.load());
        if (n == static_cast<ssize_t>(sizeof answer)) {
            result = answer.result;
            std::lock_guard<std::mutex> guard(state->lock);
            state->failures = 0;
        } else {
            result = FaceFailure(*state, process, n < 0, "the picture [" + picturePath + "]")
                         ? (n < 0 ? kNoAnswer : kCrashed)
                         : kNotAsked;
        }
    } else if (picturePath.size() <= kFacePathMax) {
        result = FaceFailure(*state, process, false, "the picture [" + picturePath + "]") ? kCrashed : kNotAsked;
    }
    endTurn();
    if (result == kCrashed || result == kNoAnswer || result == kNotAsked) {
        return result;
    }
    if (result != 0) {
        WriteLogLevel(ZEM_LOG_SITE("CInsightFace::GetFeatureMap"), 1,
                      "ERROR - insightface_cpu_feature_extract failed.. ret=%d\r\n", result);
        return result;
    }
    out = answer.feature;
    return 0;
}

float CInsightFace::Identity(const FaceFeature& a, const FaceFeature& b)
{
    if (!IsReady()) {
        return 0.0f;
    }
    // Distances do not wait for an extraction's turn (the searcher asks many while the panel may extract).
    const std::shared_ptr<State> state = m_state;
    const std::shared_ptr<Process> process = FaceProcess(*state);
    if (!process) {
        return kNoDistance;
    }
    std::lock_guard<std::mutex> guard(state->distanceLock);
    FaceDistanceRequest request;
    request.a = a;
    request.b = b;
    float distance = kNoDistance;
    if (!FaceSend(process->distances, &request, sizeof request)) {
        FaceFailure(*state, process, false, "a distance");
        return kNoDistance;
    }
    const ssize_t n = FaceReceive(process->distances, &distance, sizeof distance, kDistanceTimeLimitMs);
    if (n != static_cast<ssize_t>(sizeof distance)) {
        FaceFailure(*state, process, n < 0, "a distance");
        return kNoDistance;
    }
    return distance;
}

bool CInsightFace::StrToFeatureMap(const std::string& text, FaceFeature& out)
{
    std::string bytes;
    if (!Base64Decode(text, bytes) || bytes.empty()) {
        return false;
    }
    std::memcpy(out.data(), bytes.data(), std::min(bytes.size(), sizeof(FaceFeature)));
    return true;
}

bool CInsightFace::FeatureMapToStr(const FaceFeature& feature, std::string& out)
{
    out = Base64Encode(feature.data(), sizeof(FaceFeature));
    return true;
}
