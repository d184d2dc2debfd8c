// The serial port and its reader against a pseudo-terminal pair (and socat's, a real serial peer).
#include "ui/windows/ComPort.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class RecordingPort : public CComPortThread {
public:
    ~RecordingPort() override { StopReading(); }

    uint32_t OnReceive(const char* data, int32_t length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        EXPECT_EQ(data[length], '\0');
        m_chunks.push_back(length);
        m_data.append(data, static_cast<size_t>(length));
        return m_stopAfter > 0 && static_cast<int>(m_chunks.size()) >= m_stopAfter ? 0 : 1;
    }

    size_t Received() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_data.size();
    }
    std::string Data() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_data;
    }
    std::vector<int32_t> Chunks() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_chunks;
    }
    void StopAfter(int chunks) { m_stopAfter = chunks; }
    // Passes of the reader so far.
    int Passes() const { return m_passes.load(); }

protected:
    bool DoJob() override
    {
        ++m_passes;
        return CComPortThread::DoJob();
    }

private:
    mutable std::mutex m_lock;
    std::string m_data;
    std::vector<int32_t> m_chunks;
    int m_stopAfter = 0;
    std::atomic<int> m_passes{0};
};

std::string SerialPattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>('A' + i % 26);
    }
    return data;
}

bool WaitForSerial(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string slaveName;
    PtyPair()
    {
        char name[256] = {};
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slaveName = name;
    }
    ~PtyPair()
    {
        CloseMaster();
        ::close(slave);
    }
    // The far end goes away: the line hangs up.
    void CloseMaster()
    {
        if (master >= 0) {
            ::close(master);
            master = -1;
        }
    }
};

TEST(ComPortTest, TenThousandBytesArriveInChunksOfAtMost4095)
{
    PtyPair pty;
    RecordingPort port;
    ASSERT_TRUE(port.Open(pty.slaveName, 115200));
    const std::string data = SerialPattern(10000);
    // Written before the reader starts, so a single wait finds more than one chunk's worth.
    ASSERT_EQ(::write(pty.master, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ASSERT_TRUE(port.StartReading());
    ASSERT_TRUE(WaitForSerial([&] { return port.Received() >= data.size(); }));
    EXPECT_EQ(port.Data(), data);
    for (const int32_t chunk : port.Chunks()) {
        EXPECT_GT(chunk, 0);
        EXPECT_LE(chunk, 4095);
    }
    EXPECT_GE(port.Chunks().size(), 3u);
    EXPECT_TRUE(port.StopReading());
    EXPECT_FALSE(port.IsOpen());
}

TEST(ComPortTest, TheReaderEndsWhenItsHandlerSaysSo)
{
    PtyPair pty;
    RecordingPort port;
    port.StopAfter(1);
    ASSERT_TRUE(port.Open(pty.slaveName));
    ASSERT_TRUE(port.StartReading());
    ASSERT_EQ(::write(pty.master, "first", 5), 5);
    ASSERT_TRUE(WaitForSerial([&] { return !port.IsRunning(); }));
    ASSERT_EQ(::write(pty.master, "second", 6), 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(port.Data(), "first");
    EXPECT_TRUE(port.IsOpen()) << "the port stays open for its owner";
}

TEST(ComPortTest, StoppingWakesAWaitingReaderAndReadWorksWithoutIt)
{
    PtyPair pty;
    RecordingPort port;
    ASSERT_TRUE(port.Open(pty.slaveName));
    char buffer[CComPort::kReadBufferSize];
    EXPECT_EQ(port.Read(buffer), 0) << "nothing waiting";
    ASSERT_EQ(::write(pty.master, "abc", 3), 3);
    ASSERT_TRUE(WaitForSerial([&] {
        const int32_t n = port.Read(buffer);
        return n == 3 && std::string(buffer, 3) == "abc";
    }));
    ASSERT_TRUE(port.StartReading());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(port.StopReading());
    EXPECT_FALSE(port.IsRunning());
    EXPECT_EQ(port.Read(buffer), -1) << "closed";
    port.Close();  // again: harmless
    EXPECT_FALSE(port.Open("/nonexistent/tty"));
}

// A hung-up line has nothing to read but reports itself readable at once: the reader waits between its
// looks (about ten a second) instead of spinning through passes, and keeps running for its owner to stop.
TEST(ComPortTest, AHungUpLineDoesNotSpinTheReader)
{
    PtyPair pty;
    RecordingPort port;
    ASSERT_TRUE(port.Open(pty.slaveName));
    ASSERT_TRUE(port.StartReading());
    ASSERT_EQ(::write(pty.master, "abc", 3), 3);
    ASSERT_TRUE(WaitForSerial([&] { return port.Data() == "abc"; }));
    pty.CloseMaster();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int before = port.Passes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int passes = port.Passes() - before;
    EXPECT_LT(passes, 40) << "passes in one second after the hang-up";
    EXPECT_TRUE(port.IsRunning());
    EXPECT_TRUE(port.StopReading());
}

// The reader waits on the line without holding up the writers: a write and the open state are answered
// while the reader sits in its wait.
TEST(ComPortTest, WritesAndTheOpenStateDoNotWaitForTheReader)
{
    PtyPair pty;
    RecordingPort port;
    ASSERT_TRUE(port.Open(pty.slaveName));
    ASSERT_TRUE(port.StartReading());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::chrono::steady_clock::duration longest{};
    for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(port.IsOpen());
        EXPECT_TRUE(port.Write("x", 1));
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 200);
    char buffer[16] = {};
    ASSERT_TRUE(WaitForSerial([&] {
        pollfd in{pty.master, POLLIN, 0};
        return ::poll(&in, 1, 0) == 1;
    }));
    EXPECT_GT(::read(pty.master, buffer, sizeof(buffer)), 0);
    EXPECT_TRUE(port.StopReading());
}

TEST(ComPortTest, ASocatPairIsARealSerialPeer)
{
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/a";
    const std::string b = dir.path().toStdString() + "/b";
    QProcess socat;
    socat.start("socat", {QString::fromStdString("pty,raw,echo=0,link=" + a),
                          QString::fromStdString("pty,raw,echo=0,link=" + b)});
    if (!socat.waitForStarted(5000)) {
        GTEST_SKIP() << "socat is not installed";
    }
    ASSERT_TRUE(WaitForSerial([&] { return std::filesystem::exists(a) && std::filesystem::exists(b); }));
    RecordingPort reader;
    CComPort writer;
    ASSERT_TRUE(reader.Open(a, 115200));
    ASSERT_TRUE(writer.Open(b, 115200));
    ASSERT_TRUE(reader.StartReading());
    const std::string data = SerialPattern(10000);
    ASSERT_TRUE(writer.Write(data.data(), data.size()));
    ASSERT_TRUE(WaitForSerial([&] { return reader.Received() >= data.size(); }));
    EXPECT_EQ(reader.Data(), data);
    for (const int32_t chunk : reader.Chunks()) {
        EXPECT_LE(chunk, 4095);
    }
    EXPECT_TRUE(reader.StopReading());
    writer.Close();
    socat.terminate();
    socat.waitForFinished(5000);
}

}  // namespace
