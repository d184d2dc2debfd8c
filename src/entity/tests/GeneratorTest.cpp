// The generator's checks of a description, run as the build runs it.
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

// The description files' runs of the generator's command line (as RunGenerator runs it), all in one
// interpreter: starting Python is most of what a run costs.
std::vector<GeneratorRun> RunGeneratorOnEach(const std::vector<std::string>& paths)
{
    std::string command = std::string(ZEM_PYTHON3) + " " + ZEM_GENERATOR_RUNS + " " + ZEM_ENTITYGEN;
    for (const std::string& path : paths) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        const std::string arguments = folder + "/arguments";
        std::ofstream(arguments) << "table\n--out-dir\n" << folder << "/out\n--include-dir\nsample\n" << path << "\n";
        command += " '" + arguments + "'";
    }
    command += " 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            text.append(buffer, n);
        }
        pclose(pipe);
    }
    // "run STATUS LENGTH" and LENGTH bytes of output for each run, in order.
    std::vector<GeneratorRun> runs;
    size_t at = 0;
    while (runs.size() < paths.size()) {
        const size_t end = text.find('\n', at);
        int status = -1;
        size_t length = 0;
        if (end == std::string::npos ||
            std::sscanf(text.substr(at, end - at).c_str(), "run %d %zu", &status, &length) != 2 ||
            end + 1 + length > text.size()) {
            runs.push_back({-1, text.substr(at)});  // what came instead, shown by the failing checks
            break;
        }
        runs.push_back({status, text.substr(end + 1, length)});
        at = end + 1 + length;
    }
    runs.resize(paths.size(), GeneratorRun{-1, {}});
    return runs;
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
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey ID auto\nsetting ID C K V\ncolumns\n  ID int\n  C int\n  K text\n",
         "setting column V"},
        {"TBLX.table", "table TBL_X\nclass CTBLX\nkey ID auto\nsetting ID C K V\ncolumns\n  ID int\n  C text\n"
                       "  K text\n  V text\n",
         "setting column C must be a int column"},
        {"TBLX.table", head + "  A int maxlength=3\n", "maxlength applies to text columns only"},
        {"TBLX.table", head + "  A text = abcd maxlength=3\n", "longer than its maxlength"},
        {"TBLX.table", head + "  A text maxlength=0\n", "unknown attribute \"maxlength=0\""},
        {"TBLX.table", head + "  A text untracked notifyalways\n", "notifyalways does not go with it"},
    };
    zemtest::TempDir dir;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        const std::string folder = dir.Path() + "/case" + std::to_string(paths.size());
        std::filesystem::create_directories(folder);
        paths.push_back(folder + "/" + c.file);
        std::ofstream(paths.back()) << c.description;
    }
    const std::vector<GeneratorRun> runs = RunGeneratorOnEach(paths);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const GeneratorRun& run = runs[i];
        SCOPED_TRACE(c.description);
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
    // No database holds a local status table.
    EXPECT_EQ(mariadb.find("LTBL_SampleStatus"), std::string::npos);
    EXPECT_EQ(sqlite.find("LTBL_SampleStatus"), std::string::npos);
}

TEST(Generator, SettingsRowsCutTextsAndFillDefaults)
{
    zemtest::TempDir dir;
    GeneratorRun run = RunGenerator(dir.Path(), "TBLX.table",
                                    "table TBL_X\nclass CTBLX\nkey ID auto\nsetting Owner Category Key Value\n"
                                    "columns\n  ID int\n  Owner int\n  Category int\n  Key text\n  Value text\n"
                                    "  Codes text = CCCC maxlength=4 filldefault\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string header = GeneratorRead(dir.Path() + "/out/TBLXBase.h");
    std::string source = GeneratorRead(dir.Path() + "/out/TBLXBase.cpp");
    EXPECT_NE(header.find("class CTBLXBase : public CDBEntity, public ISettingEntity {"), std::string::npos);
    EXPECT_NE(source.find("int32_t CTBLXBase::GetOwnerID() const\n{\n    return GetOwnerColumn();\n}"),
              std::string::npos);
    EXPECT_NE(source.find("void CTBLXBase::SetSettingKey(const std::string& key)\n{\n    SetKeyColumn(key);\n}"),
              std::string::npos);
    EXPECT_NE(source.find("name == ISettingEntity::kInterfaceName"), std::string::npos);
    // A column accessor never hides an operation of the interface.
    EXPECT_NE(source.find("int32_t CTBLXBase::GetCategory() const\n{\n    return GetCategoryColumn();\n}"),
              std::string::npos);
    EXPECT_NE(header.find("SetPropertyString(\"Codes\", m_columns.Codes, value.substr(0, 4), &m_columnLock);"),
              std::string::npos);
    EXPECT_NE(header.find("std::string Codes = \"CCCC\";"), std::string::npos);
    // Both ways of taking a row (by the column's place and by its name) go through the column's slot, which
    // cuts the text to 4 bytes and gives the default for an empty one.
    EXPECT_NE(source.find("{\"Codes\", kColumnText, &Columns::Codes, 4, \"CCCC\"},"), std::string::npos);
    EXPECT_NE(source.find("FillColumnSlots(m_columns, ColumnSlots(), 6, ColumnIndexOfCTBLXBase(), "
                          "kColumnNamesOfCTBLXBase, kColumnPlacesOfCTBLXBase, record);"),
              std::string::npos);
}

TEST(Generator, RegistryIncludesEachClassFromItsOwnFolder)
{
    zemtest::TempDir dir;
    const std::string root = dir.Path() + "/src";
    for (const char* folder : {"one", "two"}) {
        std::string path = root + "/group/" + folder;
        ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0);
    }
    std::ofstream(root + "/group/one/TBLA.table") << "table TBL_A\nclass CTBLA\nkey ID auto\ncolumns\n  ID int\n";
    std::ofstream(root + "/group/one/TBLA.h") << "\n";
    std::ofstream(root + "/group/two/TBLB.table") << "table TBL_B\nclass CTBLB\nkey ID auto\ncolumns\n  ID int\n";
    std::string command = std::string(ZEM_PYTHON3) + " " + ZEM_ENTITYGEN + " registry --out-dir '" + dir.Path() +
                          "/out' --include-dir group --function RegisterGroup --sql-name group --source-root '" +
                          root + "' '" + root + "/group/one/TBLA.table' '" + root + "/group/two/TBLB.table' 2>&1";
    // TBLB.h is missing beside its description.
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ofstream(root + "/group/two/TBLB.h") << "\n";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string registry = GeneratorRead(dir.Path() + "/out/RegisterGroup.cpp");
    EXPECT_NE(registry.find("#include \"group/RegisterGroup.h\""), std::string::npos);
    EXPECT_NE(registry.find("#include \"group/one/TBLA.h\""), std::string::npos);
    EXPECT_NE(registry.find("#include \"group/two/TBLB.h\""), std::string::npos);
    std::string script = GeneratorRead(dir.Path() + "/out/group.sqlite.sql");
    EXPECT_NE(script.find("\"TBL_A\""), std::string::npos);
    EXPECT_NE(script.find("\"TBL_B\""), std::string::npos);
}
