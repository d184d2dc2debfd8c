#include "core/TokenList.h"

#include "core/StrList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> TokenListPairs(const CTokenList& tokens)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < tokens.GetCount(); ++i) {
        out.emplace_back(tokens.GetName(i), tokens.GetValueAt(i));
    }
    return out;
}

}  // namespace

TEST(TokenList, BuiltFromAQueryText)
{
    CStrList items;
    items.Split("cmd=login&id=admin&empty=&flag&id=root&eq=a=b", "&");
    const CTokenList tokens(items, "=");

    EXPECT_EQ(tokens.GetCount(), 6);
    EXPECT_EQ(tokens.GetValue("cmd"), "login");
    EXPECT_EQ(tokens.GetValue("id"), "root");  // the later item wins the lookup
    EXPECT_EQ(tokens.GetValue("empty"), "");
    EXPECT_TRUE(tokens.Exists("flag"));
    EXPECT_EQ(tokens.GetValue("flag"), "");
    EXPECT_EQ(tokens.GetValue("eq"), "a=b");  // split once, at the first separator
    EXPECT_EQ(tokens.GetValue("ID"), "");     // exact, case-sensitive
    EXPECT_FALSE(tokens.Exists("missing"));
    EXPECT_EQ(tokens.GetName(1), "id");
    EXPECT_EQ(tokens.GetValueAt(1), "admin");
    EXPECT_EQ(tokens.GetName(6), "");
    EXPECT_EQ(tokens.GetValueAt(-1), "");
}

TEST(TokenList, AddKeepsTheOlderTokenAndSetValueReplacesInPlace)
{
    CTokenList tokens;
    EXPECT_EQ(tokens.Add("$A$", "1"), 1);
    EXPECT_EQ(tokens.Add("$A$", "2"), 1);
    EXPECT_EQ(tokens.GetValue("$A$"), "2");
    EXPECT_EQ(tokens.GetCount(), 2);

    EXPECT_TRUE(tokens.SetValue("$A$", "3"));
    EXPECT_EQ(tokens.GetValue("$A$"), "3");
    EXPECT_EQ(TokenListPairs(tokens), (std::vector<std::pair<std::string, std::string>>{{"$A$", "1"}, {"$A$", "3"}}));
}

TEST(TokenList, SetValueAddsMissingAncestors)
{
    struct Case {
        std::vector<std::string> before;
        std::string path;
        std::vector<std::string> added;
    };
    const Case cases[] = {
        {{}, "$A$", {"$A$"}},
        {{}, "$A$$B$$C$", {"$A$", "$A$$B$", "$A$$B$$C$"}},
        {{"$A$"}, "$A$$B$$C$", {"$A$$B$", "$A$$B$$C$"}},
        {{"$A$", "$A$$B$"}, "$A$$B$$C$", {"$A$$B$$C$"}},
        {{}, "$Shortcuts$$Shortcut%2$$Key$", {"$Shortcuts$", "$Shortcuts$$Shortcut%2$", "$Shortcuts$$Shortcut%2$$Key$"}},
        {{}, "plain", {"plain"}},
    };
    for (const auto& c : cases) {
        CTokenList tokens;
        for (const auto& path : c.before) {
            tokens.Add(path, "kept");
        }
        EXPECT_TRUE(tokens.SetValue(c.path, "v"));
        std::vector<std::string> added;
        for (int i = static_cast<int>(c.before.size()); i < tokens.GetCount(); ++i) {
            added.push_back(tokens.GetName(i));
        }
        EXPECT_EQ(added, c.added) << c.path;
        EXPECT_EQ(tokens.GetValue(c.path), "v");
        for (const auto& path : c.before) {
            EXPECT_EQ(tokens.GetValue(path), "kept");
        }
        for (size_t i = 0; i + 1 < c.added.size(); ++i) {
            EXPECT_EQ(tokens.GetValue(c.added[i]), "");
        }
    }
}

TEST(TokenList, GetValueUnderAPath)
{
    CTokenList tokens;
    tokens.Add("$Result$$Code$", "200");
    tokens.Add("$Result$$Body$$Item$", "x");
    EXPECT_EQ(tokens.GetValue("$Result$", "Code"), "200");
    EXPECT_EQ(tokens.GetValue("$Result$", "$Code$"), "200");
    EXPECT_EQ(tokens.GetValue("$Result$", "$Body$$Item$"), "x");
    EXPECT_EQ(tokens.GetValue("$Result$", "code"), "");
    EXPECT_EQ(tokens.GetValue("$Other$", "Code"), "");
}

TEST(TokenList, RemoveAllAndCopyFrom)
{
    CTokenList tokens;
    tokens.Add("a", "1");
    tokens.Add("b", "2");

    CTokenList copy;
    copy.Add("old", "x");
    copy.CopyFrom(tokens);
    EXPECT_EQ(TokenListPairs(copy), TokenListPairs(tokens));
    EXPECT_EQ(copy.GetValue("b"), "2");
    EXPECT_EQ(copy.GetValue("old"), "");

    tokens.RemoveAll();
    EXPECT_EQ(tokens.GetCount(), 0);
    EXPECT_EQ(tokens.GetValue("a"), "");
    EXPECT_EQ(copy.GetValue("a"), "1");  // the copy is its own
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetCount(), 2);
}
