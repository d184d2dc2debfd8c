#include "entity/ExportCameraData.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"
#include "entity/tests/SerializationTestSupport.h"

#include <gtest/gtest.h>

TEST(SerializationInfo, ValuesKeepOrderAndRepeatedKeys)
{
    CSerializationInfo node("n");
    node.AddValue("a", "1");
    node.AddIntValue("b", -2);
    node.AddValue("a", "3");
    node.AddUIntValue("u", 4294967295u);
    node.AddInt64Value("i", -9000000000);
    node.AddFloatValue("f", 1234567.0f);
    node.AddDoubleValue("d", 0.1);
    node.AddDoubleValue("e", 1.0 / 3.0);
    EXPECT_EQ(node.GetValueCount(), 8);
    EXPECT_EQ(node.FindValueIndex("a"), 0);
    EXPECT_EQ(node.FindValueIndex("A"), -1);
    EXPECT_EQ(node.GetValueKey(2), "a");
    EXPECT_EQ(node.GetValueText(2), "3");
    EXPECT_EQ(node.GetTextValue("b"), "-2");
    EXPECT_EQ(node.GetTextValue("u"), "4294967295");
    EXPECT_EQ(node.GetTextValue("i"), "-9000000000");
    EXPECT_EQ(node.GetTextValue("f"), "1.23457e+06");
    EXPECT_EQ(node.GetTextValue("d"), "0.1");
    EXPECT_EQ(std::stod(node.GetTextValue("e")), 1.0 / 3.0);
    EXPECT_EQ(node.GetTextValue("missing", "dflt"), "dflt");
    EXPECT_EQ(node.GetValueText(99), "");
}

TEST(SerializationInfo, BoolValues)
{
    CSerializationInfo node;
    node.AddValue("one", "1");
    node.AddValue("true", "true");
    node.AddValue("zeroone", "01");
    EXPECT_TRUE(node.GetBoolValue("one", false));
    EXPECT_FALSE(node.GetBoolValue("true", true));
    EXPECT_FALSE(node.GetBoolValue("zeroone", true));
    EXPECT_TRUE(node.GetBoolValue("missing", true));
    EXPECT_FALSE(node.GetBoolValue("missing", false));
}

TEST(SerializationInfo, ChildrenAndListItems)
{
    CSerializationInfo root("root");
    EXPECT_EQ(root.GetFirstChild(), nullptr);
    CSerializationInfo* first = root.GetChild();
    EXPECT_EQ(root.GetChild(), first);
    EXPECT_EQ(first->GetParent(), &root);
    EXPECT_EQ(first->GetDepth(), 1);
    first->SetName("a");
    CSerializationInfo* second = first->AddListItem();
    second->SetName("b");
    // Called on the head, the new item goes after the chain's last node.
    CSerializationInfo* third = first->AddListItem();
    third->SetName("c");
    EXPECT_EQ(second->GetNext(), third);
    EXPECT_EQ(third->GetParent(), &root);
    EXPECT_EQ(third->GetDepth(), 1);
    root.AddChild()->SetName("d");
    EXPECT_EQ(third->GetNext()->GetName(), "d");
    CSerializationInfo* grandchild = third->GetChild();
    EXPECT_EQ(grandchild->GetDepth(), 2);
    EXPECT_EQ(DumpTree(&root), "root{}[a{} b{} c{}[{}] d{}]");
}

TEST(SerializationInfo, LongListsAreFreedWithoutDeepRecursion)
{
    auto root = std::make_unique<CSerializationInfo>("root");
    CSerializationInfo* last = root->GetChild();
    for (int i = 0; i < 200000; ++i) {
        last = last->AddListItem();
    }
    root.reset();
    SUCCEED();
}

TEST(ExportCameraData, WritesItsValuesAndReadsOnlyItsNode)
{
    CExportCameraData camera;
    camera.SetCameraID(7);
    camera.SetCameraName("Gate <1>");
    camera.SetXunID(2);
    camera.SetXunChannel(5);
    CExportCameraData copy;
    copy = camera;
    EXPECT_EQ(copy.GetCameraName(), "Gate <1>");
    EXPECT_EQ(CXmlSerializer::ToXml(copy),
              "<?xml version=\"1.0\"?>\r\n<Camera>\r\n\t<id>7</id>\r\n\t<name>Gate &lt;1&gt;</name>\r\n"
              "\t<xunid>2</xunid>\r\n\t<xunchannel>5</xunchannel>\r\n\t<datastoreid>0</datastoreid>\r\n"
              "</Camera>\r\n");

    CExportCameraData read;
    ASSERT_TRUE(CXmlSerializer::FromXml("<camera><ID>9</ID><name>x</name><xunid>abc</xunid></camera>", read));
    EXPECT_EQ(read.GetCameraID(), 9);
    EXPECT_EQ(read.GetCameraName(), "x");
    EXPECT_EQ(read.GetXunID(), 0);
    EXPECT_EQ(read.GetXunChannel(), 0);

    CExportCameraData other;
    other.SetCameraID(3);
    ASSERT_TRUE(CXmlSerializer::FromXml("<Task><id>9</id></Task>", other));
    EXPECT_EQ(other.GetCameraID(), 3);
}
