#include "local/RecordFile.h"

#include "core/Log.h"
#include "entity/XmlSerializer.h"

bool CLocalRecordFile::LoadFromFile(const std::string& path, FileNeed need)
{
    m_filePath = path;
    m_leftAlone = false;
    SmallFileRead read = SmallFileRead::Missing;
    if (CXmlSerializer::FromXmlFile(path, *this, &read, need)) {
        return true;
    }
    if (read == SmallFileRead::Read) {
        KeepUnreadableFile(path);  // read, but not XML
    } else if (read != SmallFileRead::Missing) {
        // Not readable now (no permission, not a regular file, too large): it may hold the only copy of its
        // settings, so it is neither moved nor written over.
        m_leftAlone = true;
        WriteLogLevel(ZEM_LOG_SITE("CLocalRecordFile::LoadFromFile"), 1,
                      "ERROR - '%s' could not be read: defaults are used and the file is left as it is.\r\n",
                      path.c_str());
    }
    const std::string name = GetName();
    return CXmlSerializer::FromXml("<" + name + ">\r\n</" + name + ">\r\n", *this);
}

bool CLocalRecordFile::SaveToFile() const
{
    if (m_leftAlone) {
        WriteLogLevel(ZEM_LOG_SITE("CLocalRecordFile::SaveToFile"), 1,
                      "ERROR - '%s' is not written: it could not be read and is left as it is.\r\n",
                      m_filePath.c_str());
        return false;
    }
    return WriteLocalFile(m_filePath, CXmlSerializer::ToXml(*this, m_encoding), m_access);
}
