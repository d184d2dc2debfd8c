#include "core/CameraSiteInfo.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string CameraSiteTrim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

const std::string& CameraSiteField(const CameraSiteEntry& camera, int index)
{
    static const std::string kNone;
    return index >= 0 && static_cast<size_t>(index) < camera.userFields.size() ? camera.userFields[index] : kNone;
}

}  // namespace

void CCameraSiteInfo::Build(const std::vector<CameraSiteEntry>& cameras, int mainAreaIndex, int orderIndex)
{
    std::map<int32_t, Camera> byKey;
    // site -> (place, key)
    std::map<std::string, std::vector<std::pair<long, int32_t>>> places;
    for (const CameraSiteEntry& camera : cameras) {
        Camera& entry = byKey[camera.key];
        entry.name = camera.name;
        entry.site = CameraSiteTrim(CameraSiteField(camera, mainAreaIndex));
        if (!entry.site.empty()) {
            const long place = std::strtol(CameraSiteField(camera, orderIndex).c_str(), nullptr, 10);
            places[entry.site].emplace_back(place, camera.key);
        }
    }
    std::map<std::string, std::vector<int32_t>> sites;
    for (auto& [site, list] : places) {
        std::sort(list.begin(), list.end());
        std::vector<int32_t>& keys = sites[site];
        for (const auto& item : list) {
            keys.push_back(item.second);
        }
    }
    std::lock_guard guard(m_lock);
    m_cameras = std::move(byKey);
    m_sites = std::move(sites);
    m_built = true;
}

void CCameraSiteInfo::Clear()
{
    std::lock_guard guard(m_lock);
    m_cameras.clear();
    m_sites.clear();
    m_built = false;
}

bool CCameraSiteInfo::IsBuilt() const
{
    std::lock_guard guard(m_lock);
    return m_built;
}

std::string CCameraSiteInfo::GetCameraSite(int32_t cameraKey) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_cameras.find(cameraKey);
    return it == m_cameras.end() ? std::string() : it->second.site;
}

std::string CCameraSiteInfo::GetCameraName(int32_t cameraKey) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_cameras.find(cameraKey);
    return it == m_cameras.end() ? std::string() : it->second.name;
}

std::vector<int32_t> CCameraSiteInfo::GetSiteCameraIds(int32_t cameraKey) const
{
    std::lock_guard guard(m_lock);
    const auto camera = m_cameras.find(cameraKey);
    if (camera == m_cameras.end() || camera->second.site.empty()) {
        return {};
    }
    const auto site = m_sites.find(camera->second.site);
    return site == m_sites.end() ? std::vector<int32_t>() : site->second;
}

int32_t CCameraSiteInfo::GetSiteCamera(const std::string& site) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_sites.find(CameraSiteTrim(site));
    return it == m_sites.end() || it->second.empty() ? 0 : it->second.front();
}
