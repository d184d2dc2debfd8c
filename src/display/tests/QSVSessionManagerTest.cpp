// The pool of hardware decoders: its limit, its registry per display device, and what it does with
// requests and returns that do not fit.

#include "DecoderTestSupport.h"
#include "FakeDecoders.h"

#include <gtest/gtest.h>

namespace {

using namespace decodetest;

TEST(QSVSessionManagerTest, HandsOutAtMost36AndNeverReusesADecoder)
{
    FakePool pool;
    std::vector<std::shared_ptr<CBaseVD>> sessions;
    for (int i = 0; i < 36; ++i) {
        sessions.push_back(pool.GetSession(TestDevice()));
        ASSERT_TRUE(sessions.back()) << i;
    }
    EXPECT_FALSE(pool.GetSession(TestDevice()));
    EXPECT_EQ(pool.GetTotal(), 36);
    auto returned = sessions.back();
    pool.ReturnSession(sessions.back());
    EXPECT_FALSE(sessions.back());
    EXPECT_EQ(static_cast<FakeDecoder&>(*returned).closes, 1);
    EXPECT_EQ(pool.GetTotal(), 35);
    auto next = pool.GetSession(TestDevice());
    ASSERT_TRUE(next);
    EXPECT_NE(next, returned);
    EXPECT_EQ(pool.Created().size(), 37u);
}

TEST(QSVSessionManagerTest, RequestsAndReturnsThatDoNotFit)
{
    FakePool pool;
    EXPECT_FALSE(pool.GetSession(nullptr));
    EXPECT_EQ(pool.GetTotal(), 0);
    EXPECT_TRUE(pool.Created().empty());

    // A decoder that cannot start: the count is given back.
    pool.refuse = 1;
    EXPECT_FALSE(pool.GetSession(TestDevice()));
    EXPECT_EQ(pool.GetTotal(), 0);

    // Returned twice: the second time finds an empty pointer.
    auto session = pool.GetSession(TestDevice());
    auto copy = session;
    pool.ReturnSession(session);
    pool.ReturnSession(session);
    EXPECT_EQ(pool.GetTotal(), 0);
    // A decoder the registry does not hold is closed all the same; the count stays.
    pool.ReturnSession(copy);
    EXPECT_EQ(pool.GetTotal(), 0);
    EXPECT_EQ(pool.Created()[0]->closes, 2);
}

TEST(QSVSessionManagerTest, DecodersAreRegisteredUnderTheirOwnDevice)
{
    FakePool pool;
    int second;
    auto a = pool.GetSession(TestDevice());
    auto b = pool.GetSession(&second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetDevice(), TestDevice());
    EXPECT_EQ(b->GetDevice(), &second);
    pool.ReturnSession(b);
    EXPECT_EQ(pool.GetTotal(), 1);
    pool.CloseAll();
    EXPECT_EQ(pool.Created()[0]->closes, 1);
    // After CloseAll the registry is empty: a return closes without counting.
    pool.ReturnSession(a);
    EXPECT_EQ(pool.GetTotal(), 1);
}

}  // namespace
