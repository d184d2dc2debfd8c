// The process-wide face-feature object over the installation's face library, and the feature text form.
#include "analytics/search/InsightFace.h"

#include "core/Base64.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/Util.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <dlfcn.h>
#include <filesystem>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

std::atomic<int> g_loadCheckTimeLimitMs{CInsightFace::kLoadCheckTimeLimitMs};

constexpr const char* kNotUsedLine =
    "ERROR - The face library %s is not used: %s; no face feature can be made and face searches are refused.\r\n";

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

std::string CInsightFace::CheckLoad(const std::string& folder, int libraryFd)
{
    // The check program is run only under the rule the library itself passed.
    const std::string program = AppendPath(folder, kLoadCheckProgram);
    std::string why;
    const int programFd = OpenTrustedFile(folder, kLoadCheckProgram, &why);
    if (programFd < 0) {
        return "its load check " + program + " is not run (" + why + ")";
    }
    ::close(programFd);
    CUtil::StartOptions options;
    options.quiet = true;
    options.folder = folder;
    options.input = libraryFd;
    const pid_t pid = CUtil::StartProcess({program, std::to_string(::getpid())}, options);
    if (pid < 0) {
        return "its load check " + program + " could not be started (" + std::strerror(errno) + ")";
    }
    const int limitMs = g_loadCheckTimeLimitMs.load();
    const int status = CUtil::WaitProcess(pid, limitMs);
    if (status == -1) {
        return "it did not finish loading, starting and making a feature within " + std::to_string(limitMs) +
               " ms (its load check process was ended)";
    }
    if (WIFSIGNALED(status)) {
        return "it crashed while it was loaded, started or asked for a feature (signal " +
               std::to_string(WTERMSIG(status)) + " in its load check process)";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kLoadCheckPassed) {
        return {};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kLoadCheckNoPicture) {
        return "its load check " + program + " could not write its picture into the temporary folder";
    }
    return "it ended its load check process with code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

struct CInsightFace::Calls {
    std::mutex lock;
    std::condition_variable turnChanged;
    int inside = 0;               // calls inside the library now (extractions and distances)
    bool extracting = false;      // an extraction is inside
    uint64_t lastExtraction = 0;  // the number of the latest extraction asked for
    bool ending = false;          // the object is going: no call enters any more
};

CInsightFace::CInsightFace() : m_calls(std::make_shared<Calls>())
{
    const LogSite site = ZEM_LOG_SITE("CInsightFace::CInsightFace");
    const std::string folder = CPathEnvironments::GetInstance().GetBaseFolder();
    std::error_code ec;
    std::filesystem::current_path(folder, ec);

    // Only the installation's own copy, by its full path: no search path is consulted. The file checked is the file
    // loaded, and the log names it as the system does once it is open.
    const std::string path = GetLibraryPath();
    std::string file;
    std::string why;
    m_library = LoadTrustedLibrary(folder, kLibrary, &why, [&](int fd) {
        file = ReadLinkTarget("/proc/self/fd/" + std::to_string(fd));
        if (file.empty()) {
            file = path;
        }
        WriteLogLevel(site, 2, "INFO - Loading the face library %s.\r\n", file.c_str());
        return CheckLoad(folder, fd);
    });
    if (m_library == nullptr) {
        if (why == "no such file" || why == "no such folder") {
            WriteLogLevel(site, 2,
                          "INFO - The face library is not available (%s: %s): no face feature can be made and face "
                          "searches are refused.\r\n",
                          path.c_str(), why.c_str());
        } else {
            WriteLogLevel(site, 1, kNotUsedLine, (file.empty() ? path : file).c_str(), why.c_str());
        }
        return;
    }
    const auto init = reinterpret_cast<InsightfaceInitFn>(dlsym(m_library, "insightface_cpu_init"));
    m_extract = reinterpret_cast<InsightfaceFeatureExtractFn>(dlsym(m_library, "insightface_cpu_feature_extract"));
    m_identity = reinterpret_cast<InsightfaceIdentityFn>(dlsym(m_library, "insightface_cpu_identity"));
    m_close = reinterpret_cast<InsightfaceCloseFn>(dlsym(m_library, "insightface_cpu_close"));
    if (init == nullptr || m_extract == nullptr || m_identity == nullptr || m_close == nullptr) {
        WriteLogLevel(site, 1,
                      "ERROR - The face library %s lacks its functions (insightface_cpu_init, "
                      "insightface_cpu_feature_extract, insightface_cpu_identity, insightface_cpu_close): no face "
                      "feature can be made and face searches are refused.\r\n",
                      file.c_str());
        UnloadTrustedLibrary(m_library);
        m_library = nullptr;
        return;
    }
    m_pHandle = std::make_unique<insightface_handle>();
    m_nInitResult = init(kDetectionModel, kFeatureParameters, kFeatureSymbols, m_pHandle.get());
    if (m_nInitResult != 0) {
        WriteLogLevel(site, 1,
                      "ERROR - insightface_cpu_init failed.. ret=%d: the face library's model files (%s, %s, %s) in "
                      "%s could not be used; no face feature can be made and face searches are refused.\r\n",
                      m_nInitResult, kDetectionModel, kFeatureParameters, kFeatureSymbols, folder.c_str());
        return;
    }
    WriteLogLevel(site, 2, "INFO - The face library %s is ready.\r\n", file.c_str());
}

CInsightFace::~CInsightFace()
{
    {
        std::lock_guard<std::mutex> guard(m_calls->lock);
        m_calls->ending = true;
        m_calls->turnChanged.notify_all();
        if (m_calls->inside != 0) {
            // The process ends while a worker is inside the library: it stays loaded rather than vanish under it.
            return;
        }
    }
    if (m_pHandle) {
        m_close(*m_pHandle);
        m_pHandle.reset();
    }
    if (m_library != nullptr) {
        UnloadTrustedLibrary(m_library);
    }
}

bool CInsightFace::IsReady() const
{
    return m_pHandle && m_nInitResult == 0;
}

int32_t CInsightFace::GetFeatureMap(const std::string& picturePath, FaceFeature& out)
{
    if (!IsReady()) {
        return 0;
    }
    // What the call needs is taken under the lock: once it is inside, the object may go (the process ending).
    const std::shared_ptr<Calls> calls = m_calls;
    insightface_handle handle{};
    InsightfaceFeatureExtractFn extract = nullptr;
    {
        std::unique_lock<std::mutex> lock(calls->lock);
        const uint64_t number = ++calls->lastExtraction;
        calls->turnChanged.notify_all();  // a call still waiting gives up its place to this one
        calls->turnChanged.wait(lock, [&] {
            return calls->ending || calls->lastExtraction != number || !calls->extracting;
        });
        if (calls->ending || calls->lastExtraction != number) {
            return kNotAsked;
        }
        calls->extracting = true;
        ++calls->inside;
        handle = *m_pHandle;
        extract = m_extract;
    }
    FaceFeature feature{};
    const int32_t result = extract(picturePath.c_str(), feature.data(), handle);
    {
        std::lock_guard<std::mutex> guard(calls->lock);
        calls->extracting = false;
        --calls->inside;
    }
    calls->turnChanged.notify_all();
    if (result != 0) {
        WriteLogLevel(ZEM_LOG_SITE("CInsightFace::GetFeatureMap"), 1,
                      "ERROR - insightface_cpu_feature_extract failed.. ret=%d\r\n", result);
        return result;
    }
    out = feature;
    return 0;
}

float CInsightFace::Identity(const FaceFeature& a, const FaceFeature& b)
{
    if (!IsReady()) {
        return 0.0f;
    }
    // Distances do not wait for an extraction's turn (the searcher asks many while the panel may extract).
    const std::shared_ptr<Calls> calls = m_calls;
    InsightfaceIdentityFn identity = nullptr;
    {
        std::lock_guard<std::mutex> guard(calls->lock);
        if (calls->ending) {
            return 0.0f;
        }
        ++calls->inside;
        identity = m_identity;
    }
    const float distance = identity(a.data(), b.data());
    std::lock_guard<std::mutex> guard(calls->lock);
    --calls->inside;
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
