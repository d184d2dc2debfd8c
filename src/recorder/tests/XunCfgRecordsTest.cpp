// The recorder records kept as key paths: the system information record, the event configuration lists with
// their items, and the camera's advanced settings.

#include "core/XmlCfg.h"
#include "recorder/XunCameraAdvanced.h"
#include "recorder/XunEventChannels.h"
#include "recorder/XunSysteminformation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

CXmlCfg ReadCfg(const std::string& xml, const std::vector<std::string>& repeats = {})
{
    CXmlCfg doc;
    EXPECT_TRUE(doc.ToCfg(xml, repeats)) << xml;
    return doc;
}

template <class List>
std::vector<typename List::Key> KeysOf(const List& list)
{
    std::vector<typename List::Key> keys;
    for (const auto& entry : list.GetItems()) {
        keys.push_back(entry.first);
    }
    return keys;
}

// The list written as XML and read back as a recorder's document would be.
template <class List, class Item>
List ThroughText(const List& list)
{
    List back;
    back.LoadFromCfg(ReadCfg(list.ToXmlText(), {Item::kItemElement}));
    return back;
}

}  // namespace

TEST(XunSysteminformation, ReadsTheRecordersReply)
{
    struct Case {
        std::string body;
        std::string version;
        int32_t maxChannel;
        std::string mac;
    };
    const Case cases[] = {
        {"<Version>2.1</Version><MaxChannel>16</MaxChannel><MAC>00:11</MAC><OS>Linux</OS>", "2.1", 16, "00:11"},
        {"<Version>2.2</Version>", "2.2", 0, ""},
        {"<Version/><MaxChannel></MaxChannel>", "", 0, ""},
        {"<MaxChannel>32x</MaxChannel><Mac>aa</Mac>", "", 32, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const CXmlCfg doc = ReadCfg("<System><Information>" + c.body + "</Information></System>");
        for (const std::string& path : {std::string(), std::string("$Other$")}) {
            CXunSysteminformation information;
            information.LoadFromCfg(doc, path, 3);
            EXPECT_EQ(information.GetVersion(), c.version);
            EXPECT_EQ(information.GetMaxChannel(), c.maxChannel);
            EXPECT_EQ(information.GetMAC(), c.mac);
        }
    }
}

TEST(XunSysteminformation, SavedRecordReadsBackWithItsAddress)
{
    CXunSysteminformation information;
    information.SetVersion("3.0");
    information.SetMaxChannel(64);
    information.SetMAC("00:1A:2B:3C:4D:5E");
    information.SetOS("Linux 6");
    CXmlCfg doc;
    information.SaveToCfg(doc, "ignored", 7);
    EXPECT_TRUE(doc.Exists("$System$"));
    EXPECT_TRUE(doc.Exists("$System$$Information$"));
    EXPECT_EQ(doc.GetValue("$System$$Information$$MaxChannel$"), "64");
    // One spelling both ways: the key the recorder's reply uses.
    EXPECT_EQ(doc.GetValue("$System$$Information$$MAC$"), "00:1A:2B:3C:4D:5E");
    EXPECT_FALSE(doc.Exists("$System$$Information$$Mac$"));

    CXunSysteminformation back;
    back.LoadFromCfg(doc, "", 0);
    EXPECT_EQ(back.GetVersion(), "3.0");
    EXPECT_EQ(back.GetMaxChannel(), 64);
    EXPECT_EQ(back.GetMAC(), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(back.GetOS(), "Linux 6");

    // And through the document's XML text.
    CXunSysteminformation again;
    again.LoadFromCfg(ReadCfg(doc.BuildXmlText()), "", 0);
    EXPECT_EQ(again.GetMAC(), "00:1A:2B:3C:4D:5E");
}

TEST(XunEventChannels, ItemsLoadByKeyAndSaveRenumbered)
{
    // Items numbered 3, 1, 2 in the document with Channels 9, 2, 5; two items of channel 4: the later wins.
    const std::string xml = "<Event><AlarmIn>"
                            "<AlarmInItem><Channel>9</Channel><DwellTime>1</DwellTime></AlarmInItem>"
                            "<AlarmInItem><Channel>2</Channel><Actions>beep</Actions></AlarmInItem>"
                            "<AlarmInItem><Channel>5</Channel><Enable>0</Enable></AlarmInItem>"
                            "<AlarmInItem><Channel>4</Channel><Source>a</Source></AlarmInItem>"
                            "<AlarmInItem><Channel>4</Channel><Source>b</Source></AlarmInItem>"
                            "</AlarmIn></Event>";
    CAlarmChannels alarms;
    alarms.LoadFromCfg(ReadCfg(xml, {"AlarmInItem"}));
    EXPECT_EQ(KeysOf(alarms), (std::vector<int32_t>{2, 4, 5, 9}));
    EXPECT_EQ(alarms.GetItems().at(4)->GetSource(), "b");
    // Missing members load 0, not the value of a new item.
    EXPECT_EQ(alarms.GetItems().at(2)->GetEnable(), 0);
    EXPECT_EQ(alarms.GetItems().at(2)->GetDwellTime(), 0);
    EXPECT_EQ(CAlarmChannel().GetEnable(), 1);
    EXPECT_EQ(CAlarmChannel().GetDwellTime(), 5);
    EXPECT_EQ(CMotionChannel().GetDwellTime(), 0);

    CXmlCfg saved;
    saved.Add("$Old$", "gone");
    alarms.SaveToCfg(saved);
    EXPECT_FALSE(saved.Exists("$Old$"));
    EXPECT_EQ(saved.GetValue("$Event$$AlarmIn$$AlarmInItem%1$$Channel$"), "2");
    EXPECT_EQ(saved.GetValue("$Event$$AlarmIn$$AlarmInItem%4$$Channel$"), "9");
    EXPECT_EQ(saved.GetValue("$Event$$AlarmIn$$AlarmInItem%1$$Actions$"), "beep");
    const std::string text = alarms.ToXmlText();
    EXPECT_EQ(text.find("%"), std::string::npos);
    EXPECT_NE(text.find("<AlarmInItem>"), std::string::npos);

    // Saved documents load back as they are, and so does their XML text.
    CAlarmChannels again;
    again.LoadFromCfg(saved);
    EXPECT_EQ(KeysOf(again), KeysOf(alarms));
    const CAlarmChannels fromText = ThroughText<CAlarmChannels, CAlarmChannel>(alarms);
    EXPECT_EQ(KeysOf(fromText), KeysOf(alarms));
    EXPECT_EQ(fromText.GetItems().at(9)->GetDwellTime(), 1);

    // A document read without numbering the item element gives an empty list, dropping the old items.
    again.LoadFromCfg(ReadCfg(xml));
    EXPECT_TRUE(again.GetItems().empty());
}

TEST(XunEventChannels, ManualItemsOrderByChannelThenNumber)
{
    CManualChannels manual;
    for (auto [channel, number] : {std::pair{2, 1}, {1, 5}, {1, 2}}) {
        auto item = std::make_shared<CManualChannel>();
        item->SetChannel(channel);
        item->SetNumber(number);
        manual.SetItem(item);
    }
    using Key = CManualChannel::Key;
    EXPECT_EQ(KeysOf(manual), (std::vector<Key>{{1, 2}, {1, 5}, {2, 1}}));
    CXmlCfg doc;
    manual.SaveToCfg(doc);
    EXPECT_EQ(doc.GetValue("$Event$$Manual$$ManualItem%3$$Type$"), "fire");
    EXPECT_EQ(doc.GetValue("$Event$$Manual$$ManualItem%1$$Type$"), "");
    EXPECT_TRUE(doc.Exists("$Event$$Manual$$ManualItem%1$$Type$"));

    // "Type" in a document has no effect.
    CManualChannels loaded;
    loaded.LoadFromCfg(ReadCfg("<Event><Manual><ManualItem><Channel>3</Channel><Number>2</Number><Type>fire</Type>"
                               "</ManualItem></Manual></Event>",
                               {"ManualItem"}));
    ASSERT_EQ(loaded.GetItems().size(), 1u);
    EXPECT_EQ(loaded.GetItems().begin()->second->GetType(), "");
    EXPECT_EQ(KeysOf(ThroughText<CManualChannels, CManualChannel>(manual)), KeysOf(manual));
}

TEST(XunEventChannels, RestItemsKeyByTypeCode)
{
    struct Case {
        const char* type;
        int32_t code;
    };
    const Case codes[] = {{"", 0},          {"all", 1},         {"temperature", 2},     {"tripwire", 3},
                          {"objdetectothers", 6}, {"TemperatureLow", 7}, {"tampering", 8}, {"objdetect", 11},
                          {"flame", 25},    {"SMOKE", 26},      {"vibration", 27},      {"unknown", 0},
                          {"flames", 0}};
    for (const Case& c : codes) {
        EXPECT_EQ(CRestChannel::GetTypeCode(c.type), c.code) << c.type;
    }

    const std::string xml = "<Event><Rest>"
                            "<RestItem><Channel>1</Channel><Type>flame</Type><Actions>a</Actions></RestItem>"
                            "<RestItem><Channel>1</Channel><Type>FLAME</Type><Actions>b</Actions></RestItem>"
                            "<RestItem><Channel>2</Channel><Type>all</Type></RestItem>"
                            "<RestItem><Channel>1</Channel><Type>odd</Type></RestItem>"
                            "<RestItem><Channel>1</Channel><Type>odder</Type></RestItem>"
                            "<RestItem><Channel>0</Channel><Type>vibration</Type></RestItem>"
                            "</Rest></Event>";
    CRestChannels rest;
    rest.LoadFromCfg(ReadCfg(xml, {"RestItem"}));
    using Key = CRestChannel::Key;
    EXPECT_EQ(KeysOf(rest), (std::vector<Key>{{0, 1}, {1, 2}, {25, 1}, {27, 0}}));
    EXPECT_EQ(rest.GetItems().at({25, 1})->GetActions(), "b");
    EXPECT_EQ(rest.GetItems().at({0, 1})->GetType(), "odder");
    EXPECT_EQ(KeysOf(ThroughText<CRestChannels, CRestChannel>(rest)), KeysOf(rest));
}

TEST(XunEventChannels, ColourConditionsSurviveSaveAndLoad)
{
    auto item = std::make_shared<CColorChannel>();
    item->SetChannel(3);
    item->SetRecordingChannels("3,4");
    XunColorCondition top;
    top.m_Enable = 1;
    top.m_Color1 = "red";
    top.m_Color2 = "blue";
    top.m_Not = 1;
    XunColorCondition vehicle;
    vehicle.m_Color1 = "white";
    item->SetHumanTopCondition(top);
    item->SetVehicleCondition(vehicle);
    CColorChannels colours;
    colours.SetItem(item);

    CXmlCfg doc;
    colours.SaveToCfg(doc);
    EXPECT_EQ(doc.GetValue("$Event$$Color$$ColorItem%1$$VehicleCondition$$Color1$"), "white");
    EXPECT_TRUE(doc.Exists("$Event$$Color$$ColorItem%1$$HumanBottomCondition$"));
    const CColorChannels back = ThroughText<CColorChannels, CColorChannel>(colours);
    ASSERT_EQ(back.GetItems().size(), 1u);
    const CColorChannel& read = *back.GetItems().at(3);
    EXPECT_EQ(read.GetHumanTopCondition(), top);
    EXPECT_EQ(read.GetHumanBottomCondition(), XunColorCondition());
    EXPECT_EQ(read.GetVehicleCondition(), vehicle);
    EXPECT_EQ(read.GetRecordingChannels(), "3,4");
    EXPECT_EQ(read.GetDwellTime(), 0);
}

TEST(XunEventChannels, EmergencyItemAndCameraAdvancedUnderTheirPaths)
{
    CEmergencyRecordItem emergency;
    EXPECT_EQ(emergency.GetRecord(), 0);
    emergency.SetChannel(4);
    emergency.SetTimeout(30);
    emergency.SetExcludeAudio(1);
    CXmlCfg doc;
    emergency.SaveToCfg(doc, "$Emergency$", 2);
    EXPECT_EQ(doc.GetValue("$Emergency$$ChannelItem%2$$Timeout$"), "30");
    CEmergencyRecordItem back;
    back.LoadFromCfg(doc, "$Emergency$", 2);
    EXPECT_EQ(back.GetChannel(), 4);
    EXPECT_EQ(back.GetExcludeAudio(), 1);

    CXunCameraAdvanced advanced;
    advanced.SetReceiveTimeout(15);
    advanced.SetOnvifAuthenticationType("digest");
    CXmlCfg settings;
    advanced.SaveToCfg(settings, "", 0);
    advanced.SaveToCfg(settings, "$Camera%2$", 1);
    EXPECT_EQ(settings.GetValue("$Camera$$Advanced$$ReceiveTimeout$"), "15");
    EXPECT_EQ(settings.GetValue("$Camera%2$$Advanced%1$$OnvifAuthenticationType$"), "digest");
    CXunCameraAdvanced read;
    read.LoadFromCfg(ReadCfg("<Camera><Advanced><ReceiveTimeout></ReceiveTimeout><ReconnectInterval>7"
                             "</ReconnectInterval></Advanced></Camera>"),
                     "", 0);
    EXPECT_EQ(read.GetReceiveTimeout(), 0);
    EXPECT_EQ(read.GetReconnectInterval(), 7);
    EXPECT_EQ(read.GetOnvifAuthenticationType(), "");
}
