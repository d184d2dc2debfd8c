#include "local/LocalSettings.h"

#include "LocalTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

TEST(LocalSettings, WithoutAFileGettersGiveDefaultsAndSettersStoreButReportFalse)
{
    CLocalSettings store;
    EXPECT_EQ(store.GetInt(1, "Missing", 7), 7);
    EXPECT_FALSE(store.SetInt(1, "Count", 3));
    EXPECT_EQ(store.GetInt(1, "Count", 7), 3);
}

TEST(LocalSettings, ValuesAreReadAsTheirTextsAllow)
{
    CLocalSettings store;
    store.SetString(1, "Mixed", "12abc");
    store.SetString(1, "Word", "abc");
    store.SetString(1, "Empty", "");
    store.SetBool(1, "Flag", true);
    store.SetDouble(1, "Third", 1.0 / 3.0);
    store.SetFloat(1, "Float", 0.25f);
    store.SetUInt(1, "Big", 4000000000u);
    store.SetString(1, "Minus", "-1");
    EXPECT_EQ(store.GetInt(1, "Mixed", 5), 12);
    // A text that is not empty never gives the default, even when it holds no number.
    EXPECT_EQ(store.GetInt(1, "Word", 5), 0);
    EXPECT_EQ(store.GetInt(1, "Empty", 5), 5);
    EXPECT_EQ(store.GetString(1, "Empty", "dflt"), "dflt");
    EXPECT_TRUE(store.GetBool(1, "Empty", true));
    EXPECT_EQ(store.GetString(1, "Flag", ""), "1");
    EXPECT_TRUE(store.GetBool(1, "Flag", false));
    EXPECT_EQ(store.GetDouble(1, "Third", 0), 1.0 / 3.0);
    EXPECT_EQ(store.GetFloat(1, "Float", 0), 0.25f);
    EXPECT_EQ(store.GetUInt(1, "Big", 0), 4000000000u);
    EXPECT_EQ(store.GetUInt(1, "Minus", 0), 4294967295u);
    // Keys differ by case; categories apart.
    store.SetInt(2, "key", 1);
    store.SetInt(2, "Key", 2);
    EXPECT_EQ(store.GetInt(2, "key", 0), 1);
    EXPECT_EQ(store.GetInt(2, "Key", 0), 2);
    EXPECT_EQ(store.GetInt(3, "key", 9), 9);
}

TEST(LocalSettings, UserSettingsFileIsWrittenAndReadBackEqual)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/UserSettings.xml";
    {
        CLocalUserSettings store;
        store.Load(path);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(store.SetString(3, "TargetFolder", "/srv/export <&> \"x\""));
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_TRUE(store.SetBool(3, "UseDeviceNameFolder", true));
        EXPECT_TRUE(store.SetInt(0, "Zero", -4));
        EXPECT_TRUE(store.SetDouble(10, "Pi", 3.141592653589793));
        EXPECT_TRUE(store.SetString(3, "FileName", "\xEA\xB0\x80 [N]_[P]"));
    }
    EXPECT_EQ(localtest::XmllintErrors(path), "");
    const std::string text = zemtest::ReadFile(path);
    // Ascending category, then key.
    EXPECT_LT(text.find("<Name>Zero</Name>"), text.find("<Name>FileName</Name>"));
    EXPECT_LT(text.find("<Name>FileName</Name>"), text.find("<Name>TargetFolder</Name>"));
    EXPECT_LT(text.find("<Name>UseDeviceNameFolder</Name>"), text.find("<Name>Pi</Name>"));

    CLocalUserSettings back;
    back.Load(path);
    EXPECT_EQ(back.GetString(3, "TargetFolder", ""), "/srv/export <&> \"x\"");
    EXPECT_TRUE(back.GetBool(3, "UseDeviceNameFolder", false));
    EXPECT_EQ(back.GetInt(0, "Zero", 0), -4);
    EXPECT_EQ(back.GetDouble(10, "Pi", 0), 3.141592653589793);
    EXPECT_EQ(back.GetString(3, "FileName", ""), "\xEA\xB0\x80 [N]_[P]");
    EXPECT_EQ(back.GetFilePath(), path);
}

TEST(LocalSettings, LoadingReplacesEverythingAndSkipsEntriesWithoutName)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/s.xml";
    localtest::WriteText(path, "<Settings>"
                               "<Setting><Category>1</Category><Name>A</Name><Value>first</Value></Setting>"
                               "<Setting><Category>1</Category><Name></Name><Value>dropped</Value></Setting>"
                               "<Setting><Category>1</Category><Name>A</Name><Value>second</Value></Setting>"
                               "<Setting><Name>NoCategory</Name><Value>v</Value></Setting>"
                               "</Settings>");
    CLocalSettings store;
    store.SetInt(9, "Earlier", 1);
    store.Load(path);
    EXPECT_EQ(store.GetString(1, "A", ""), "second");
    EXPECT_EQ(store.GetString(1, "", "none"), "none");
    EXPECT_EQ(store.GetString(0, "NoCategory", ""), "v");
    EXPECT_EQ(store.GetInt(9, "Earlier", 0), 0);
}

TEST(LocalSettings, AMalformedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/UserSettings.xml";
    const std::string broken = "<Settings><Setting><Name>A</Name>";
    localtest::WriteText(path, broken);
    CLocalSettings store;
    store.Load(path);
    EXPECT_EQ(store.GetString(0, "A", "none"), "none");
    EXPECT_EQ(zemtest::ReadFile(path + ".bad"), broken);
    EXPECT_TRUE(store.SetString(0, "B", "b"));
    CLocalSettings back;
    back.Load(path);
    EXPECT_EQ(back.GetString(0, "B", ""), "b");
}

TEST(LocalSettings, AFailedWriteKeepsTheValueInMemory)
{
    zemtest::TempDir dir;
    CLocalSettings store;
    store.Load(dir.Path() + "/no/such/folder/s.xml");
    EXPECT_FALSE(store.SetInt(1, "A", 2));
    EXPECT_EQ(store.GetInt(1, "A", 0), 2);
    EXPECT_FALSE(store.SaveAs(dir.Path() + "/no/such/folder/s.xml"));
}
