#include "recorder/XunSysteminformation.h"

#include "core/XmlCfg.h"
#include "entity/KeyPath.h"

namespace {

std::string XunSystemPath()
{
    return MakeKeyPath("System");
}

std::string XunInformationPath()
{
    return AppendKeyPath(XunSystemPath(), "Information");
}

}  // namespace

void CXunSysteminformation::LoadFromCfg(const CXmlCfg& doc, const std::string& /*path*/, int /*number*/)
{
    const std::string itemPath = XunInformationPath();
    XunCfgReadText(doc, itemPath, "Version", m_Version);
    XunCfgReadInt(doc, itemPath, "MaxChannel", m_MaxChannel);
    XunCfgReadText(doc, itemPath, "MAC", m_MAC);
    XunCfgReadText(doc, itemPath, "OS", m_OS);
}

void CXunSysteminformation::SaveToCfg(CXmlCfg& doc, const std::string& /*path*/, int /*number*/) const
{
    doc.Add(XunSystemPath(), "");
    const std::string itemPath = XunInformationPath();
    doc.Add(itemPath, "");
    XunCfgWriteText(doc, itemPath, "Version", m_Version);
    XunCfgWriteInt(doc, itemPath, "MaxChannel", m_MaxChannel);
    XunCfgWriteText(doc, itemPath, "MAC", m_MAC);
    XunCfgWriteText(doc, itemPath, "OS", m_OS);
}
