#include "analytics/catalogues/QelColorManager.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "entity/ColumnValue.h"

#include <filesystem>

CQelColorManager& CQelColorManager::GetInstance()
{
    static CQelColorManager instance;
    return instance;
}

bool CQelColorManager::LoadSettings(const std::string& settingFolder)
{
    m_settingFolder = settingFolder;
    return LoadSettings();
}

bool CQelColorManager::LoadSettings()
{
    const std::string path = (std::filesystem::path(m_settingFolder) / "ColorDef.xml").string();
    if (!m_document.ToCfgCore(path, {"Color"})) {
        WriteLogLevel(ZEM_LOG_SITE("CQelColorManager::LoadSettings"), 1, "ERROR - m_cfgClasses.ToCfg2(%s) failed..\r\n",
                      path.c_str());
        return false;
    }
    const int count = m_document.GetItemCount("$ColorDef$$Lists$$Color$");
    for (int n = 1; n <= count; ++n) {
        const auto value = [&](const char* key) -> const std::string& {
            return m_document.GetValue(FormatText("$ColorDef$$Lists$$Color%%%d$$%s$", n, key));
        };
        auto color = std::make_shared<CQelColorInfo>();
        color->ID = CColumnValue::ParseInt(value("ID"));
        color->Name = value("Name");
        color->R = CColumnValue::ParseInt(value("R"));
        color->G = CColumnValue::ParseInt(value("G"));
        color->B = CColumnValue::ParseInt(value("B"));
        m_colors[color->ID] = color;
    }
    return true;
}

std::string CQelColorManager::GetColorNames(const std::vector<int32_t>& ids) const
{
    std::string names;
    bool first = true;
    for (int32_t id : ids) {
        auto it = m_colors.find(id);
        if (it == m_colors.end()) {
            continue;
        }
        if (!first) {
            names += ',';
        }
        names += it->second->Name;
        first = false;
    }
    return names;
}

std::vector<uint32_t> CQelColorManager::GetColors(const std::vector<int32_t>& ids) const
{
    std::vector<uint32_t> colors;
    colors.reserve(ids.size());
    for (int32_t id : ids) {
        auto it = m_colors.find(id);
        colors.push_back(it == m_colors.end() ? 0 : it->second->GetRGB());
    }
    return colors;
}

int32_t CQelColorManager::GetColorID(const std::string& name) const
{
    for (const auto& [id, color] : m_colors) {
        if (EqualsNoCase(color->Name, name)) {
            return id;
        }
    }
    return 0;
}

std::vector<CQelColorManager::CQelColorInfo> CQelColorManager::GetAllColors() const
{
    std::vector<CQelColorInfo> colours;
    for (const auto& [id, info] : m_colors) {
        colours.push_back(*info);
    }
    return colours;
}
