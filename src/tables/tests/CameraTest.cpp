// The camera's own answers that need no database: device-kind codes, PTZ control, the description text,
// tree-node answers, copies and the plain password.
#include "TablesTestSupport.h"

#include "core/PathEnvironments.h"
#include "core/LogTime.h"
#include "core/StrList.h"
#include "core/StringCipher.h"
#include "core/TokenList.h"
#include "tables/devices/TBLCamera.h"

#include <gtest/gtest.h>

namespace {

// A store that knows how the database keeps passwords, as the client's own store does.
class CameraPasswordStore : public CDataStore, public IStoredPasswordForm {
public:
    explicit CameraPasswordStore(bool encrypted) : m_encrypted(encrypted) {}
    bool GetPasswordEncrypted() override { return m_encrypted; }

private:
    bool m_encrypted;
};

}  // namespace

TEST(Camera, DeviceKindCodesFollowTheDeviceType)
{
    struct Case {
        const char* deviceType;
        int32_t xunNo;
        int32_t code;
    };
    const Case cases[] = {
        {"PTZ", 1, 3},          {"ptz", -1, 3},    {"Dome", 1, 4},    {"DOME", 1, 4},  {"Video Server", 1, 5},
        {"video server", 0, 5}, {"Box", 1, 2},     {"NVR", 1, 6},     {"DUVEN", 1, 7}, {"jov", 1, 8},
        {"Bullet", -1, 15},     {"Bullet", 0, 15}, {"Bullet", 4, 0},  {"", 1, 0},      {"Box ", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deviceType) + " on " + std::to_string(c.xunNo));
        CTBLCamera camera;
        camera.SetDeviceType(c.deviceType);
        camera.SetXunNo(c.xunNo);
        EXPECT_EQ(camera.GetNodeKind(), c.code);
        EXPECT_EQ(camera.IsCameraDeviceKind(), c.code >= 2 && c.code <= 5);
    }
}

TEST(Camera, PtzControlIsTheColumnElseTheDeviceType)
{
    struct Case {
        const char* deviceType;
        int32_t control;
        bool ptz;
    };
    const Case cases[] = {
        {"PTZ", -1, false},        {"PTZ", 0, true},           {"PTZ", 2, true},
        {"video server", -1, false}, {"video server", 0, true}, {"video server", 2, true},
        {"Box", -1, false},        {"Box", 0, false},          {"Box", 2, true},
        {"Dome", 0, false},        {"", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deviceType) + " / " + std::to_string(c.control));
        CTBLCamera camera;
        camera.SetDeviceType(c.deviceType);
        camera.SetPTZControl(c.control);
        EXPECT_EQ(camera.HasPTZControl(), c.ptz);
    }
    EXPECT_TRUE(CTBLCamera::IsPTZDeviceType("Ptz"));
    EXPECT_FALSE(CTBLCamera::IsPTZDeviceType("PTZ2"));
}

TEST(Camera, DescriptionTextEncodesItsValues)
{
    CTBLCamera camera;
    camera.SetStoreNumber(1);
    camera.SetNo(7);
    camera.SetNameColumn("Gate");
    camera.SetXunNo(2);
    camera.SetXunChannel(5);
    camera.SetAddr("cam-gate");
    camera.SetWebPort(80);
    camera.SetDeviceType("Box");
    EXPECT_EQ(camera.GetDeviceDescription(),
              "Type=CAMERA&DBIndex=1&CameraID=7&CameraName=Gate&XUNNo=2&XUNChannel=5&Address=cam-gate&WebPort=80"
              "&DeviceType=Box&Protocol=0&PTZControl=0");
    // A name cannot add a field or change another.
    camera.SetNameColumn("Gate&CameraID=9");
    camera.SetDeviceType("Video Server");
    EXPECT_EQ(camera.GetDeviceDescription(),
              "Type=CAMERA&DBIndex=1&CameraID=7&CameraName=Gate%26CameraID%3d9&XUNNo=2&XUNChannel=5&Address=cam-gate"
              "&WebPort=80&DeviceType=Video+Server&Protocol=0&PTZControl=1");
    // A group context without a store takes the short form.
    camera.SetGroupContext(3);
    EXPECT_EQ(camera.GetDeviceDescription().find("GroupName"), std::string::npos);
}

namespace {

// A percent-encoded value as it was ("+" a blank); "?" for an escape that is not whole.
std::string CameraDecodeValue(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) {
                return "?";
            }
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

}  // namespace

TEST(Camera, ADescriptionOfLongTextsStillFitsADeviceKeyWithEveryNumber)
{
    CTBLCamera camera;
    camera.SetStoreNumber(1);
    camera.SetNo(7);
    camera.SetXunNo(2);
    camera.SetXunChannel(5);
    camera.SetWebPort(80);
    std::string longName;
    while (longName.size() < 10000) {
        longName += "Gate \xea\xb0\x80 & ";
    }
    const struct {
        std::string name;
        std::string address;
        std::string deviceType;
    } cases[] = {
        {longName, "cam-gate", "Box"},
        {longName, std::string(3000, 'a'), std::string(3000, 't')},
        {"Gate", std::string(3000, 'a'), "Box"},
    };
    for (const auto& c : cases) {
        camera.SetNameColumn(c.name);
        camera.SetAddr(c.address);
        camera.SetDeviceType(c.deviceType);
        const std::string text = camera.GetDeviceDescription();
        SCOPED_TRACE(text);
        EXPECT_LE(text.size(), CTBLCamera::kMaxDescriptionLength);
        EXPECT_GT(text.size(), CTBLCamera::kMaxDescriptionLength - 10) << "the room is used";
        EXPECT_EQ(text.rfind("Type=CAMERA&DBIndex=1&CameraID=7&CameraName=", 0), 0u);
        EXPECT_NE(text.find("&XUNNo=2&XUNChannel=5&Address="), std::string::npos);
        EXPECT_NE(text.find("&WebPort=80&DeviceType="), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 24), "&Protocol=0&PTZControl=0");
        // Cut between characters: every escape whole, and what it encodes whole characters.
        CStrList pieces;
        pieces.Split(text, "&");
        const CTokenList fields(pieces, "=");
        for (const char* field : {"CameraName", "Address", "DeviceType"}) {
            const std::string value = CameraDecodeValue(fields.GetValue(field));
            EXPECT_EQ(SanitizeLogText(value, value.size() + 1), value) << field << " is whole UTF-8";
            EXPECT_FALSE(value.empty()) << field;
        }
    }
    // A short text keeps its whole value beside a long one.
    EXPECT_NE(camera.GetDeviceDescription().find("&CameraName=Gate&"), std::string::npos);
}

TEST(Camera, TreeNodeAnswers)
{
    CTBLCamera camera;
    camera.SetNameColumn("Gate");
    camera.SetAddr("10.0.0.7");
    camera.SetModelName("Model-X");
    camera.SetVendor("Maker");
    camera.SetOrder(4);
    IEntityTreeNode* node = GetEntityInterface<IEntityTreeNode>(camera);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(camera.GetInterface("ientitytreenode"), nullptr);
    EXPECT_EQ(node->GetNodeText(), "Gate");
    EXPECT_EQ(node->GetNodeSortWeight(), 200);
    EXPECT_EQ(node->GetNodeID(5), 4);  // no store, no membership: its own order
    EXPECT_TRUE(node->GetParentNodes().empty());
    EXPECT_TRUE(node->GetChildNodes().empty());

    struct Case {
        int32_t flags;
        const char* term;
        bool matched;
    };
    const Case cases[] = {
        {0, "", true},         {0, "gat", true},       {0, "Gat", false},   {0, "10.0", false},
        {2, "10.0", true},     {4, "model-x", true},   {4, "maker", true},  {2, "maker", false},
        {6, "maker", true},    {4, "10.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + c.term);
        EXPECT_EQ(node->IsNodeMatched(c.flags, c.term), c.matched);
    }
}

TEST(Camera, NodeStateShowsALossAfterFiveSecondsAndADisabledCamera)
{
    CTBLCamera camera;
    const int64_t now = 1700000000;
    EXPECT_EQ(camera.GetNodeStateAt(now), kNodeStateNormal);
    camera.SetConnectionLost(true);
    camera.SetConnectionLostTime(now - 3);
    EXPECT_EQ(camera.GetNodeStateAt(now), kNodeStateNormal);
    camera.SetConnectionLostTime(now - 6);
    EXPECT_EQ(camera.GetNodeStateAt(now), kNodeStateAbnormal);
    camera.SetEnable(0);
    EXPECT_EQ(camera.GetNodeStateAt(now), kNodeStateDisabled);
    camera.SetConnectionLost(false);
    EXPECT_EQ(camera.GetNodeStateAt(now), kNodeStateDisabled);
}

TEST(Camera, CopiesCarryTheConnectionLossButNotTheGroupContext)
{
    tablestest::RegisterTables();
    CTBLCamera camera;
    camera.SetNameColumn("Gate");
    camera.SetConnectionLost(true);
    camera.SetConnectionLostTime(1234);
    camera.SetGroupContext(3);
    auto clone = std::dynamic_pointer_cast<CTBLCamera>(camera.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsConnectionLost());
    EXPECT_EQ(clone->GetConnectionLostTime(), 1234);
    EXPECT_EQ(clone->GetGroupContext(), 0);
    EXPECT_TRUE(clone->IsEqual(camera));
    clone->SetNameColumn("gate");
    EXPECT_FALSE(clone->IsEqual(camera));
}

TEST(Camera, ListsAndUserFields)
{
    CTBLCamera camera;
    EXPECT_TRUE(camera.GetCastingNetList().empty());
    camera.SetGisCastingNet("3,,12,x,7abc");
    EXPECT_EQ(camera.GetCastingNetList(), (std::vector<int32_t>{3, 12, 0, 7}));
    camera.SetUser1("first");
    camera.SetUser20("last");
    EXPECT_EQ(camera.GetUserField(0), "first");
    EXPECT_EQ(camera.GetUserField(19), "last");
    EXPECT_EQ(camera.GetUserField(20), "");
    EXPECT_EQ(camera.GetUserField(-1), "");
}

TEST(Camera, PlainPasswordDependsOnHowTheDatabaseKeepsPasswords)
{
    zemtest::TempDir dir;
    CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
    const std::string cipher = AriaEncryptString("s3cret");
    ASSERT_FALSE(cipher.empty());

    CTBLCamera camera;
    camera.SetPassword(cipher);
    EXPECT_EQ(camera.GetPlainPassword(), cipher);  // no store: as stored

    CameraPasswordStore plain(false);
    camera.SetOwner(&plain);
    EXPECT_EQ(camera.GetPlainPassword(), cipher);
    CameraPasswordStore encrypted(true);
    camera.SetOwner(&encrypted);
    EXPECT_EQ(camera.GetPlainPassword(), "s3cret");

    // A staging store over the client's store asks the client's store.
    CDataStore staging;
    staging.SetDataService(&plain);
    camera.SetOwner(&staging);
    EXPECT_EQ(camera.GetPlainPassword(), cipher);
    staging.SetDataService(&encrypted);
    EXPECT_EQ(camera.GetPlainPassword(), "s3cret");
    // A store that knows of no client store deciphers.
    CDataStore alone;
    camera.SetOwner(&alone);
    EXPECT_EQ(camera.GetPlainPassword(), "s3cret");
    camera.SetOwner(nullptr);
    CPathEnvironments::GetInstance().Init("");
}
