// Microphone capture over the paced-file device: whole blocks at the period, drops when the consumer is
// slow, a device that fails, and the close rules.

#include "AudioTestSupport.h"
#include "audio/ACap.h"

#include <gtest/gtest.h>

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.Path() + "/voice.raw";
        std::string samples(16000, '\0');
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<char>(i % 251);
        }
        ASSERT_TRUE(audiotest::WriteFileText(m_path, samples));
        UseFile(0);
    }
    void TearDown() override { SetPcmCaptureFactory(nullptr); }

    void UseFile(int failAfter)
    {
        SetPcmCaptureFactory([path = m_path, failAfter] {
            auto device = std::make_unique<CPacedFileCapture>(path);
            device->FailAfter(failAfter);
            return device;
        });
    }

    zemtest::TempDir m_dir;
    std::string m_path;
};

struct Received {
    std::mutex lock;
    std::vector<int> lengths;
    std::string bytes;
    std::vector<std::chrono::steady_clock::time_point> times;
};

void OnBlock(const uint8_t* data, int length, void* user)
{
    auto* r = static_cast<Received*>(user);
    std::lock_guard guard(r->lock);
    r->lengths.push_back(length);
    r->bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    r->times.push_back(std::chrono::steady_clock::now());
}

// 320-byte blocks every 20 ms, in the file's order, each callback exactly one block although the read
// buffer holds a second.
TEST_F(CaptureTest, BlocksArriveAtThePeriod)
{
    Received r;
    CACapThread capture;
    ASSERT_TRUE(capture.Open(MakePcmFormat(8000, 1, 16), 2, 320, false, OnBlock, &r));
    ASSERT_TRUE(audiotest::WaitFor(
        [&] {
            std::lock_guard guard(r.lock);
            return r.lengths.size() >= 50;
        },
        10000));
    capture.Close();
    std::lock_guard guard(r.lock);
    for (int length : r.lengths) {
        ASSERT_EQ(length, 320);
    }
    // Whole blocks of the file in its order. A reader held up long enough (a loaded machine, a sanitizer)
    // loses blocks to the full queue, which is the queue's rule; it never gets one twice or a part.
    const std::string file = zemtest::ReadFile(m_path);
    const size_t blocks = file.size() / 320;
    size_t next = 0;  // the file's block expected at the earliest (it starts over at its end)
    for (size_t i = 0; i < r.lengths.size() && i < 50; ++i) {
        size_t k = 0;
        while (k < blocks && file.compare(((next + k) % blocks) * 320, 320, r.bytes, i * 320, 320) != 0) {
            ++k;
        }
        ASSERT_LT(k, blocks) << "block " << i << " is no block of the file";
        next = (next + k + 1) % blocks;
    }
    EXPECT_EQ(r.bytes.substr(0, 320), file.substr(0, 320));
    // 49 periods or more between the first and the 50th block: about 980 ms (late on a loaded machine, never early).
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(r.times[49] - r.times[0]).count();
    EXPECT_GE(span, 900);
    EXPECT_LE(span, 5000);
}

// With nobody reading, the queue keeps at most the two blocks of its two headers: later ones are dropped.
TEST_F(CaptureTest, SlowReaderKeepsAtMostTwoBlocks)
{
    CACap capture;
    ASSERT_TRUE(capture.Open(MakePcmFormat(8000, 1, 16), 2, 320));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(capture.GetBlockCount(), 2);
    uint8_t block[1000];
    EXPECT_EQ(capture.Read(block, sizeof(block)), 320);
    EXPECT_TRUE(capture.Close());
    EXPECT_EQ(capture.Read(block, sizeof(block)), 0);
}

// A device that goes away marks the capture closed; reads give nothing from then on.
TEST_F(CaptureTest, FailedDeviceClosesTheCapture)
{
    UseFile(3);
    CACap capture;
    ASSERT_TRUE(capture.Open(MakePcmFormat(8000, 1, 16), 2, 320));
    ASSERT_TRUE(audiotest::WaitFor([&] { return capture.IsClosed(); }, 5000));
    uint8_t block[320];
    EXPECT_EQ(capture.Read(block, sizeof(block)), 0);
    EXPECT_TRUE(capture.Close());
}

TEST_F(CaptureTest, OpenAndCloseRules)
{
    CACap never;
    EXPECT_TRUE(never.Close());  // never opened: at once
    EXPECT_TRUE(never.IsClosed());
    EXPECT_FALSE(never.Close());  // closed already: only an Open makes it closable again
    CACap capture;
    EXPECT_FALSE(capture.Open(MakePcmFormat(8000, 1, 16), 5, 320));  // more headers than it holds
    ASSERT_TRUE(capture.Open(MakePcmFormat(8000, 1, 16), 2, 320));
    EXPECT_TRUE(capture.IsCapturing());
    EXPECT_TRUE(capture.Close());
    EXPECT_FALSE(capture.IsCapturing());
    EXPECT_FALSE(capture.Close());
    // Open again on the same object after the close.
    ASSERT_TRUE(capture.Open(MakePcmFormat(8000, 1, 16), 1, 640));
    EXPECT_TRUE(capture.Close());
    // A device that cannot open: no capture.
    SetPcmCaptureFactory([] { return std::make_unique<CPacedFileCapture>("/nonexistent/file.raw"); });
    EXPECT_FALSE(capture.Open(MakePcmFormat(8000, 1, 16), 2, 320));
}

}  // namespace
