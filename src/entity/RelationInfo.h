#pragma once
// One relation of a table to a child table whose rows refer to its key.

#include <cstdint>
#include <string>

// What deleting the parent row through a store does to the child rows.
enum RelationAction : int32_t {
    kRelationNothing = 0,
    kRelationDelete = 1,   // delete the child rows whose link column holds the parent's key
    kRelationSetZero = 2,  // set the child rows' link column to "0" and update them
};

class CRelationInfo {
public:
    CRelationInfo(std::string childTable, std::string childColumn, int32_t reserved, int32_t action)
        : m_childTable(std::move(childTable)), m_childColumn(std::move(childColumn)), m_reserved(reserved),
          m_action(action)
    {
    }

    const std::string& GetChildTable() const { return m_childTable; }
    // The child's column that holds the parent's key.
    const std::string& GetChildColumn() const { return m_childColumn; }
    int32_t GetReserved() const { return m_reserved; }
    int32_t GetAction() const { return m_action; }

private:
    std::string m_childTable;
    std::string m_childColumn;
    int32_t m_reserved = 0;
    int32_t m_action = kRelationNothing;
};
