#pragma once
// Base of the records that stand alone in one XML file of the Setting folder (AppSettings.xml,
// ConnectionInfo.xml, MonitorRectInfo.xml): the record remembers the file it was loaded from and is written
// back to it whole (see WriteLocalFile).

#include "entity/Serializable.h"
#include "entity/XmlSerializer.h"
#include "local/LocalFile.h"

#include <string>

class CLocalRecordFile : public CSerializable {
public:
    // Remembers the path and reads the file. When it is missing, unreadable or malformed (then moved aside, see
    // KeepUnreadableFile) the record reads an empty root element of its name instead, so every member takes
    // the value the record gives for a missing key; true unless even that fails. A file that exists but could
    // not be read (no permission, not a regular file, too large) is left alone: logged, never moved, and not
    // written by SaveToFile. An absent file is logged as `need` says.
    bool LoadFromFile(const std::string& path, FileNeed need = FileNeed::Required);
    // Writes the record to the remembered path. False when there is no path, the file was left alone or it
    // cannot be written.
    bool SaveToFile() const;
    const std::string& GetFilePath() const { return m_filePath; }
    void SetFilePath(const std::string& path)
    {
        m_filePath = path;
        m_leftAlone = false;
    }

protected:
    // encoding: the declaration written (kXmlNoDeclaredEncoding or kXmlUtf8; the text is UTF-8 either way).
    CLocalRecordFile(int encoding, LocalFileAccess access) : m_encoding(encoding), m_access(access) {}

private:
    int m_encoding;
    LocalFileAccess m_access;
    std::string m_filePath;
    bool m_leftAlone = false;  // the file could not be read: never written over
};
