#pragma once
// A grouping item of the entity tree that is no table row: one per data store (node kind 100), the
// "Unassigned" item (101), and the probe that finds an item by its node ID. Being a full entity, the tree
// stores, clones and looks it up like a table row, by table name, key and store number.

#include "entity/DBEntity.h"
#include "entity/EntityTreeNode.h"

#include <memory>
#include <string>

class CEntityNode : public CDBEntity, public IEntityTreeNode {
public:
    // A new ID from the process-wide generator for "EntityNode".
    CEntityNode();
    explicit CEntityNode(int32_t id);
    CEntityNode(int32_t id, int32_t nodeKind, const std::string& name);
    CEntityNode(const CEntityNode& other) = default;
    CEntityNode& operator=(const CEntityNode& other);

    static const std::string& TableName();
    static const std::string& KeyColumnName();

    // With `useId` the node takes the ID, otherwise a new one from the generator; the kind becomes 0.
    void Init(bool useId, int32_t id);

    const std::string& GetTableName() const override { return TableName(); }
    const std::string& GetKeyColumnName() const override { return KeyColumnName(); }
    int32_t GetKey() const override { return m_id; }
    void SetKey(int32_t key) override { m_id = key; }
    std::vector<CColumnValue> GetColumnValues() const override;
    void SetColumnValues(const CKeyValueData& record) override;
    bool CopyColumnValues(CDBEntity& target) const override;
    EntityPtr Clone() const override;
    IEntityInterface* GetInterface(std::string_view name) override;
    std::string GetDisplayText() const override { return m_name; }

    int32_t GetEntityNodeID() const { return m_id; }
    void SetEntityNodeID(int32_t id) { m_id = id; }
    std::string GetNodeName() const { return m_name; }
    void SetName(const std::string& name);
    void SetNodeKind(int32_t kind);

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return m_name; }
    int32_t GetNodeKind() const override { return m_kind; }
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return m_id; }
    // The name, lower-cased, holds the term; the caller passes the term lower-cased already.
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;

private:
    int32_t m_id = 0;
    int32_t m_kind = 0;
    std::string m_name;
};

using EntityNodePtr = std::shared_ptr<CEntityNode>;
