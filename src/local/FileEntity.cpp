#include "local/FileEntity.h"

#include "core/StrList.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/KeyPath.h"
#include "entity/KeyValueData.h"

std::string CFileEntity::CompleteGroupPath(std::string groupPath) const
{
    return groupPath.empty() ? MakeKeyPath(GetTableName()) : groupPath;
}

std::string CFileEntity::GetElementPath(const std::string& groupPath, uint32_t index) const
{
    const std::string name = GetName();
    if (name.empty()) {
        return groupPath;
    }
    return AppendKeyPath(groupPath, MakeIndexedKeyPath(name, static_cast<int>(index)));
}

std::string CFileEntity::GetCfgKeyPath(const std::string& elementPath, const std::string& columnName) const
{
    CStrList pieces;
    if (pieces.Split(columnName, "|") <= 1) {
        return AppendKeyPath(elementPath, columnName);
    }
    std::string path = elementPath;
    for (const std::string& piece : pieces) {
        path = AppendKeyPath(path, piece);
    }
    return path;
}

void CFileEntity::LoadFromCfg(const CXmlCfg& document, std::string groupPath, uint32_t index)
{
    const std::string elementPath = GetElementPath(CompleteGroupPath(std::move(groupPath)), index);
    CKeyValueData record;
    for (const CColumnValue& column : GetColumnValues()) {
        const std::string path = GetCfgKeyPath(elementPath, column.GetName());
        record.Add(LowerText(column.GetName()),
                   document.Exists(path) ? document.GetTokenValue(path) : column.GetValue());
    }
    SetColumnValues(record);
}

void CFileEntity::SaveToCfg(CXmlCfg& document, std::string groupPath, uint32_t index)
{
    groupPath = CompleteGroupPath(std::move(groupPath));
    CStrList pieces;
    pieces.Split(groupPath, "$");
    std::string prefix;
    for (const std::string& piece : pieces) {
        prefix += MakeKeyPath(piece);
        if (!document.Exists(prefix)) {
            document.Add(prefix, "");
        }
    }
    const std::string elementPath = GetElementPath(groupPath, index);
    if (!document.Exists(elementPath)) {
        document.SetValue(elementPath, "");
    }
    for (const CColumnValue& column : GetColumnValues()) {
        document.SetValue(GetCfgKeyPath(elementPath, column.GetName()), column.GetValue());
    }
}

bool AddCfgPathValue(CXmlCfg& tokens, const std::string& groupPath, const std::string& name,
                     const std::string& value)
{
    tokens.Add(AppendKeyPath(groupPath, name), value);
    return true;
}

int HasCfgPathKey(const CXmlCfg& document, const std::string& groupPath, const std::string& name)
{
    return document.GetItemCount(AppendKeyPath(groupPath, name));
}
