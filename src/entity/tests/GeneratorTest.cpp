// The generator's checks of a description, run as the build runs it.
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

struct GeneratorRun {
    int status;
    std::string output;
};

GeneratorRun RunGenerator(const std::string& dir, const std::string& fileName, const std::string& description)
{
    std::string path = dir + "/" + fileName;
    std::ofstream(path) << description;
    std::string command = std::string(ZEM_PYTHON3) + " " + ZEM_ENTITYGEN + " table --out-dir '" + dir +
                          "/out' --include-dir sample '" + path + "' 2>&1";
    GeneratorRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        run.output += buffer;
    }
    run.status = pclose(pipe);
    return run;
}

std::string GeneratorRead(const std::string& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

const char* const kGeneratorHead = "table TBL_X\nclass CTBLX\nkey ID auto\ncolumns\n  ID int\n";

}  // namespace

TEST(Generator, RejectsFaultyDescriptions)
{
    struct Case {
        const char* file;
        std::string description;
        const char* message;
    };
    const std::string head = kGeneratorHead;
    const Case cases[] = {
        {"TBLX.table", head + "  A number\n", "unknown kind \"number\""},
        {"TBLX.table", head + "  Name text\n  name text\n", "fill key \"name\""},
        {"TBLX.table", head + "  A int change=ID\n", "change name \"ID\""},
        {"TBLX.table", head + "  A int accessor=B\n  B int\n", "accessor \"B\" is used"},
        {"TBLX.table", head + "  A int = abc\n", "is not a whole number"},
        {"TBLX.table", head + "  A uint = -1\n", "out of range"},
        {"TBLX.table", head + "  A int = 2147483648\n", "out of range"},
        {"TBLX.table", head + "  A double = nan\n", "finite number"},
        {"TBLX.table", head + "  A int place=3\n", "outside 1..2"},
        {"TBLX.table", head + "  A int place=1\n  B int place=1\n", "is taken"},
        {"TBLX.table", head + "  A int property place=1\n", "no place"},
        {"TBLX.table", head + "  A int wide\n", "unknown attribute \"wide\""},
        {"TBLX.table", head + "  A int accessor=Key\n", "hides an operation"},
        {"TBLX.table", head + "  A int =\n", "default is missing"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey A\ncolumns\n  A text\n", "must be int or int64"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey B\ncolumns\n  A int\n", "is not a column"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey - auto\ncolumns\n  A int\n", "cannot have a generated key"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\ncolumns\n  A int\n", "no \"key\" line"},
        {"TBLX.table", "class CTBLX\nkey -\ncolumns\n  A int\n", "no \"table\" line"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey -\n", "no columns"},
        {"Other.table", head, "must be named TBLX.table"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey -\nrelation TBL_Y YID cascade\ncolumns\n  A int\n",
         "unknown relation action"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey -\nsoftdelete Gone\ncolumns\n  A int\n", "soft-delete column"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey -\ncomposite A B\ncolumns\n  A int\n", "composite key column B"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey -\nspeed fast\ncolumns\n  A int\n", "cannot read \"speed fast\""},
        {"TBLX.table", head + "  A text = \"open\n", "No closing quotation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        zemtest::TempDir dir;
        GeneratorRun run = RunGenerator(dir.Path(), c.file, c.description);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.file), std::string::npos) << run.output;
    }
}

TEST(Generator, AccessorsThatWouldHideTheBaseAreRenamed)
{
    zemtest::TempDir dir;
    GeneratorRun run = RunGenerator(dir.Path(), "TBLX.table",
                                    std::string(kGeneratorHead) + "  Key text\n  Name text\n  model_type text\n"
                                                                  "  _order_ int = -2147483648\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string header = GeneratorRead(dir.Path() + "/out/TBLXBase.h");
    EXPECT_NE(header.find("std::string GetKeyColumn() const"), std::string::npos);
    EXPECT_NE(header.find("void SetNameColumn(const std::string& value) { SetPropertyString(\"Name\""),
              std::string::npos);
    EXPECT_NE(header.find("std::string GetModelType() const"), std::string::npos);
    EXPECT_NE(header.find("int32_t Order = (-2147483647 - 1);"), std::string::npos);
}

TEST(Generator, BuildProducedTheSampleScripts)
{
    std::string mariadb = GeneratorRead(std::string(ZEM_ENTITY_GENERATED_DIR) + "/entity_tests.mariadb.sql");
    std::string sqlite = GeneratorRead(std::string(ZEM_ENTITY_GENERATED_DIR) + "/entity_tests.sqlite.sql");
    EXPECT_NE(mariadb.find("CREATE TABLE IF NOT EXISTS `TBL_SampleDevice` (\n  `DeviceID` INT NOT NULL AUTO_INCREMENT,"),
              std::string::npos);
    EXPECT_NE(sqlite.find("\"DeviceID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"), std::string::npos);
    // Statements are separated by a blank line, as the database creation scripts are read.
    EXPECT_NE(mariadb.find(";\n\nCREATE TABLE"), std::string::npos);
}
