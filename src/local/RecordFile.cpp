#include "local/RecordFile.h"

#include "entity/XmlSerializer.h"

bool CLocalRecordFile::LoadFromFile(const std::string& path)
{
    m_filePath = path;
    if (CXmlSerializer::FromXmlFile(path, *this)) {
        return true;
    }
    KeepUnreadableFile(path);
    const std::string name = GetName();
    return CXmlSerializer::FromXml("<" + name + ">\r\n</" + name + ">\r\n", *this);
}

bool CLocalRecordFile::SaveToFile() const
{
    return WriteLocalFile(m_filePath, CXmlSerializer::ToXml(*this, m_encoding), m_access);
}
