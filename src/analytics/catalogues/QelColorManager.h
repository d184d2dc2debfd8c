#pragma once
// The catalogue of the colour IDs analytics servers report for objects: their display names and drawing
// colours, and a chosen name back to its ID. Loaded once at start-up from "ColorDef.xml" in the Setting
// folder, on the user-interface thread; only read afterwards, so it keeps no lock.

#include "core/XmlCfg.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CQelColorManager {
public:
    struct CQelColorInfo {
        int32_t ID = 0;
        std::string Name;
        int32_t R = 0;
        int32_t G = 0;
        int32_t B = 0;
        // The drawing colour 0x00BBGGRR.
        uint32_t GetRGB() const
        {
            return static_cast<uint32_t>(R) | (static_cast<uint32_t>(G) << 8) | (static_cast<uint32_t>(B) << 16);
        }
    };

    // The process-wide catalogue, created empty on first use.
    static CQelColorManager& GetInstance();

    CQelColorManager() = default;
    CQelColorManager(const CQelColorManager&) = delete;
    CQelColorManager& operator=(const CQelColorManager&) = delete;

    void SetSettingFolder(const std::string& folder) { m_settingFolder = folder; }
    // Reads "ColorDef.xml" of the Setting folder (after storing the given folder). True when it was read.
    // Nothing is emptied first: colours of the same ID are replaced, others kept.
    bool LoadSettings();
    bool LoadSettings(const std::string& settingFolder);

    // The names of the known IDs in the given order, joined with ","; unknown IDs left out.
    std::string GetColorNames(const std::vector<int32_t>& ids) const;
    // One drawing colour per ID, 0 (black) for an unknown ID.
    std::vector<uint32_t> GetColors(const std::vector<int32_t>& ids) const;
    // Every colour in ascending ID order.
    std::vector<CQelColorInfo> GetAllColors() const;
    // The ID of the first colour in ascending ID order whose name equals the text, case ignored; 0 when none.
    int32_t GetColorID(const std::string& name) const;

private:
    std::string m_settingFolder;
    CXmlCfg m_document;
    std::map<int32_t, std::shared_ptr<CQelColorInfo>> m_colors;
};
