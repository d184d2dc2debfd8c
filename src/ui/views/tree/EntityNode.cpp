#include "ui/views/tree/EntityNode.h"

#include "data/IDCreater.h"
#include "entity/ColumnValue.h"
#include "tables/TableEntity.h"

CEntityNode::CEntityNode() : m_id(CreateGlobalID(TableName(), false)) {}

CEntityNode::CEntityNode(int32_t id) : m_id(id) {}

CEntityNode::CEntityNode(int32_t id, int32_t nodeKind, const std::string& name)
    : m_id(id), m_kind(nodeKind), m_name(name)
{
}

CEntityNode& CEntityNode::operator=(const CEntityNode& other)
{
    if (this != &other) {
        m_id = other.m_id;
        m_kind = other.m_kind;
        m_name = other.m_name;
    }
    return *this;
}

const std::string& CEntityNode::TableName()
{
    static const std::string name = "EntityNode";
    return name;
}

const std::string& CEntityNode::KeyColumnName()
{
    static const std::string name = "EntityNodeID";
    return name;
}

void CEntityNode::Init(bool useId, int32_t id)
{
    m_id = useId ? id : CreateGlobalID(TableName(), false);
    m_kind = 0;
}

std::vector<CColumnValue> CEntityNode::GetColumnValues() const
{
    return {CColumnValue("EntityNodeID", std::to_string(m_id), kColumnInt),
            CColumnValue("nodekind", std::to_string(m_kind), kColumnInt), CColumnValue("name", m_name, kColumnText)};
}

void CEntityNode::SetColumnValues(const CKeyValueData& record)
{
    if (const std::string* value = record.FindValue("entitynodeid")) {
        m_id = CColumnValue::ParseInt(*value);
    }
    if (const std::string* value = record.FindValue("nodekind")) {
        m_kind = CColumnValue::ParseInt(*value);
    }
    if (const std::string* value = record.FindValue("name")) {
        m_name = *value;
    }
}

bool CEntityNode::CopyColumnValues(CDBEntity& target) const
{
    auto* node = dynamic_cast<CEntityNode*>(&target);
    if (node == nullptr) {
        return false;
    }
    *node = *this;
    return true;
}

EntityPtr CEntityNode::Clone() const
{
    auto copy = std::make_shared<CEntityNode>();
    *copy = *this;
    copy->SetStoreNumber(GetStoreNumber());
    return copy;
}

IEntityInterface* CEntityNode::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

void CEntityNode::SetName(const std::string& name)
{
    SetPropertyString("name", m_name, name);
}

void CEntityNode::SetNodeKind(int32_t kind)
{
    SetProperty("nodekind", m_kind, kind);
}

bool CEntityNode::IsNodeMatched(int32_t /*flags*/, const std::string& term) const
{
    return ContainsFilterText(m_name, term);
}
