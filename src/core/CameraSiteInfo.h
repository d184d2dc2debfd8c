#pragma once
// Which site each camera belongs to, for installations that keep the site in a user field of the camera
// rows: the field at the main-area index names the camera's site (its main area), the field at the
// order index gives the camera's place within the site (its leading number; no field or no number is 0).
// An index of -1 or less means the installation keeps no such field: without a main-area field no camera
// has a site. Site texts are compared exactly, after leading and trailing blanks are dropped; an empty
// field means the camera has no site.
//
// The tables are built from plain camera records, so that the configuration lookups can fill them from
// whatever store they read, and they are read from any thread under the object's own lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One camera as the site tables need it.
struct CameraSiteEntry {
    int32_t key = 0;
    std::string name;
    // The camera's user fields in order (user1 first).
    std::vector<std::string> userFields;
};

class CCameraSiteInfo {
public:
    CCameraSiteInfo() = default;
    CCameraSiteInfo(const CCameraSiteInfo&) = delete;
    CCameraSiteInfo& operator=(const CCameraSiteInfo&) = delete;

    // Replaces the tables with those of the cameras; the indexes are 0-based (-1 or less: none).
    void Build(const std::vector<CameraSiteEntry>& cameras, int mainAreaIndex, int orderIndex);
    // Empties the tables.
    void Clear();
    // Whether Build ran since construction or the last Clear.
    bool IsBuilt() const;

    // The camera's site ("" when it has none or is unknown).
    std::string GetCameraSite(int32_t cameraKey) const;
    std::string GetSiteName(int32_t cameraKey) const { return GetCameraSite(cameraKey); }
    // The camera's name as the records gave it ("" when unknown).
    std::string GetCameraName(int32_t cameraKey) const;
    // The keys of every camera of the camera's site (itself included), by place within the site, then by
    // key; empty when the camera has no site.
    std::vector<int32_t> GetSiteCameraIds(int32_t cameraKey) const;
    // The first camera of the site in that order; 0 for a site no camera names.
    int32_t GetSiteCamera(const std::string& site) const;

private:
    struct Camera {
        std::string name;
        std::string site;
    };
    mutable std::mutex m_lock;
    bool m_built = false;
    std::map<int32_t, Camera> m_cameras;
    // site -> its cameras in order
    std::map<std::string, std::vector<int32_t>> m_sites;
};
