// Entities filled from a management-server XML row.

#include "DataTestSupport.h"

#include "data/EntityFromXml.h"
#include "data/tests/TBLDataDevice.h"

#include <gtest/gtest.h>

TEST(EntityFromXml, EveryColumnIsSetFromItsElement)
{
    CTBLDataDevice device;
    device.SetPort(80);
    device.SetBitrate(77);
    const std::string text = "<?xml version=\"1.0\"?><Application><DeviceID>12</DeviceID>"
                             "<name>R&amp;D &lt;1&gt; &quot;q&quot; &apos;s&apos;</name><Gain>2.5</Gain>"
                             "<Note>&amp;lt;</Note><TotalBytes>5000000000</TotalBytes></Application>";
    ASSERT_TRUE(ReadEntityFromXml(text, &device));
    EXPECT_EQ(device.GetKey(), 12);
    EXPECT_EQ(device.GetNameColumn(), "R&D <1> \"q\" 's'");
    EXPECT_DOUBLE_EQ(device.GetGain(), 2.5);
    EXPECT_EQ(device.GetTotalBytes(), 5000000000);
    // Columns without an element take what an empty text gives.
    EXPECT_EQ(device.GetPort(), 0);
    EXPECT_EQ(device.GetBitrate(), 0u);
}

TEST(EntityFromXml, EntitiesAreDecodedOnce)
{
    CTBLDataDevice device;
    ASSERT_TRUE(ReadEntityFromXml("<row><Name>&amp;lt;b&amp;gt;</Name></row>", &device));
    EXPECT_EQ(device.GetNameColumn(), "&lt;b&gt;");
}

TEST(EntityFromXml, TextThatIsNotXmlLeavesTheEntity)
{
    CTBLDataDevice device;
    device.SetNameColumn("kept");
    device.SetPort(81);
    EXPECT_FALSE(ReadEntityFromXml("not xml <", &device));
    EXPECT_FALSE(ReadEntityFromXml("", &device));
    EXPECT_EQ(device.GetNameColumn(), "kept");
    EXPECT_EQ(device.GetPort(), 81);
    EXPECT_TRUE(ReadEntityFromXml("<row/>", nullptr));
}
