#include "data/SqlWhereClause.h"

#include "core/TextUtil.h"

#include <cstdarg>

void CSqlWhereClause::Add(const SqlWhereCondition& condition)
{
    CScopedLock lock(m_lock);
    m_conditions.push_back(condition);
}

void CSqlWhereClause::AddFormat(int32_t joiner, int32_t depth, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SqlWhereCondition condition{joiner, depth, FormatTextV(format, args)};
    va_end(args);
    Add(condition);
}

void CSqlWhereClause::Clear()
{
    CScopedLock lock(m_lock);
    m_conditions.clear();
}

bool CSqlWhereClause::IsEmpty() const
{
    CScopedLock lock(m_lock);
    return m_conditions.empty();
}

std::string CSqlWhereClause::GetWhereClause() const
{
    CScopedLock lock(m_lock);
    std::string clause;
    int32_t open = 0;
    bool joinNext = false;
    for (const SqlWhereCondition& condition : m_conditions) {
        const int32_t depth = condition.depth < 0 ? 0 : condition.depth;
        for (; open > depth; --open) {
            clause += " ) ";
        }
        if (joinNext) {
            clause += condition.joiner == kJoinOr ? " OR " : " AND ";
        }
        for (; open < depth; ++open) {
            clause += " ( ";
        }
        clause += condition.text;
        joinNext = !condition.text.empty();
    }
    for (; open > 0; --open) {
        clause += " ) ";
    }
    return clause;
}
