// The process-wide face-feature object over the installation's face library, and the feature text form.
#include "analytics/search/InsightFace.h"

#include "core/Base64.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

CInsightFace& CInsightFace::GetInstance()
{
    static CInsightFace instance;
    return instance;
}

std::string CInsightFace::GetLibraryPath()
{
    return AppendPath(CPathEnvironments::GetInstance().GetBaseFolder(), kLibrary);
}

CInsightFace::CInsightFace()
{
    const LogSite site = ZEM_LOG_SITE("CInsightFace::CInsightFace");
    const std::string folder = CPathEnvironments::GetInstance().GetBaseFolder();
    std::error_code ec;
    std::filesystem::current_path(folder, ec);

    // Only the installation's own copy, by its full path: no search path is consulted.
    const std::string path = GetLibraryPath();
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) {
        const char* reason = dlerror();
        WriteLogLevel(site, 2,
                      "INFO - The face library is not available (%s): no face feature can be made and face searches "
                      "are refused.\r\n",
                      reason != nullptr ? reason : path.c_str());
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
                      path.c_str());
        dlclose(m_library);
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
    WriteLogLevel(site, 2, "INFO - The face library %s is ready.\r\n", path.c_str());
}

CInsightFace::~CInsightFace()
{
    if (m_pHandle) {
        m_close(*m_pHandle);
        m_pHandle.reset();
    }
    if (m_library != nullptr) {
        dlclose(m_library);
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
    FaceFeature feature{};
    const int32_t result = m_extract(picturePath.c_str(), feature.data(), *m_pHandle);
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
    return IsReady() ? m_identity(a.data(), b.data()) : 0.0f;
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
