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
    EXPECT_EQ(a.GetFontSize(), b.GetFontSize());
    EXPECT_EQ(a.GetLineWidth(), b.GetLineWidth());
    EXPECT_EQ(a.GetNormalColor(), b.GetNormalColor());
    EXPECT_EQ(a.GetEmphasizingColor(), b.GetEmphasizingColor());
    EXPECT_EQ(a.GetPlaybackSecondsAgo(), b.GetPlaybackSecondsAgo());
    EXPECT_EQ(a.GetLastEventSelected(), b.GetLastEventSelected());
    const auto& r1 = a.GetROIAppearance();
    const auto& r2 = b.GetROIAppearance();
    EXPECT_EQ(r1.GetLineWidth(), r2.GetLineWidth());
    EXPECT_EQ(r1.GetLineColor(), r2.GetLineColor());
    EXPECT_EQ(r1.GetFillColor(), r2.GetFillColor());
    EXPECT_EQ(r1.GetLineOpacity(), r2.GetLineOpacity());
    EXPECT_EQ(r1.GetFillOpacity(), r2.GetFillOpacity());
    EXPECT_EQ(r1.GetInvertedLineColor(), r2.GetInvertedLineColor());
    EXPECT_EQ(r1.GetInvertedFillColor(), r2.GetInvertedFillColor());
    EXPECT_EQ(r1.GetInvertedLineOpacity(), r2.GetInvertedLineOpacity());
    EXPECT_EQ(r1.GetInvertedFillOpacity(), r2.GetInvertedFillOpacity());
    EXPECT_EQ(a.GetLCAppearance().GetNumberTextSize(), b.GetLCAppearance().GetNumberTextSize());
    EXPECT_EQ(a.GetLCAppearance().GetNumberTextColor(), b.GetLCAppearance().GetNumberTextColor());
    EXPECT_EQ(a.GetLCAppearance().GetNumberTextBgColor(), b.GetLCAppearance().GetNumberTextBgColor());
    ASSERT_EQ(a.GetChannelSettings().size(), b.GetChannelSettings().size());
    for (const auto& [key, channel] : b.GetChannelSettings()) {
        const auto& other = a.GetChannelSettings().at(key);
        EXPECT_EQ(other.GetDataStoreID(), channel.GetDataStoreID());
        EXPECT_EQ(other.GetQelDeviceID(), channel.GetQelDeviceID());
        EXPECT_EQ(other.GetMetaShowType(), channel.GetMetaShowType());
        EXPECT_EQ(other.GetPBMetaShowType(), channel.GetPBMetaShowType());
        EXPECT_EQ(other.GetShowAllObject(), channel.GetShowAllObject());
    }
    ASSERT_EQ(a.GetEventSettingMap().size(), b.GetEventSettingMap().size());
    for (const auto& [id, event] : b.GetEventSettingMap()) {
        const auto& other = a.GetEventSettingMap().at(id);
        EXPECT_EQ(other.GetIntelligentEventID(), event.GetIntelligentEventID());
        EXPECT_EQ(other.GetEnable(), event.GetEnable());
        EXPECT_EQ(other.GetAlarm(), event.GetAlarm());
        EXPECT_EQ(other.GetPriority(), event.GetPriority());
        EXPECT_EQ(other.GetScheduleID(), event.GetScheduleID());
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
    read.SetFontSize(99);
    ASSERT_TRUE(read.Load(path));
    QelExpectSame(read, written);
}

TEST(QelUserSettingsTest, EditedSettingsWrittenAndReadBack)
{
    zemtest::TempDir dir;
    CQelUserSettings written;
    written.Load(dir.Path() + "/QelUserSettings.xml");
    written.SetFontSize(18);
    written.SetLineWidth(3);
    written.SetNormalColor("112233");
    written.SetEmphasizingColor("A0B0C0");
    written.SetPlaybackSecondsAgo(10);
    written.SetLastEventSelected(7);
    CQelUserSettings::CROIAppearance roi = written.GetROIAppearance();
    roi.SetLineWidth(4);
    roi.SetFillColor("FFEEDD");
    roi.SetInvertedLineOpacity(17);
    written.SetROIAppearance(roi);
    CQelUserSettings::CLCAppearance counter = written.GetLCAppearance();
    counter.SetNumberTextSize(20);
    counter.SetNumberTextColor("00FFFF");
    written.SetLCAppearance(counter);
    written.SetMetaShowType({1, 12}, 2);
    written.SetShowAllObject({1, 12}, true);
    written.SetPBMetaShowType({2, 3}, 1);
    CQelUserSettings::EventSettings events = written.GetEventSettingMap();
    events[7].SetIntelligentEventID(7);
    events[7].SetEnable(false);
    events[7].SetPriority(3);
    events[9].SetIntelligentEventID(9);
    events[9].SetAlarm(false);
    events[9].SetScheduleID(4);
    written.SetEventSettingMap(events);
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
    EXPECT_EQ(settings.GetFontSize(), 20);
    EXPECT_EQ(settings.GetLineWidth(), 0);
    // Keys a nested element leaves out read 0, or empty for a colour.
    const CQelUserSettings::CROIAppearance& roi = settings.GetROIAppearance();
    EXPECT_EQ(roi.GetLineWidth(), 3);
    for (const std::string& colour :
         {roi.GetLineColor(), roi.GetFillColor(), roi.GetInvertedLineColor(), roi.GetInvertedFillColor()}) {
        EXPECT_EQ(colour, "");
    }
    for (int32_t opacity :
         {roi.GetLineOpacity(), roi.GetFillOpacity(), roi.GetInvertedLineOpacity(), roi.GetInvertedFillOpacity()}) {
        EXPECT_EQ(opacity, 0);
    }
    EXPECT_EQ(settings.GetChannelSettings().size(), 2u);  // device 0 ignored
    EXPECT_EQ(settings.GetMetaShowType({1, 0}), 0);
    EXPECT_FALSE(settings.GetShowAllObject({1, 8}));  // only "1" is true
    EXPECT_EQ(settings.GetMetaShowType({5, 5}), 1);
    ASSERT_EQ(settings.GetEventSettingMap().size(), 2u);  // event 0 stays
    EXPECT_FALSE(settings.GetEventSettingMap().at(4).GetEnable());  // absent: false
    EXPECT_FALSE(settings.GetEventSettingMap().at(4).GetAlarm());
    EXPECT_EQ(settings.GetEventSettingMap().at(4).GetPriority(), 2);

    const std::string foreign =
        QelWrite(dir.Path() + "/foreign.xml", "<UserSettings><FontSize>30</FontSize></UserSettings>");
    ASSERT_TRUE(settings.Load(foreign));
    EXPECT_EQ(settings.GetFontSize(), 20);
    EXPECT_EQ(settings.GetFilePath(), foreign);

    const std::string broken = QelWrite(dir.Path() + "/broken.xml", "<QelUserSettings><FontSize>");
    settings.Load(broken);
    EXPECT_EQ(settings.GetFontSize(), 20);
}

TEST(QelUserSettingsTest, ChannelSettingsAndColours)
{
    CQelUserSettings settings;
    EXPECT_EQ(settings.GetMetaShowType({3, 4}), 0);
    settings.SetMetaShowType({3, 4}, 2);
    const auto& channel = settings.GetChannelSettings().at({3, 4});
    EXPECT_EQ(channel.GetDataStoreID(), 3);
    EXPECT_EQ(channel.GetQelDeviceID(), 4);
    EXPECT_EQ(channel.GetMetaShowType(), 2);
    EXPECT_EQ(channel.GetPBMetaShowType(), 0);
    EXPECT_FALSE(channel.GetShowAllObject());

    EXPECT_EQ(settings.GetROIAppearance().GetLineColorRef(), 0x00AF774Fu);
    EXPECT_EQ(settings.GetROIAppearance().GetFillColorRef(), 0x00FFEC1Bu);
    EXPECT_EQ(settings.GetNormalColorRef(), 0x0000FF00u);
    EXPECT_EQ(settings.GetEmphasizingColorRef(), 0x000000FFu);
    EXPECT_EQ(settings.GetLCAppearance().GetNumberTextColorRef(), 0x00FFFFFFu);
    const std::pair<const char*, uint32_t> colours[] = {
        {"4F77AF", 0x00AF774F}, {"", 0}, {"zz", 0}, {"12", 0x00120000}, {"ff00Gx", 0x0000FF00}};
    for (const auto& [text, ref] : colours) {
        EXPECT_EQ(QelColorTextToColorRef(text), ref) << text;
    }
    EXPECT_EQ(QelColorRefToText(0x00AF774F), "4F77AF");
    EXPECT_EQ(QelColorRefToText(0), "000000");
}

}  // namespace
