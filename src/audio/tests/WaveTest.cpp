// The wave-file source: block sizes, repeat and end, and the header reader on well- and ill-formed files.

#include "AudioTestSupport.h"
#include "audio/WCapThread.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using audiotest::WriteFileText;

void Le32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

void Le16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

std::string Chunk(const char* id, const std::string& body)
{
    std::string out(id, 4);
    Le32(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (body.size() % 2 != 0) {
        out.push_back('\0');  // the pad byte
    }
    return out;
}

std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    std::string body;
    Le16(body, tag);
    Le16(body, channels);
    Le32(body, rate);
    Le32(body, rate * channels * bits / 8);
    Le16(body, static_cast<uint16_t>(channels * bits / 8));
    Le16(body, bits);
    body.append(extra, '\x7f');
    return Chunk("fmt ", body);
}

std::string Riff(const std::string& chunks)
{
    std::string out = "RIFF";
    Le32(out, static_cast<uint32_t>(chunks.size() + 4));
    return out + "WAVE" + chunks;
}

std::string Samples(size_t bytes)
{
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<char>(i * 7 + 3);
    }
    return out;
}

struct Collected {
    std::mutex lock;
    std::vector<int> lengths;
    std::vector<int> firsts;
    std::string bytes;
    std::atomic<int> ends{0};
};

void OnData(const uint8_t* data, int length, void* user, int first, CWCapThread*)
{
    auto* c = static_cast<Collected*>(user);
    std::lock_guard guard(c->lock);
    c->lengths.push_back(length);
    c->firsts.push_back(first);
    c->bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

void OnEnd(void* user)
{
    ++static_cast<Collected*>(user)->ends;
}

TEST(WaveSource, BlocksThenEnd)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/a.wav";
    const std::string samples = Samples(20000);
    ASSERT_TRUE(WriteFileText(path, Riff(Fmt(1, 1, 8000, 16) + Chunk("data", samples))));
    Collected c;
    CWCapThread reader;
    ASSERT_TRUE(reader.Start(path, OnData, OnEnd, &c, 0));
    ASSERT_TRUE(audiotest::WaitFor([&] { return c.ends.load() == 1; }, 5000));
    ASSERT_TRUE(reader.Wait(3));
    std::lock_guard guard(c.lock);
    EXPECT_EQ(c.lengths, (std::vector<int>{8000, 8000, 4000}));
    EXPECT_EQ(c.firsts, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(c.bytes, samples);
}

// The owner asks the reader to stop while it hands over the last block: the data has ended all the same,
// and the end is told.
TEST(WaveSource, AStopDuringTheLastBlockStillCallsTheEnd)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/a.wav";
    ASSERT_TRUE(WriteFileText(path, Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Samples(12000)))));
    Collected c;
    CWCapThread reader;
    const auto stopAtTheLast = [](const uint8_t* data, int length, void* user, int first, CWCapThread* thread) {
        OnData(data, length, user, first, thread);
        if (length < 8000) {
            thread->Stop();
        }
    };
    ASSERT_TRUE(reader.Start(path, stopAtTheLast, OnEnd, &c, 0));
    ASSERT_TRUE(reader.Wait(3));
    EXPECT_EQ(c.ends.load(), 1);
}

TEST(WaveSource, RepeatStartsOverUntilStopped)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/a.wav";
    ASSERT_TRUE(WriteFileText(path, Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Samples(20000)))));
    Collected c;
    CWCapThread reader;
    ASSERT_TRUE(reader.Start(path, OnData, OnEnd, &c, 1));
    ASSERT_TRUE(audiotest::WaitFor(
        [&] {
            std::lock_guard guard(c.lock);
            return c.lengths.size() >= 5;
        },
        5000));
    reader.Stop();
    ASSERT_TRUE(reader.Wait(3));
    std::lock_guard guard(c.lock);
    EXPECT_EQ(std::vector<int>(c.lengths.begin(), c.lengths.begin() + 5), (std::vector<int>{8000, 8000, 4000, 8000, 8000}));
    EXPECT_EQ(c.ends.load(), 0);
}

TEST(WaveSource, Headers)
{
    std::string tooMany;
    for (int i = 0; i < 9; ++i) {
        tooMany += Chunk("junk", "x");
    }
    const struct {
        const char* name;
        std::string file;
        uint32_t required;  // rate a start asks for (0: any)
        uint16_t channels;  // channel count a start asks for (0: any)
        bool accepted;
        size_t dataLength;
    } cases[] = {
        {"plain", Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Samples(320))), 0, 0, true, 320},
        {"odd LIST chunk before the data", Riff(Fmt(1, 1, 8000, 16) + Chunk("LIST", "abc") + Chunk("data", Samples(64))),
         0, 0, true, 64},
        {"fmt of 18 bytes", Riff(Fmt(1, 1, 8000, 16, 2) + Chunk("data", Samples(64))), 0, 0, true, 64},
        {"data before fmt", Riff(Chunk("data", Samples(32)) + Fmt(1, 1, 8000, 16) + Chunk("data", Samples(64))), 0, 0,
         true, 64},
        {"more than ten chunks", Riff(tooMany + Fmt(1, 1, 8000, 16) + Chunk("data", Samples(64))), 0, 0, false, 0},
        {"8-bit", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", Samples(64))), 0, 0, false, 0},
        {"not PCM", Riff(Fmt(3, 1, 8000, 16) + Chunk("data", Samples(64))), 0, 0, false, 0},
        {"44.1 kHz where 8 kHz is needed", Riff(Fmt(1, 1, 44100, 16) + Chunk("data", Samples(64))), 8000, 0, false, 0},
        {"44.1 kHz where any rate goes", Riff(Fmt(1, 1, 44100, 16) + Chunk("data", Samples(64))), 0, 0, true, 64},
        {"stereo where mono is needed", Riff(Fmt(1, 2, 8000, 16) + Chunk("data", Samples(64))), 8000, 1, false, 0},
        {"stereo where any count goes", Riff(Fmt(1, 2, 8000, 16) + Chunk("data", Samples(64))), 8000, 0, true, 64},
        {"mono where mono is needed", Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Samples(64))), 8000, 1, true, 64},
        {"not RIFF", "RIFX" + Riff(Fmt(1, 1, 8000, 16)).substr(4), 0, 0, false, 0},
        {"chunks before the RIFF header",
         Chunk("data", Samples(32)) + Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Samples(64))), 0, 0, false, 0},
        {"cut header", Riff(Fmt(1, 1, 8000, 16)).substr(0, 30), 0, 0, false, 0},
    };
    zemtest::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Path() + "/case.wav";
        ASSERT_TRUE(WriteFileText(path, c.file));
        Collected collected;
        CWCapThread reader;
        reader.SetRequiredFormat(c.required, c.channels);
        const bool started = reader.Start(path, OnData, OnEnd, &collected, 0);
        EXPECT_EQ(started, c.accepted) << c.name;
        if (started) {
            EXPECT_EQ(reader.GetFormat().bitsPerSample, 16) << c.name;
            ASSERT_TRUE(audiotest::WaitFor([&] { return collected.ends.load() == 1; }, 5000)) << c.name;
            std::lock_guard guard(collected.lock);
            EXPECT_EQ(collected.bytes.size(), c.dataLength) << c.name;
        }
    }
}

// A data chunk of length 0 with repeat ends the source instead of starting over for ever.
TEST(WaveSource, EmptyDataEnds)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/empty.wav";
    ASSERT_TRUE(WriteFileText(path, Riff(Fmt(1, 1, 8000, 16) + Chunk("data", ""))));
    Collected c;
    CWCapThread reader;
    ASSERT_TRUE(reader.Start(path, OnData, OnEnd, &c, 1));
    ASSERT_TRUE(audiotest::WaitFor([&] { return c.ends.load() == 1; }, 3000));
    EXPECT_TRUE(reader.Wait(3));
}

// A file that ffmpeg writes (with its LIST chunk) is read to its last sample.
TEST(WaveSource, FfmpegFile)
{
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/ff.wav";
    ASSERT_EQ(zemtest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=8000", "-t", "1", "-c:a", "pcm_s16le", path}),
              0);
    Collected c;
    CWCapThread reader;
    reader.SetRequiredFormat(8000, 1);
    ASSERT_TRUE(reader.Start(path, OnData, OnEnd, &c, 0));
    ASSERT_TRUE(audiotest::WaitFor([&] { return c.ends.load() == 1; }, 5000));
    std::lock_guard guard(c.lock);
    EXPECT_EQ(c.bytes.size(), 16000u);
}

}  // namespace
