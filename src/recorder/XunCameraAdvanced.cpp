#include "recorder/XunCameraAdvanced.h"

#include "core/XmlCfg.h"
#include "entity/KeyPath.h"

std::string CXunCameraAdvanced::ItemPathOf(const std::string& path, int number)
{
    return XunItemPath(path.empty() ? MakeKeyPath("Camera") : path, "Advanced", number);
}

void CXunCameraAdvanced::LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number)
{
    const std::string itemPath = ItemPathOf(path, number);
    ZEM_XUN_CAMERA_ADVANCED_FIELDS(ZEM_XUN_CFG_LOAD)
}

void CXunCameraAdvanced::SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const
{
    const std::string itemPath = ItemPathOf(path, number);
    ZEM_XUN_CAMERA_ADVANCED_FIELDS(ZEM_XUN_CFG_SAVE)
}
