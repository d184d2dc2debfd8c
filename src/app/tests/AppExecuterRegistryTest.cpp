// The suite-program registry: created empty, an executer replaced by name, stopped and gone at the end.

#include "app/AppExecuterRegistry.h"

#include <gtest/gtest.h>

namespace {

class CountingExecuter : public CTovarinAppExecuter {
public:
    explicit CountingExecuter(int& stops) : m_stops(stops) {}
    void Stop() override { ++m_stops; }

private:
    int& m_stops;
};

}  // namespace

TEST(AppExecuterRegistry, RegisterFindReplaceAndStop)
{
    // Before start-up makes it there is no registry: nothing is kept.
    RegisterAppExecuter("GIS", std::make_shared<CTovarinAppExecuter>());
    EXPECT_EQ(FindAppExecuter("GIS"), nullptr);

    CreateAppExecuterRegistry();
    EXPECT_EQ(FindAppExecuter("GIS"), nullptr);
    int stops = 0;
    auto first = std::make_shared<CountingExecuter>(stops);
    auto second = std::make_shared<CountingExecuter>(stops);
    RegisterAppExecuter("GIS", first);
    RegisterAppExecuter("GIS", second);
    RegisterAppExecuter("Export", std::make_shared<CountingExecuter>(stops));
    EXPECT_EQ(FindAppExecuter("GIS"), second);
    EXPECT_EQ(GetAppExecuterNames(), (std::vector<std::string>{"Export", "GIS"}));

    // A holder keeps its executer after the registry has gone.
    const AppExecuterPtr held = FindAppExecuter("GIS");
    StopAppExecuters();
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(FindAppExecuter("GIS"), nullptr);
    EXPECT_TRUE(GetAppExecuterNames().empty());
    EXPECT_EQ(held, second);
    StopAppExecuters();
    EXPECT_EQ(stops, 2);
}
