#include "local/LocalSystemDatabase.h"

#include "LocalTestSupport.h"
#include "core/XmlCfg.h"
#include "entity/KeyValueData.h"
#include "entity/XmlSerializer.h"
#include "local/LocalFile.h"

#include <gtest/gtest.h>

namespace {

CXmlCfg Reply(const std::string& body)
{
    CXmlCfg document;
    EXPECT_TRUE(document.ToCfg("<System_Database>" + body + "</System_Database>", {"Database"}));
    return document;
}

std::vector<std::string> ColumnTexts(const CLocalDatabase& entry)
{
    std::vector<std::string> texts;
    for (const CColumnValue& column : entry.GetColumnValues()) {
        texts.push_back(column.GetName() + "=" + column.GetValue());
    }
    return texts;
}

CLocalDatabase Entry(const std::string& name, const std::string& address, int32_t port, const std::string& password)
{
    CLocalDatabase entry;
    entry.SetDBKind("MARIADB");
    entry.SetEntryName(name);
    entry.SetAddress(address);
    entry.SetPort(port);
    entry.SetLoginID("zem");
    entry.SetPassword(password);
    entry.SetXunID("xun");
    entry.SetXunPassword("xunpw");
    entry.SetDatabaseName("tovarin");
    return entry;
}

}  // namespace

TEST(LocalSystemDatabase, AReplyGivesItsEntriesInOrder)
{
    CLocalSystemDatabase list(Reply("<Version>1.2</Version>"
                                    "<Database><Name>a</Name></Database>"
                                    "<Database><Name>b</Name><Port>3310</Port></Database>"
                                    "<Database><Name>c</Name></Database>"),
                              "");
    ASSERT_EQ(list.GetEntryCount(), 3);
    EXPECT_EQ(list.GetEntry(0).GetEntryName(), "a");
    EXPECT_EQ(list.GetEntry(1).GetPort(), 3310);
    EXPECT_EQ(list.GetEntry(2).GetEntryName(), "c");
    // Past the end: an empty entry, and none in place.
    EXPECT_EQ(ColumnTexts(list.GetEntry(3)), ColumnTexts(CLocalDatabase()));
    EXPECT_EQ(list.GetEntryInPlace(3), nullptr);
    EXPECT_FALSE(list.IsModified());

    CLocalSystemDatabase empty(Reply("<Version>1.2</Version>"), "");
    EXPECT_EQ(empty.GetEntryCount(), 0);
}

TEST(LocalSystemDatabase, TheVersionChoosesThePasswordKind)
{
    struct Case {
        const char* version;
        float expectedVersion;
        int32_t kind;
    } cases[] = {{"<Version>1.2</Version>", 1.2f, CLocalDatabase::kPasswordCipher},
                 {"<Version>1</Version>", 1.0f, CLocalDatabase::kPasswordBase64},
                 {"<Version></Version>", 1.2f, CLocalDatabase::kPasswordCipher},
                 {"<Version>0.9</Version>", 0.9f, CLocalDatabase::kPasswordBase64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CLocalSystemDatabase list(Reply(std::string(c.version) + "<Database/><Database/>"), "");
        EXPECT_EQ(list.GetVersion(), c.expectedVersion);
        ASSERT_EQ(list.GetEntryCount(), 2);
        EXPECT_EQ(list.GetEntry(1).GetPasswordKind(), c.kind);
    }
}

TEST(LocalSystemDatabase, FileWithTwoEntriesRoundTrips)
{
    CLocalSystemDatabase list;
    list.AddEntry(Entry("main", "10.0.0.5", 3306, "cGFzcw=="));
    list.AddEntry(Entry("second <&>", "db.example", 3307, "b3RoZXI="));
    CXmlCfg document;
    list.SaveToCfg(document, "", 0);
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/System_Database.xml";
    ASSERT_TRUE(WriteCfgFile(document, path));
    EXPECT_EQ(localtest::XmllintErrors(path), "");

    CXmlCfg parsed;
    ASSERT_TRUE(parsed.ToCfgCore(path, {"Database"}));
    CLocalSystemDatabase back(parsed, "");
    EXPECT_FLOAT_EQ(back.GetVersion(), 1.2f);
    ASSERT_EQ(back.GetEntryCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ColumnTexts(back.GetEntry(i)), ColumnTexts(list.GetEntry(i)));
        EXPECT_EQ(back.GetEntry(i).GetPasswordKind(), CLocalDatabase::kPasswordCipher);
    }
    EXPECT_FALSE(back.IsModified());

    // Saving into the same document in memory and loading it again gives the same list.
    CLocalSystemDatabase again(document, "");
    ASSERT_EQ(again.GetEntryCount(), 2);
    EXPECT_EQ(ColumnTexts(again.GetEntry(1)), ColumnTexts(list.GetEntry(1)));
}

TEST(LocalSystemDatabase, ColumnsAndRecords)
{
    CLocalSystemDatabase list;
    list.AddEntry(Entry("main", "10.0.0.5", 3306, "pw"));
    std::vector<CColumnValue> columns = list.GetColumnValues();
    ASSERT_EQ(columns.size(), 2u + 9u);
    EXPECT_EQ(columns[0].GetName() + "=" + columns[0].GetValue(), "Version=1.2");
    EXPECT_EQ(columns[1].GetName() + "=" + columns[1].GetValue(), "DatabaseCount=1");
    EXPECT_EQ(columns[2].GetName(), "Database%1|DBKind");
    EXPECT_EQ(columns[7].GetName() + "=" + columns[7].GetValue(), "Database%1|Password=pw");

    // A count of two with values only for the first entry: the second gets the defaults.
    CKeyValueData record;
    record.Add("version", "1");
    record.Add("databasecount", "2");
    record.Add("database%1|name", "first");
    record.Add("database%1|port", "4000");
    CLocalSystemDatabase fromRecord;
    fromRecord.SetColumnValues(record);
    ASSERT_EQ(fromRecord.GetEntryCount(), 2);
    EXPECT_EQ(fromRecord.GetEntry(0).GetEntryName(), "first");
    EXPECT_EQ(fromRecord.GetEntry(0).GetPort(), 4000);
    EXPECT_EQ(fromRecord.GetEntry(1).GetAddress(), "127.0.0.1");
    EXPECT_EQ(fromRecord.GetEntry(1).GetLoginID(), "root");
    EXPECT_EQ(fromRecord.GetEntry(1).GetPasswordKind(), CLocalDatabase::kPasswordBase64);

    // A count no installation has is not allocated.
    CKeyValueData huge;
    huge.Add("databasecount", "2000000000");
    fromRecord.SetColumnValues(huge);
    EXPECT_EQ(fromRecord.GetEntryCount(), 1000);
}

TEST(LocalSystemDatabase, SerialisationTree)
{
    CLocalSystemDatabase empty;
    std::string text = CXmlSerializer::ToXml(empty);
    EXPECT_NE(text.find("<Version>1.2</Version>"), std::string::npos);
    EXPECT_EQ(text.find("DatabaseCount"), std::string::npos);

    CLocalSystemDatabase list;
    list.SetVersion(1.0f);
    list.AddEntry(Entry("a", "h1", 1, "p1"));
    list.AddEntry(Entry("b", "h2", 2, "p2"));
    text = CXmlSerializer::ToXml(list);
    EXPECT_NE(text.find("<DatabaseCount>2</DatabaseCount>"), std::string::npos);

    CLocalSystemDatabase back;
    ASSERT_TRUE(CXmlSerializer::FromXml(text, back));
    EXPECT_FLOAT_EQ(back.GetVersion(), 1.0f);
    ASSERT_EQ(back.GetEntryCount(), 2);
    EXPECT_EQ(ColumnTexts(back.GetEntry(1)), ColumnTexts(list.GetEntry(1)));
    EXPECT_EQ(back.GetEntry(0).GetPasswordKind(), CLocalDatabase::kPasswordBase64);

    // Another root changes nothing; a missing version reads as 1.2.
    ASSERT_TRUE(CXmlSerializer::FromXml("<Other><Version>3</Version></Other>", back));
    EXPECT_EQ(back.GetEntryCount(), 2);
    ASSERT_TRUE(CXmlSerializer::FromXml("<system_database/>", back));
    EXPECT_FLOAT_EQ(back.GetVersion(), 1.2f);
    EXPECT_EQ(back.GetEntryCount(), 0);
}

TEST(LocalSystemDatabase, CopiesAndChangeMarks)
{
    CLocalSystemDatabase list;
    list.AddEntry(Entry("a", "h1", 1, "p1"));
    CLocalSystemDatabase copy;
    ASSERT_TRUE(list.CopyColumnValues(copy));
    ASSERT_EQ(copy.GetEntryCount(), 1);
    EXPECT_EQ(copy.GetEntry(0).GetAddress(), "h1");
    const CLocalSystemDatabase& same = copy;
    copy = same;
    EXPECT_EQ(copy.GetEntryCount(), 1);

    // An entry's change counts as the list's.
    CLocalSystemDatabase loaded(Reply("<Database><Name>x</Name></Database>"), "");
    EXPECT_FALSE(loaded.IsModified());
    loaded.AddEntry(Entry("y", "h", 1, "p"));
    EXPECT_TRUE(loaded.IsModified());
    loaded.ClearModified();
    EXPECT_FALSE(loaded.IsModified());
}

// The list's own changes: the version through its setter, entries added, replaced and removed, each marked
// under "Database<position>" in the change record and told to the listeners; the entries' own columns.
TEST(LocalSystemDatabase, EntriesChangeWithTheirMarks)
{
    CLocalSystemDatabase list;
    std::vector<std::string> told;
    list.AddListenerByCallback(
        [](INotifyPropertyChanged*, const std::string& name, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(name);
        },
        &told);
    list.SetVersion(1.3f);
    EXPECT_EQ(list.GetOriginalValue("Version"), "1.2");
    list.AddEntry(Entry("a", "h1", 1, "p1"));
    list.AddEntry(Entry("b", "h2", 2, "p2"));
    list.AddEntry(Entry("c", "h3", 3, "p3"));
    EXPECT_EQ(list.GetOriginalValue("Database2"), "Added");
    EXPECT_TRUE(list.ReplaceEntry(1, Entry("B", "h2", 2, "p2")));
    EXPECT_EQ(list.GetOriginalValue("Database1"), "Updated");
    EXPECT_FALSE(list.ReplaceEntry(3, Entry("x", "h", 0, "")));
    EXPECT_EQ(told, (std::vector<std::string>{"Version", "Database0", "Database1", "Database2", "Database1"}));

    // In place: a change of the entry itself is the list's entry, with its own change record.
    const std::shared_ptr<CLocalDatabase> third = list.GetEntryInPlace(2);
    ASSERT_NE(third, nullptr);
    third->ClearModified();
    third->SetPort(30);
    EXPECT_EQ(list.GetEntry(2).GetPort(), 30);
    EXPECT_TRUE(list.IsEntryColumnModified(2, "Port"));
    EXPECT_EQ(list.GetEntryOriginalValue(2, "Port"), "3");
    EXPECT_FALSE(list.IsEntryColumnModified(9, "Port"));
    EXPECT_EQ(list.GetEntryOriginalValue(9, "Port"), "");

    // Removals: later entries move down; the mark is made when asked.
    EXPECT_EQ(list.RemoveEntryAt(0, false), "Database0");
    EXPECT_EQ(list.GetOriginalValue("Database0"), "Added");
    ASSERT_EQ(list.GetEntryCount(), 2);
    EXPECT_EQ(list.GetEntry(0).GetEntryName(), "B");
    EXPECT_TRUE(list.RemoveEntry(1));
    EXPECT_EQ(list.GetOriginalValue("Database1"), "Removed");
    EXPECT_EQ(list.RemoveEntryAt(5, true), "");
    EXPECT_FALSE(list.RemoveEntry(5));
    EXPECT_EQ(third->GetEntryName(), "c");  // an entry held in place outlives its removal
    list.RemoveAllEntries();
    EXPECT_EQ(list.GetEntryCount(), 0);
}
