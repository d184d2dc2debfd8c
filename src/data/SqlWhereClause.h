#pragma once
// Collects SQL conditions and renders them as one condition text, joined with AND or OR and grouped in
// parentheses by depth. The texts are SQL as the caller wrote them: build values into them with the
// adapter's QuoteLiteral.

#include "core/Lock.h"

#include <cstdint>
#include <string>
#include <vector>

// The rows a table with an "IsDeleted" column still holds: the condition every whole-table list applies.
inline constexpr char kSqlNotDeleted[] = "`IsDeleted` = 0 OR `IsDeleted` is NULL";

struct SqlWhereCondition {
    // How the condition joins the one before it: 1 is OR, every other value AND.
    int32_t joiner = 0;
    // The number of parenthesised groups the condition sits in (a negative depth counts as 0).
    int32_t depth = 0;
    std::string text;
};

class CSqlWhereClause {
public:
    static constexpr int32_t kJoinAnd = 0;
    static constexpr int32_t kJoinOr = 1;

    CSqlWhereClause() = default;
    CSqlWhereClause(const CSqlWhereClause&) = delete;
    CSqlWhereClause& operator=(const CSqlWhereClause&) = delete;

    void Add(const SqlWhereCondition& condition);
    // The text formatted printf-style; pass outside text as an argument, never as the format.
    void AddFormat(int32_t joiner, int32_t depth, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void Clear();
    // True when no condition is held (a condition with an empty text counts as held).
    bool IsEmpty() const;
    // The conditions in order: " AND " or " OR " before each one that follows a non-empty text, " ( " for each
    // group opened, " ) " for each group closed, and every group still open closed at the end.
    std::string GetWhereClause() const;

private:
    mutable CLock m_lock;
    std::vector<SqlWhereCondition> m_conditions;
};
