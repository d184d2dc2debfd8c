#include "local/ColumnInfo.h"
#include "local/DeviceModelManager.h"
#include "local/LocalScreen.h"

#include "LocalTestSupport.h"
#include "core/XmlCfg.h"
#include "local/LocalFile.h"

#include <gtest/gtest.h>

TEST(LocalScreen, ANewOsdObjectSavedIntoAnEmptyDocument)
{
    CLocalScreenOSD osd;
    CXmlCfg document;
    osd.SaveToCfg(document, "", 0);
    EXPECT_EQ(document.GetValue("$Screen_Etc$$Sequence$$DwellSecond$"), "10");
    EXPECT_EQ(document.GetValue("$Screen_Etc$$OSD$$TextColor$"), "255,255,255");
    EXPECT_EQ(document.GetValue("$Screen_Etc$$OSD$$LIVE$$DisplayRecord$"), "1");
    EXPECT_EQ(document.GetName(document.GetCount() - 1), "$Screen_Etc$$LiveVLossPeriod$");
}

TEST(LocalScreen, FileRoundTripAndReaderDefaults)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/screen_osd.xml";
    CLocalScreenOSD osd;
    osd.SetLiveRecord(0);
    osd.SetTextColor("10,20,30");
    osd.SetPlaybackFPS(1);
    CXmlCfg document;
    osd.SaveToCfg(document, "", 0);
    ASSERT_TRUE(WriteCfgFile(document, path));
    EXPECT_EQ(localtest::XmllintErrors(path), "");
    CXmlCfg parsed;
    ASSERT_TRUE(parsed.ToCfgCore(path));
    CLocalScreenOSD back;
    back.LoadFromCfg(parsed, "", 0);
    EXPECT_EQ(back.GetLiveRecord(), 0);
    EXPECT_EQ(back.GetTextColor(), "10,20,30");
    EXPECT_EQ(back.GetPlaybackFPS(), 1);
    EXPECT_EQ(back.GetDwellSecond(), 10);

    // Empty elements give the reader defaults; missing ones keep the current values.
    CXmlCfg sparse;
    ASSERT_TRUE(sparse.ToCfg("<Screen_Etc><OSD><TextColor/><TextSize>abc</TextSize><CellLineSize/>"
                             "<LIVE><DisplayPTZ></DisplayPTZ></LIVE></OSD></Screen_Etc>"));
    back.LoadFromCfg(sparse, "", 0);
    EXPECT_EQ(back.GetTextColor(), "255,255,255");
    EXPECT_EQ(back.GetTextSize(), 0);
    EXPECT_EQ(back.GetCellLineSize(), 1);
    EXPECT_EQ(back.GetLivePTZ(), 0);
    EXPECT_EQ(back.GetLiveRecord(), 0);

    CLocalScreenVideo video;
    CXmlCfg videoDoc;
    ASSERT_TRUE(videoDoc.ToCfg("<Screen_Video><HWCodec/><LiveBufferingType></LiveBufferingType>"
                               "<KeepLastImage>1</KeepLastImage></Screen_Video>"));
    video.LoadFromCfg(videoDoc, "", 0);
    EXPECT_EQ(video.GetHWCodec(), "");
    EXPECT_EQ(video.GetLiveBufferingType(), 0);
    EXPECT_EQ(video.GetKeepLastImage(), 1);
    EXPECT_EQ(video.GetColumnValues()[2].GetKind(), kColumnBool);
}

TEST(LocalScreen, SettersMarkTheirColumnAndCopiesTakeEverything)
{
    CLocalScreenOSD osd;
    osd.SetShowClockInFullScreen(1);
    EXPECT_TRUE(osd.IsColumnModified("OSD|ShowClockInFullScreen"));
    EXPECT_EQ(osd.GetOriginalValue("OSD|ShowClockInFullScreen"), "0");

    CLocalScreenOSD target;
    osd.SetBgColor("1,2,3");
    ASSERT_TRUE(osd.CopyColumnValues(target));
    EXPECT_EQ(target.GetBgColor(), "1,2,3");
    EXPECT_EQ(target.GetShowClockInFullScreen(), 1);
    CLocalScreenVideo video;
    EXPECT_FALSE(osd.CopyColumnValues(video));
}

TEST(LocalScreen, ColourTexts)
{
    struct Case {
        const char* text;
        uint32_t argb;
        uint32_t colorRef;
    } cases[] = {{"255,0,0", 0xFFFF0000, 0x0000FF}, {"12", 0xFF0C0000, 0x00000C}, {"1,2,3", 0xFF010203, 0x030201},
                 {"256,,-1", 0xFF0000FF, 0xFF0000}, {"", 0xFF000000, 0},        {" 7 ,8x, 9", 0xFF070809, 0x090807}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseColorArgb(c.text), c.argb) << c.text;
        EXPECT_EQ(ParseColorRef(c.text), c.colorRef) << c.text;
    }
}

TEST(ColumnInfo, DefaultsAndListEquality)
{
    CColumnInfo column(3, "Time", 120, CColumnInfo::kFormatCentre);
    EXPECT_EQ(column.HeaderValue, 0);
    EXPECT_EQ(column.SortType, 2);
    EXPECT_EQ(column.Sortable, 1);
    EXPECT_EQ(column.Ascending, 1);

    ColumnInfoList a = {column, CColumnInfo(4, "Camera", 200, CColumnInfo::kFormatLeft)};
    ColumnInfoList b = a;
    EXPECT_EQ(a, b);
    b[1].Ascending = 0;
    EXPECT_NE(a, b);
    b = a;
    b[0].Title = "time";
    EXPECT_NE(a, b);
    b = a;
    b.pop_back();
    EXPECT_NE(a, b);
}

TEST(DeviceModelManager, LookupsAreExactAndEmptyAfterClear)
{
    CDeviceModelManager models;
    EXPECT_EQ(models.GetModelFlag("ONVIF", "Generic"), 0);
    models.AddModel({"ONVIF", "Generic", 7});
    ASSERT_TRUE(models.FindModel("ONVIF", "Generic"));
    EXPECT_EQ(models.GetModelFlag("ONVIF", "Generic"), 7);
    EXPECT_FALSE(models.FindModel("onvif", "Generic"));
    EXPECT_EQ(models.GetModelFlag("ONVIF", "generic"), 0);
    models.Clear();
    EXPECT_FALSE(models.FindModel("ONVIF", "Generic"));
    // The process-wide table starts empty: the client fills nothing.
    EXPECT_EQ(CDeviceModelManager::GetInstance().GetModelFlag("ONVIF", "Generic"), 0);
}
