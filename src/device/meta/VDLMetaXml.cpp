#include "device/meta/VDLMetaXml.h"

#include "core/Log.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"

bool ReadVDLMetaTree(std::string_view text, CSerializationInfo& root, std::string& error)
{
    return CXmlSerializer::ReadUntrustedTree(text, root, kVDLMetaMaxXmlSize, "metadata", error);
}

bool ReadVDLMetaXml(std::string_view text, CVDLMeta& meta, std::string* error)
{
    CSerializationInfo root;
    std::string reason;
    if (!ReadVDLMetaTree(text, root, reason)) {
        WriteLogLevel(ZEM_LOG_SITE("ReadVDLMetaXml"), 1, "ERROR - Metadata text refused: %s\r\n", reason.c_str());
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return false;
    }
    meta.Deserialize(root);
    return true;
}
