#include "local/FileEntity.h"

#include "core/XmlCfg.h"
#include "entity/KeyValueData.h"

#include <gtest/gtest.h>

namespace {

// A file entity of three columns: a plain one, one named as a key path and one spread over nested elements.
class CSampleFileEntity : public CFileEntity {
public:
    const std::string& GetTableName() const override
    {
        static const std::string name = "Samples";
        return name;
    }
    std::string GetName() const override { return "Sample"; }
    std::string GetDocumentName() const override { return "SampleDocument"; }
    std::vector<CColumnValue> GetColumnValues() const override
    {
        return {{"Name", name, kColumnText}, {"$Raw$", raw, kColumnText}, {"A||B|Deep", deep, kColumnText}};
    }
    void SetColumnValues(const CKeyValueData& record) override
    {
        if (const std::string* v = record.FindValue("name")) {
            name = *v;
        }
        if (const std::string* v = record.FindValue("$raw$")) {
            raw = *v;
        }
        if (const std::string* v = record.FindValue("a||b|deep")) {
            deep = *v;
        }
    }

    std::string name = "n";
    std::string raw = "r";
    std::string deep = "d";
};

std::vector<std::string> TokenNames(const CXmlCfg& document)
{
    std::vector<std::string> names;
    for (int i = 0; i < document.GetCount(); ++i) {
        names.push_back(document.GetName(i));
    }
    return names;
}

}  // namespace

TEST(FileEntity, ColumnKeyPaths)
{
    CSampleFileEntity entity;
    EXPECT_EQ(entity.GetCfgKeyPath("$S$$Sample%2$", "Name"), "$S$$Sample%2$$Name$");
    EXPECT_EQ(entity.GetCfgKeyPath("$S$", "$Raw$"), "$S$$Raw$");
    // Pieces nest; two separators in a row count as one.
    EXPECT_EQ(entity.GetCfgKeyPath("$S$", "A||B|Deep"), "$S$$A$$B$$Deep$");
    EXPECT_EQ(entity.GetCfgKeyPath("$S$", "OSD|$LIVE$|Codec"), "$S$$OSD$$LIVE$$Codec$");
}

TEST(FileEntity, SaveWritesNestedElementsUnderTheIndexedElement)
{
    CXmlCfg document;
    CSampleFileEntity entity;
    entity.SaveToCfg(document, "", 0);
    EXPECT_EQ(TokenNames(document), (std::vector<std::string>{"$Samples$", "$Samples$$Sample$", "$Samples$$Sample$$Name$",
                                                               "$Samples$$Sample$$Raw$", "$Samples$$Sample$$A$",
                                                               "$Samples$$Sample$$A$$B$",
                                                               "$Samples$$Sample$$A$$B$$Deep$"}));

    CXmlCfg numbered;
    entity.SaveToCfg(numbered, "", 1);
    EXPECT_TRUE(numbered.Exists("$Samples$$Sample%1$$Name$"));
    // The first repeat is written as a plain element of the same name.
    EXPECT_NE(numbered.BuildXmlText().find("\t<Sample>\r\n\t\t<Name>n</Name>"), std::string::npos);
}

TEST(FileEntity, SavingTwiceChangesInPlaceAndTwoIndexesRepeat)
{
    CXmlCfg document;
    CSampleFileEntity entity;
    entity.SaveToCfg(document, "$Root$$List$", 1);
    const int tokens = document.GetCount();
    entity.name = "second";
    entity.SaveToCfg(document, "$Root$$List$", 1);
    EXPECT_EQ(document.GetCount(), tokens);
    EXPECT_EQ(document.GetValue("$Root$$List$$Sample%1$$Name$"), "second");

    entity.SaveToCfg(document, "$Root$$List$", 2);
    CXmlCfg parsed;
    ASSERT_TRUE(parsed.ToCfg(document.BuildXmlText(), {"Sample"}));
    EXPECT_EQ(HasCfgPathKey(parsed, "$Root$$List$", "Sample"), 2);
    CSampleFileEntity second;
    second.LoadFromCfg(parsed, "$Root$$List$", 2);
    EXPECT_EQ(second.name, "second");
    EXPECT_EQ(second.deep, "d");
}

TEST(FileEntity, LoadTakesPresentKeysAndKeepsTheRest)
{
    CXmlCfg document;
    ASSERT_TRUE(document.ToCfg("<Samples><Sample><name>lower</name><A><B><Deep>x</Deep></B></A></Sample></Samples>"));
    CSampleFileEntity entity;
    entity.LoadFromCfg(document, "", 0);
    // Key paths are case-sensitive: "name" does not fill Name.
    EXPECT_EQ(entity.name, "n");
    EXPECT_EQ(entity.raw, "r");
    EXPECT_EQ(entity.deep, "x");

    CSampleFileEntity untouched;
    untouched.LoadFromCfg(document, "$Elsewhere$", 3);
    EXPECT_EQ(untouched.name, "n");
    EXPECT_EQ(untouched.deep, "d");
}

TEST(FileEntity, PathHelpers)
{
    CXmlCfg document;
    EXPECT_TRUE(AddCfgPathValue(document, "$R$", "Item", "1"));
    EXPECT_TRUE(AddCfgPathValue(document, "$R$", "$Item$", "2"));
    EXPECT_EQ(document.GetCount(), 2);
    EXPECT_EQ(document.GetName(0), document.GetName(1));

    CXmlCfg parsed;
    ASSERT_TRUE(parsed.ToCfg("<R><Item>1</Item><Item>2</Item><Other>3</Other><Other>4</Other></R>", {"Item"}));
    EXPECT_EQ(HasCfgPathKey(parsed, "$R$", "Item"), 2);
    // Not listed as repeatable when parsed.
    EXPECT_EQ(HasCfgPathKey(parsed, "$R$", "Other"), 0);
}
