#include "data/SqlWhereClause.h"

#include <gtest/gtest.h>

TEST(SqlWhereClause, Rendering)
{
    struct Case {
        const char* name;
        std::vector<SqlWhereCondition> conditions;
        const char* rendered;
    };
    const Case cases[] = {
        {"empty", {}, ""},
        {"one condition, whatever its joiner", {{1, 0, "A"}}, "A"},
        {"A and B", {{0, 0, "A"}, {0, 0, "B"}}, "A AND B"},
        {"a group of B or C between A and D",
         {{0, 0, "A"}, {0, 1, "B"}, {1, 1, "C"}, {0, 0, "D"}},
         "A AND  ( B OR C )  AND D"},
        {"nested groups closed at the end", {{0, 1, "A"}, {0, 2, "B"}}, " ( A AND  ( B )  ) "},
        {"each joiner belongs to the condition it precedes", {{0, 0, "A"}, {1, 0, "B"}, {0, 0, "C"}},
         "A OR B AND C"},
        {"two groups opened after the joiner", {{0, 0, "A"}, {1, 2, "B"}}, "A OR  (  ( B )  ) "},
        {"an empty text takes no joiner, nor does the next", {{0, 0, "A"}, {0, 0, ""}, {0, 0, "B"}}, "A AND B"},
        {"joiner 2 means AND", {{0, 0, "A"}, {2, 0, "B"}}, "A AND B"},
        {"a negative depth counts as 0", {{0, 1, "A"}, {1, -3, "B"}}, " ( A )  OR B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSqlWhereClause clause;
        for (const SqlWhereCondition& condition : c.conditions) {
            clause.Add(condition);
        }
        EXPECT_EQ(clause.IsEmpty(), c.conditions.empty());
        EXPECT_EQ(clause.GetWhereClause(), c.rendered);
        // Rendering changes nothing.
        EXPECT_EQ(clause.GetWhereClause(), c.rendered);
    }
}

TEST(SqlWhereClause, AddFormatAndClear)
{
    CSqlWhereClause clause;
    clause.AddFormat(CSqlWhereClause::kJoinAnd, 0, "`Category` = %d", 1);
    clause.AddFormat(CSqlWhereClause::kJoinAnd, 0, "`Key` = '%s'", "PasswordEncrypted");
    EXPECT_FALSE(clause.IsEmpty());
    EXPECT_EQ(clause.GetWhereClause(), "`Category` = 1 AND `Key` = 'PasswordEncrypted'");
    clause.Clear();
    EXPECT_TRUE(clause.IsEmpty());
    EXPECT_EQ(clause.GetWhereClause(), "");
}
