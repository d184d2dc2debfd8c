// The thumbnail strip: order, taking events out, captions and pictures, the id wrap and the capacity.

#include "EventTestSupport.h"

#include "core/Base64.h"
#include "core/MultiLang.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace eventtest;

namespace {

class StripTest : public ::testing::Test {
protected:
    StripTest() : m_installation(4, {{11, 1, 1, true, 7}, {12, 2, 1, true, 99}})
    {
        m_strip.SetDataStore(&m_installation.Store());
    }
    EventPtr Make(int device, int second, int roi = 0)
    {
        auto event = std::make_shared<_ASSIGNED_EVENT_DATA>();
        const VAREventMessage message = m_installation.Message(device, At(second), roi, 7);
        event->m_key = message.m_key;
        event->m_pVAR = message.m_pVAR;
        event->m_nROIID = roi;
        return event;
    }
    std::vector<int> Order() const
    {
        std::vector<int> order;
        for (const auto& item : m_strip.GetItems()) {
            for (const auto& event : m_strip.GetEvents()) {
                if (event->m_nThumbnailPos == item.m_nItemID) {
                    order.push_back(event->m_key.m_nQelDeviceID);
                }
            }
        }
        return order;
    }

    TestInstallation m_installation;
    CThumbnailStrip m_strip;
};

TEST_F(StripTest, FrontAndBackOrder)
{
    for (bool front : {true, false}) {
        m_strip.RemoveAll();
        for (int d = 1; d <= 3; ++d) {
            ASSERT_TRUE(m_strip.AddThumbnail(Make(d, d), front));
        }
        EXPECT_EQ(Order(), front ? (std::vector<int>{3, 2, 1}) : (std::vector<int>{1, 2, 3}));
    }
}

TEST_F(StripTest, TakingEventsOut)
{
    const EventPtr a = Make(1, 1);
    const EventPtr b = Make(2, 2);
    const EventPtr c = Make(3, 3);
    for (const EventPtr& e : {a, b, c}) {
        m_strip.AddThumbnail(e, true);  // C, B, A
    }
    _EVENT_KEY key;
    EventPtr taken;
    EXPECT_FALSE(m_strip.TakeAt(3, &key, &taken));
    ASSERT_TRUE(m_strip.TakeAt(1, &key, &taken));
    EXPECT_EQ(taken, b);
    EXPECT_EQ(b->m_nThumbnailPos.load(), -1);
    EXPECT_EQ(Order(), (std::vector<int>{3, 1}));
    ASSERT_TRUE(m_strip.TakeLast(&key, &taken));
    EXPECT_EQ(taken, a);
    EXPECT_TRUE(IsSameEventKey(key, a->m_key));
    EXPECT_EQ(Order(), (std::vector<int>{3}));

    EXPECT_FALSE(m_strip.RemoveThumbnail(_EVENT_KEY(), &taken));
    EXPECT_EQ(m_strip.GetCount(), 1);
    ASSERT_TRUE(m_strip.RemoveThumbnail(c->m_key, &taken));
    EXPECT_EQ(taken, c);
    EXPECT_EQ(m_strip.GetCount(), 0);
    EXPECT_FALSE(m_strip.TakeLast(&key, &taken));

    m_strip.AddThumbnail(a, true);
    m_strip.AddThumbnail(b, true);
    m_strip.RemoveAll();
    EXPECT_EQ(a->m_nThumbnailPos.load(), -1);
    EXPECT_EQ(b->m_nThumbnailPos.load(), -1);
    EXPECT_EQ(m_strip.GetCount(), 0);
    EXPECT_EQ(m_strip.GetItemCount(), 0u);
}

TEST_F(StripTest, CaptionsAndPictures)
{
    // Language text 314 names the normal events.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zem-strip-lang";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "ZEM_ENG.txt");
        for (int i = 0; i < 400; ++i) {
            out << (i == 314 ? "Normal events" : "") << "\n";
        }
    }
    CMultiLang::GetInstance().LoadTextFile(folder.string(), "ZEM", CMultiLang::kMainTable, CMultiLang::kLanguageEnglish);
    struct Case {
        int device;
        int roi;
        const char* caption;
    };
    const Case cases[] = {
        {1, 0, "Normal events | Camera 1"},
        {1, 11, "Intrusion | Camera 1"},
        {2, 12, " | Camera 2"},              // the rule names no intelligent event
        {3, 55, "Normal events | Camera 3"}, // the rule is missing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_strip.MakeCaption(*Make(c.device, 1, c.roi)), c.caption);
    }
    CMultiLang::GetInstance().RemoveAll();

    const EventPtr pictured = Make(1, 1);
    pictured->m_pVAR->SetImage(Base64Encode(std::string("\xff\xd8 picture")));
    const EventPtr broken = Make(2, 2);
    broken->m_pVAR->SetImage("not base64 !!");
    m_strip.AddThumbnail(pictured, false);
    m_strip.AddThumbnail(broken, false);
    const auto items = m_strip.GetItems();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(items[0].m_pImage);
    EXPECT_EQ(*items[0].m_pImage, std::string("\xff\xd8 picture"));
    EXPECT_EQ(items[0].m_nImageSize, 10);
    EXPECT_FALSE(items[1].m_pImage);

    const EventPtr cameraless = Make(3, 3);
    cameraless->m_pVAR->m_nCameraID = -1;
    EXPECT_FALSE(m_strip.AddThumbnail(cameraless, true));
    EXPECT_FALSE(m_strip.AddThumbnail(std::make_shared<_ASSIGNED_EVENT_DATA>(), true));
}

TEST_F(StripTest, ItemIdsWrapToOne)
{
    m_strip.SetNextItemID(INT_MAX - 1);
    const EventPtr a = Make(1, 1);
    const EventPtr b = Make(2, 2);
    m_strip.AddThumbnail(a, true);
    m_strip.AddThumbnail(b, true);
    EXPECT_EQ(a->m_nThumbnailPos.load(), INT_MAX);
    EXPECT_EQ(b->m_nThumbnailPos.load(), 1);
}

TEST_F(StripTest, CapacityKeepsItemsAndEventsTogether)
{
    std::vector<EventPtr> events;
    for (size_t i = 0; i < CThumbnailStrip::kCapacity; ++i) {
        events.push_back(Make(1 + static_cast<int>(i % 4), static_cast<int>(i)));
        ASSERT_TRUE(m_strip.AddThumbnail(events.back(), false));
    }
    // Full at the back: refused and not kept.
    const EventPtr late = Make(1, 20000);
    EXPECT_FALSE(m_strip.AddThumbnail(late, false));
    EXPECT_EQ(late->m_nThumbnailPos.load(), -1);
    EXPECT_EQ(m_strip.GetCount(), static_cast<int>(CThumbnailStrip::kCapacity));
    // At the front the last item leaves, and its event with it.
    ASSERT_TRUE(m_strip.AddThumbnail(late, true));
    EXPECT_EQ(m_strip.GetItemCount(), CThumbnailStrip::kCapacity);
    EXPECT_EQ(m_strip.GetCount(), static_cast<int>(CThumbnailStrip::kCapacity));
    EXPECT_EQ(events.back()->m_nThumbnailPos.load(), -1);
    EXPECT_EQ(m_strip.FindEvent(events.back()->m_key), nullptr);
}

}  // namespace
