#include "data/EntityFromXml.h"

#include "core/TextUtil.h"
#include "entity/DBEntity.h"
#include "entity/KeyValueData.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"

bool ReadEntityFromXml(const std::string& text, CDBEntity* entity)
{
    CSerializationInfo root;
    // The reader decodes the entities of element texts; they are not decoded a second time here, so
    // "&amp;lt;" stays the text "&lt;".
    if (!CXmlSerializer::ReadTree(text, root, true)) {
        return false;
    }
    if (entity == nullptr) {
        return true;
    }
    CKeyValueData record;
    for (const CColumnValue& column : entity->GetColumnValues()) {
        const std::string name = LowerText(column.GetName());
        const int index = root.FindValueIndex(name);
        record.Add(name, index >= 0 ? root.GetValueText(index) : std::string());
    }
    entity->SetColumnValues(record);
    return true;
}
