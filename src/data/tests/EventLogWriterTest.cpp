// The event log writer over stores that record what reaches them: one connection per store asked by the worker,
// a refused row logged and dropped, rows queued during a step written after it, rows from several threads in
// each thread's order, and nothing lost when the writer stops right after the last write.

#include "DataTestSupport.h"

#include "data/DataStore.h"
#include "data/EventLogWriter.h"
#include "data/tests/TBLDataDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using datatest::MakeDevice;

namespace {

// A store with no database behind it: it records the rows added, the connections asked for and closed, and
// refuses the rows named so.
class EventLogStore : public CDataStore {
public:
    explicit EventLogStore(std::string name) : m_name(std::move(name)) {}

    int32_t GetConnectionID() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_asked;
        if (!m_answers.empty()) {
            const int32_t answer = m_answers.front();
            m_answers.erase(m_answers.begin());
            return answer;
        }
        return 100 + m_asked;
    }
    void Close(int32_t connectionID) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed.push_back(connectionID);
    }
    bool AddEntity(CDBEntity& entity, int32_t /*transactionID*/) override
    {
        const std::string name = static_cast<CTBLDataDevice&>(entity).GetNameColumn();
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_tried.push_back(name);
            m_threads.insert(std::this_thread::get_id());
            hook = m_hook;
        }
        if (hook) {
            hook(name);
        }
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_refused.count(name) != 0) {
            return false;
        }
        m_written.push_back(name);
        return true;
    }
    std::string GetDisplayName() override { return m_name; }

    void SetAnswers(std::vector<int32_t> answers) { m_answers = std::move(answers); }
    void Refuse(const std::string& name) { m_refused.insert(name); }
    void SetHook(std::function<void(const std::string&)> hook) { m_hook = std::move(hook); }

    int Asked()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_asked;
    }
    std::vector<std::string> Written()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_written;
    }
    std::vector<std::string> Tried()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_tried;
    }
    std::vector<int32_t> Closed()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_closed;
    }
    std::set<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_threads;
    }

private:
    std::string m_name;
    std::mutex m_lock;
    int m_asked = 0;
    std::vector<int32_t> m_answers;
    std::vector<int32_t> m_closed;
    std::set<std::string> m_refused;
    std::vector<std::string> m_tried;
    std::vector<std::string> m_written;
    std::set<std::thread::id> m_threads;
    std::function<void(const std::string&)> m_hook;
};

// A display name no other test or run writes into the shared log.
std::string EventLogUniqueName()
{
    std::random_device random;
    return "EventLogStore" + std::to_string(random()) + std::to_string(random());
}

}  // namespace

TEST(EventLogWriterTest, AStepWithNothingQueuedAsksForNoConnection)
{
    EventLogStore store(EventLogUniqueName());
    CEventLogWriter writer;
    writer.AddDataStore(&store);
    writer.OnWriteCore();
    EXPECT_EQ(store.Asked(), 0);
    EXPECT_TRUE(store.Written().empty());
}

TEST(EventLogWriterTest, RowsOfOneStoreShareOneConnectionOfTheWorker)
{
    EventLogStore store(EventLogUniqueName());
    CEventLogWriter writer;
    writer.AddDataStore(&store);
    EXPECT_FALSE(writer.Write(store.GetStoreID(), MakeDevice(0, "early"))) << "queued before Start";
    ASSERT_TRUE(writer.Start());
    EXPECT_TRUE(writer.Write(store.GetStoreID(), MakeDevice(0, "first")));
    EXPECT_TRUE(writer.Write(store.GetStoreID(), MakeDevice(0, "second")));
    writer.Stop();
    EXPECT_EQ(store.Written(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(store.Asked(), 1);
    ASSERT_EQ(store.Threads().size(), 1u);
    EXPECT_NE(*store.Threads().begin(), std::this_thread::get_id()) << "written on the worker";
    // The worker's connection is closed by Stop, and a stopped writer queues nothing.
    EXPECT_EQ(store.Closed(), (std::vector<int32_t>{101}));
    EXPECT_EQ(writer.GetConnectionNumber(store.GetStoreID()), 0);
    EXPECT_FALSE(writer.Write(store.GetStoreID(), MakeDevice(0, "late")));
}

TEST(EventLogWriterTest, AConnectionNumberOfZeroIsAskedForAgain)
{
    EventLogStore store(EventLogUniqueName());
    store.SetAnswers({0, 7});
    CEventLogWriter writer;
    writer.AddDataStore(&store);
    ASSERT_TRUE(writer.Start());
    writer.Write(store.GetStoreID(), MakeDevice(0, "a"));
    writer.Write(store.GetStoreID(), MakeDevice(0, "b"));
    writer.Stop();
    EXPECT_EQ(store.Asked(), 2);
    EXPECT_EQ(store.Written(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.Closed(), (std::vector<int32_t>{7}));
}

TEST(EventLogWriterTest, ARefusedRowIsLoggedWithTheStoreNameAndDropped)
{
    const std::string name = EventLogUniqueName();
    EventLogStore store(name);
    store.Refuse("bad");
    CEventLogWriter writer;
    writer.AddDataStore(&store);
    ASSERT_TRUE(writer.Start());
    writer.Write(store.GetStoreID(), MakeDevice(0, "good"));
    writer.Write(store.GetStoreID(), MakeDevice(0, "bad"));
    writer.Write(store.GetStoreID(), MakeDevice(0, "after"));
    writer.Stop();
    EXPECT_EQ(store.Written(), (std::vector<std::string>{"good", "after"}));
    EXPECT_EQ(store.Tried(), (std::vector<std::string>{"good", "bad", "after"})) << "tried once, not again";
    EXPECT_EQ(writer.GetQueuedCount(), 0u);
    EXPECT_EQ(datatest::LogLinesWith("ERROR - Error raised when add event log to " + name).size(), 1u);
}

TEST(EventLogWriterTest, RowsQueuedDuringAStepWaitAtTheFrontForTheNext)
{
    EventLogStore store(EventLogUniqueName());
    CEventLogWriter writer;
    writer.AddDataStore(&store);
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    store.SetHook([&](const std::string& name) {
        if (name != "a") {
            return;
        }
        writer.Write(store.GetStoreID(), MakeDevice(0, "queued by the step"));
        std::unique_lock<std::mutex> hold(lock);
        entered = true;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
    });
    ASSERT_TRUE(writer.Start());
    writer.Write(store.GetStoreID(), MakeDevice(0, "a"));
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return entered; }));
    }
    writer.Write(store.GetStoreID(), MakeDevice(0, "b"));
    EXPECT_EQ(writer.GetQueuedCount(), 2u);
    {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
    }
    changed.notify_all();
    writer.Stop();
    EXPECT_EQ(store.Written(), (std::vector<std::string>{"a", "queued by the step", "b"}));
}

TEST(EventLogWriterTest, ARowNamingNoRegisteredStoreIsSkipped)
{
    EventLogStore store(EventLogUniqueName());
    CEventLogWriter writer;
    writer.AddDataStore(&store);
    ASSERT_TRUE(writer.Start());
    const int32_t missing = store.GetStoreID() + 100000;
    const std::string line = "names the data store " + std::to_string(missing) + ",";
    const size_t lines = datatest::LogLinesWith(line).size();
    writer.Write(missing, MakeDevice(0, "nowhere"));
    writer.Write(store.GetStoreID(), MakeDevice(0, "here"));
    writer.Stop();
    EXPECT_EQ(store.Written(), (std::vector<std::string>{"here"}));
    EXPECT_EQ(datatest::LogLinesWith(line).size(), lines + 1);
}

TEST(EventLogWriterTest, StoppingRightAfterTheLastWriteLosesNothingAndKeepsEachThreadsOrder)
{
    EventLogStore store(EventLogUniqueName());
    store.SetHook([](const std::string&) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
    CEventLogWriter writer;
    writer.AddDataStore(&store);
    ASSERT_TRUE(writer.Start());
    constexpr int kThreads = 4;
    constexpr int kRows = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i) {
                writer.Write(store.GetStoreID(), MakeDevice(0, std::to_string(t) + ":" + std::to_string(i)));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    writer.Stop();
    const std::vector<std::string> written = store.Written();
    ASSERT_EQ(written.size(), static_cast<size_t>(kThreads * kRows));
    std::vector<int> next(kThreads, 0);
    for (const std::string& name : written) {
        const int thread = std::stoi(name.substr(0, name.find(':')));
        EXPECT_EQ(std::stoi(name.substr(name.find(':') + 1)), next[thread]++) << name;
    }
    EXPECT_EQ(store.Asked(), 1);
}

// Each row asks for a step of its own once the last one took the queue: written while the writer runs, not at Stop.
TEST(EventLogWriterTest, EveryRowIsWrittenWhileTheWriterRuns)
{
    EventLogStore store(EventLogUniqueName());
    CEventLogWriter writer;
    writer.AddDataStore(&store);
    ASSERT_TRUE(writer.Start());
    const auto writtenWithin = [&store](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (store.Written().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return store.Written().size() >= count;
    };
    for (size_t row = 1; row <= 3; ++row) {
        writer.Write(store.GetStoreID(), MakeDevice(0, "row " + std::to_string(row)));
        EXPECT_TRUE(writtenWithin(row)) << "row " << row << " waits for Stop";
    }
    writer.Stop();
    EXPECT_EQ(store.Written(), (std::vector<std::string>{"row 1", "row 2", "row 3"}));
}
