// The analytics display settings file: written and read back, the element tree of the file, and what
// reading a partial or foreign file does.

#include "analytics/catalogues/QelUserSettings.h"
#include "core/XmlCfg.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string QelWrite(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    return path;
}

void QelExpectSame(const CQelUserSettings& a, const CQelUserSettings& b)
{
    EXPECT_EQ(a.FontSize, b.FontSize);
    EXPECT_EQ(a.LineWidth, b.LineWidth);
    EXPECT_EQ(a.NormalColor, b.NormalColor);
    EXPECT_EQ(a.EmphasizingColor, b.EmphasizingColor);
    EXPECT_EQ(a.PlaybackSecondsAgo, b.PlaybackSecondsAgo);
    EXPECT_EQ(a.LastEventSelected, b.LastEventSelected);
    const auto& r1 = a.ROIAppearance;
    const auto& r2 = b.ROIAppearance;
    EXPECT_EQ(r1.LineWidth, r2.LineWidth);
    EXPECT_EQ(r1.LineColor, r2.LineColor);
    EXPECT_EQ(r1.FillColor, r2.FillColor);
    EXPECT_EQ(r1.LineOpacity, r2.LineOpacity);
    EXPECT_EQ(r1.FillOpacity, r2.FillOpacity);
    EXPECT_EQ(r1.InvertedLineColor, r2.InvertedLineColor);
    EXPECT_EQ(r1.InvertedFillColor, r2.InvertedFillColor);
    EXPECT_EQ(r1.InvertedLineOpacity, r2.InvertedLineOpacity);
    EXPECT_EQ(r1.InvertedFillOpacity, r2.InvertedFillOpacity);
    EXPECT_EQ(a.LCAppearance.NumberTextSize, b.LCAppearance.NumberTextSize);
    EXPECT_EQ(a.LCAppearance.NumberTextColor, b.LCAppearance.NumberTextColor);
    EXPECT_EQ(a.LCAppearance.NumberTextBgColor, b.LCAppearance.NumberTextBgColor);
    ASSERT_EQ(a.GetChannelSettings().size(), b.GetChannelSettings().size());
    for (const auto& [key, channel] : b.GetChannelSettings()) {
        const auto& other = a.GetChannelSettings().at(key);
        EXPECT_EQ(other.DataStoreID, channel.DataStoreID);
        EXPECT_EQ(other.QelDeviceID, channel.QelDeviceID);
        EXPECT_EQ(other.MetaShowType, channel.MetaShowType);
        EXPECT_EQ(other.PBMetaShowType, channel.PBMetaShowType);
        EXPECT_EQ(other.ShowAllObject, channel.ShowAllObject);
    }
    ASSERT_EQ(a.EventSettingMap.size(), b.EventSettingMap.size());
    for (const auto& [id, event] : b.EventSettingMap) {
        const auto& other = a.EventSettingMap.at(id);
        EXPECT_EQ(other.IntelligentEventID, event.IntelligentEventID);
        EXPECT_EQ(other.Enable, event.Enable);
        EXPECT_EQ(other.Alarm, event.Alarm);
        EXPECT_EQ(other.Priority, event.Priority);
        EXPECT_EQ(other.ScheduleID, event.ScheduleID);
    }
}

TEST(QelUserSettingsTest, FreshSettingsWrittenAndReadBack)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/QelUserSettings.xml";
    CQelUserSettings written;
    ASSERT_TRUE(written.Load(path));  // no file yet: the defaults stay
    ASSERT_TRUE(written.Save());

    CXmlCfg file;
    ASSERT_TRUE(file.ToCfgCore(path, {"ChannelSetting", "EventSetting"}));
    const std::pair<const char*, const char*> values[] = {
        {"$QelUserSettings$$FontSize$", "14"},
        {"$QelUserSettings$$NormalColor$", "00FF00"},
        {"$QelUserSettings$$PlaybackSecondsAgo$", "2"},
        {"$QelUserSettings$$QelUserSetting$$ROIAppearance$$LineColor$", "4F77AF"},
        {"$QelUserSettings$$QelUserSetting$$ROIAppearance$$InvertedFillOpacity$", "128"},
        {"$QelUserSettings$$QelUserSetting$$LCAppearance$$NumberTextBgColor$", "000000"},
        {"$QelUserSettings$$LastEventSetting$$LastEventSelected$", "0"},
        {"$QelUserSettings$$LastEventSetting$$EventSetting$", "1"},
        {"$QelUserSettings$$LastEventSetting$$EventSetting%1$$Enable$", "1"},
    };
    for (const auto& [key, value] : values) {
        EXPECT_EQ(file.GetValue(key), value) << key;
    }

    CQelUserSettings read;
    read.FontSize = 99;
    ASSERT_TRUE(read.Load(path));
    QelExpectSame(read, written);
}

TEST(QelUserSettingsTest, EditedSettingsWrittenAndReadBack)
{
    zemtest::TempDir dir;
    CQelUserSettings written;
    written.Load(dir.Path() + "/QelUserSettings.xml");
    written.FontSize = 18;
    written.LineWidth = 3;
    written.NormalColor = "112233";
    written.EmphasizingColor = "A0B0C0";
    written.PlaybackSecondsAgo = 10;
    written.LastEventSelected = 7;
    written.ROIAppearance.LineWidth = 4;
    written.ROIAppearance.FillColor = "FFEEDD";
    written.ROIAppearance.InvertedLineOpacity = 17;
    written.LCAppearance.NumberTextSize = 20;
    written.LCAppearance.NumberTextColor = "00FFFF";
    written.SetMetaShowType({1, 12}, 2);
    written.SetShowAllObject({1, 12}, true);
    written.SetPBMetaShowType({2, 3}, 1);
    written.EventSettingMap[7].IntelligentEventID = 7;
    written.EventSettingMap[7].Enable = false;
    written.EventSettingMap[7].Priority = 3;
    written.EventSettingMap[9].IntelligentEventID = 9;
    written.EventSettingMap[9].Alarm = false;
    written.EventSettingMap[9].ScheduleID = 4;
    ASSERT_TRUE(written.Save());

    CQelUserSettings read;
    ASSERT_TRUE(read.Load(written.GetFilePath()));
    QelExpectSame(read, written);
    EXPECT_EQ(read.GetMetaShowType({1, 12}), 2);
    EXPECT_TRUE(read.GetShowAllObject({1, 12}));
    EXPECT_EQ(read.GetPBMetaShowType({2, 3}), 1);
}

TEST(QelUserSettingsTest, PartialAndForeignFiles)
{
    zemtest::TempDir dir;
    const std::string partial = QelWrite(dir.Path() + "/partial.xml",
        "<QelUserSettings><FontSize>20</FontSize>"
        "<QelUserSetting><ROIAppearance><LineWidth>3</LineWidth></ROIAppearance>"
        "<ChannelSetting><DataStoreID>1</DataStoreID><QelDeviceID>0</QelDeviceID><MetaShowType>5</MetaShowType>"
        "</ChannelSetting>"
        "<ChannelSetting><DataStoreID>1</DataStoreID><QelDeviceID>8</QelDeviceID><ShowAllObject>true</ShowAllObject>"
        "</ChannelSetting></QelUserSetting>"
        "<LastEventSetting><EventSetting><IntelligentEventID>4</IntelligentEventID><Priority>2</Priority>"
        "</EventSetting></LastEventSetting></QelUserSettings>");
    CQelUserSettings settings;
    settings.SetMetaShowType({5, 5}, 1);  // not in the file: stays
    ASSERT_TRUE(settings.Load(partial));
    EXPECT_EQ(settings.FontSize, 20);
    EXPECT_EQ(settings.LineWidth, 0);
    EXPECT_EQ(settings.ROIAppearance.LineWidth, 3);
    // Keys the element leaves out keep their defaults, so the regions stay visible.
    EXPECT_EQ(settings.ROIAppearance.LineColor, "4F77AF");
    EXPECT_EQ(settings.ROIAppearance.FillOpacity, 64);
    EXPECT_EQ(settings.ROIAppearance.InvertedLineOpacity, 128);
    EXPECT_EQ(settings.GetChannelSettings().size(), 2u);  // device 0 ignored
    EXPECT_EQ(settings.GetMetaShowType({1, 0}), 0);
    EXPECT_FALSE(settings.GetShowAllObject({1, 8}));  // only "1" is true
    EXPECT_EQ(settings.GetMetaShowType({5, 5}), 1);
    ASSERT_EQ(settings.EventSettingMap.size(), 2u);  // event 0 stays
    EXPECT_TRUE(settings.EventSettingMap.at(4).Enable);
    EXPECT_TRUE(settings.EventSettingMap.at(4).Alarm);
    EXPECT_EQ(settings.EventSettingMap.at(4).Priority, 2);

    const std::string foreign =
        QelWrite(dir.Path() + "/foreign.xml", "<UserSettings><FontSize>30</FontSize></UserSettings>");
    ASSERT_TRUE(settings.Load(foreign));
    EXPECT_EQ(settings.FontSize, 20);
    EXPECT_EQ(settings.GetFilePath(), foreign);

    const std::string broken = QelWrite(dir.Path() + "/broken.xml", "<QelUserSettings><FontSize>");
    settings.Load(broken);
    EXPECT_EQ(settings.FontSize, 20);
}

TEST(QelUserSettingsTest, ChannelSettingsAndColours)
{
    CQelUserSettings settings;
    EXPECT_EQ(settings.GetMetaShowType({3, 4}), 0);
    settings.SetMetaShowType({3, 4}, 2);
    const auto& channel = settings.GetChannelSettings().at({3, 4});
    EXPECT_EQ(channel.DataStoreID, 3);
    EXPECT_EQ(channel.QelDeviceID, 4);
    EXPECT_EQ(channel.MetaShowType, 2);
    EXPECT_EQ(channel.PBMetaShowType, 0);
    EXPECT_FALSE(channel.ShowAllObject);

    EXPECT_EQ(settings.ROIAppearance.GetLineColorRef(), 0x00AF774Fu);
    EXPECT_EQ(settings.ROIAppearance.GetFillColorRef(), 0x00FFEC1Bu);
    EXPECT_EQ(settings.GetNormalColorRef(), 0x0000FF00u);
    EXPECT_EQ(settings.GetEmphasizingColorRef(), 0x000000FFu);
    EXPECT_EQ(settings.LCAppearance.GetNumberTextColorRef(), 0x00FFFFFFu);
    const std::pair<const char*, uint32_t> colours[] = {
        {"4F77AF", 0x00AF774F}, {"", 0}, {"zz", 0}, {"12", 0x00120000}, {"ff00Gx", 0x0000FF00}};
    for (const auto& [text, ref] : colours) {
        EXPECT_EQ(QelColorTextToColorRef(text), ref) << text;
    }
    EXPECT_EQ(QelColorRefToText(0x00AF774F), "4F77AF");
    EXPECT_EQ(QelColorRefToText(0), "000000");
}

}  // namespace
