// The process-wide face-feature object over the registered engine, and the feature text form.
#include "analytics/search/InsightFace.h"

#include "core/Base64.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::mutex g_engineLock;
std::shared_ptr<IFaceEngine> g_engine;

}  // namespace

CInsightFace& CInsightFace::GetInstance()
{
    static CInsightFace instance;
    return instance;
}

void CInsightFace::SetEngine(std::shared_ptr<IFaceEngine> engine)
{
    std::lock_guard<std::mutex> lock(g_engineLock);
    g_engine = std::move(engine);
}

std::shared_ptr<IFaceEngine> CInsightFace::Engine() const
{
    std::lock_guard<std::mutex> lock(g_engineLock);
    return g_engine && g_engine->IsReady() ? g_engine : nullptr;
}

bool CInsightFace::IsReady() const
{
    return Engine() != nullptr;
}

int32_t CInsightFace::GetFeatureMap(const std::string& picturePath, FaceFeature& out)
{
    std::shared_ptr<IFaceEngine> engine = Engine();
    if (!engine) {
        return 0;
    }
    FaceFeature feature{};
    const int32_t result = engine->Extract(picturePath, feature);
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
    std::shared_ptr<IFaceEngine> engine = Engine();
    return engine ? engine->Identity(a, b) : 0.0f;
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

int32_t CVectorFaceEngine::Extract(const std::string& picturePath, FaceFeature& feature)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_pictures.find(picturePath);
    if (found == m_pictures.end()) {
        return -1;
    }
    feature = found->second;
    return 0;
}

float CVectorFaceEngine::Identity(const FaceFeature& a, const FaceFeature& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return static_cast<float>(std::sqrt(sum));
}

void CVectorFaceEngine::AddPicture(const std::string& path, const FaceFeature& feature)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pictures[path] = feature;
}
