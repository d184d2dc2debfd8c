// Analytics records read per second on one core, per dialect (own server, XunAI, OGQ), against a bare
// RapidJSON in-place DOM parse of the same text the reader parses (the message without the thumbnail the
// reader cuts out before parsing; no mapping into records) in the same run. Both get each message as a
// writable copy, as a stream client hands it over; the copy is counted against both.
// The two run in rounds: per round and dialect a batch of the reader and a batch of the reference close in
// time (the order alternating), timed on the thread's processor clock (on a shared machine the wall clock also
// counts the time spent waiting for a core). Per dialect the median of the pairs' ratios is the result; the
// last line is the worst dialect's: at most 1.3 is the goal.
//
//   analytics_bench [--rounds N]

#include "analytics/records/VARSerializer.h"
#include "analytics/records/VARSerializerOGQ.h"
#include "analytics/records/VARSerializerXunAI.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string BenchImage(size_t bytes, unsigned seed)
{
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string image(bytes, 'A');
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        image[i] = kBase64[(seed >> 16) % 64];
    }
    return image;
}

// Own-server messages as a busy channel sends them: 4 to 12 objects with boxes, classes, scores, colours
// and regions, region events, a counting line; every fourth carries a 2 KiB thumbnail.
std::vector<std::string> BenchOwnMessages()
{
    std::vector<std::string> messages;
    for (int m = 0; m < 16; ++m) {
        std::string text = "{\"T\":\"a\",\"w\":1920,\"h\":1080,\"C\":" + std::to_string(1 + m % 4) +
                           ",\"S\":\"20201008123456" + std::to_string(100 + m) + "\",\"DO\":[";
        const int objects = 4 + m % 9;
        for (int o = 0; o < objects; ++o) {
            text += (o ? "," : "") + std::string("{\"b\":{\"l\":") + std::to_string(100 * o) + ",\"t\":" +
                    std::to_string(50 + 10 * o) + ",\"w\":" + std::to_string(80 + o) + ",\"h\":" +
                    std::to_string(160 + o) + "},\"o\":[" + std::to_string(1 + o % 5) + "," + std::to_string(20 + o) +
                    "],\"c\":[0.91" + std::to_string(o) + ",0.12" + std::to_string(o) + "],\"tid\":" +
                    std::to_string(1000 + o) + ",\"cid\":[" + std::to_string(o % 10) + "],\"oR\":[" +
                    std::to_string(1 + o % 3) + "]}";
        }
        text += "],\"N\":[{\"o\":1,\"t\":1000,\"e\":[1]},{\"o\":2,\"t\":1001,\"e\":[2,3]}],\"P\":[{\"I\":0,\"C\":"
                "[{\"o\":1,\"FC\":12,\"BC\":3}],\"T\":[{\"t\":1000,\"s\":\"O\",\"ccw\":1}],\"E\":[{\"o\":1,\"t\":1000,"
                "\"d\":\"f\"}]}]";
        if (m % 4 == 0) {
            const std::string image = BenchImage(2048, m);
            text += ",\"i\":\"" + image + "\",\"t_size\":" + std::to_string(image.size());
        }
        messages.push_back(text + "}");
    }
    return messages;
}

std::vector<std::string> BenchXunAIMessages()
{
    static const char* const kColors[] = {"red", "navy", "white", "black", "gray"};
    std::vector<std::string> messages;
    for (int m = 0; m < 16; ++m) {
        std::string text = "{\"T\":\"a\",\"w\":1920,\"h\":1080,\"C\":" + std::to_string(1 + m % 4) +
                           ",\"S\":\"20201008123456" + std::to_string(100 + m) + "\",\"N\":[";
        const int objects = 4 + m % 9;
        for (int o = 0; o < objects; ++o) {
            text += (o ? "," : "") + std::string("{\"b\":{\"l\":") + std::to_string(100 * o) + ",\"t\":" +
                    std::to_string(50 + 10 * o) + ",\"w\":" + std::to_string(80 + o) + ",\"h\":" +
                    std::to_string(160 + o) + "},\"o\":[" + (o % 2 ? "10" : "51") + "],\"c\":[0.8" +
                    std::to_string(o) + "],\"tid\":" + std::to_string(1000 + o) + ",\"rid\":" +
                    std::to_string(o % 3) + ",\"evt\":\"" + (o % 2 ? "Intrusion" : "Loitering") +
                    "\",\"clr\":{\"t\":[\"" + kColors[o % 5] + "\"],\"b\":[\"" + kColors[(o + 1) % 5] + "\"]}}";
        }
        text += "]";
        if (m % 4 == 0) {
            const std::string image = BenchImage(2048, m);
            text += ",\"i\":\"" + image + "\",\"t_size\":" + std::to_string(image.size());
        }
        messages.push_back(text + "}");
    }
    return messages;
}

std::vector<std::string> BenchOGQMessages()
{
    std::vector<std::string> messages;
    for (int m = 0; m < 16; ++m) {
        std::string text = "{\"cameraId\":" + std::to_string(m) + ",\"eventName\":\"invasion\",\"status\":\"" +
                           (m % 2 ? "start" : "end") + "\",\"startTime\":1602128090.5,\"time\":1602128096." +
                           std::to_string(100 + m) + ",\"boxCount\":3,\"boxes\":[";
        for (int b = 0; b < 3; ++b) {
            text += (b ? "," : "") + std::string("{\"class\":\"") + (b ? "person" : "flame") +
                    "\",\"confidence\":0.8" + std::to_string(b) + ",\"xmin\":0.1" + std::to_string(b) +
                    ",\"ymin\":0.2,\"xmax\":0.3" + std::to_string(b) + ",\"ymax\":0.9}";
        }
        text += "]";
        if (m % 4 == 0) {
            text += ",\"image\":\"" + BenchImage(2048, m) + "\"";
        }
        messages.push_back(text + "}");
    }
    return messages;
}

// Where the text the reader parses ends: a message whose last members are a thumbnail and its "t_size" (own
// server, XunAI) is parsed without the two, closed at the thumbnail's comma; npos: the whole message.
size_t BenchParsedEnd(const std::string& message)
{
    const size_t size = message.rfind(",\"t_size\":");
    return size == std::string::npos ? std::string::npos : message.rfind(",\"i\":\"", size);
}

struct BenchCorpus {
    std::vector<std::string> messages;
    std::vector<size_t> parsedEnd;
    size_t longest = 0;
    int64_t bytes = 0;
    explicit BenchCorpus(std::vector<std::string> list) : messages(std::move(list))
    {
        for (const std::string& m : messages) {
            longest = std::max(longest, m.size());
            bytes += static_cast<int64_t>(m.size());
            parsedEnd.push_back(BenchParsedEnd(m));
        }
    }
};

double BenchThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Keeps the compiler from dropping work whose result nothing reads.
template <class T>
void BenchKeep(const T& value)
{
    asm volatile("" : : "g"(value) : "memory");
}

const BenchCorpus& BenchMessages(int dialect)
{
    static const BenchCorpus own(BenchOwnMessages());
    static const BenchCorpus xunai(BenchXunAIMessages());
    static const BenchCorpus ogq(BenchOGQMessages());
    return dialect == 0 ? own : dialect == 1 ? xunai : ogq;
}

// One batch: `count` messages in turn, each copied into the stream's buffer; the reader reads each into a new
// record, the reference parses the text the reader parses into a DOM. The thread's processor time in seconds;
// negative when a message did not read.
double BenchBatch(const BenchCorpus& corpus, int dialect, bool reader, int count)
{
    std::vector<char> buffer(corpus.longest + 1);
    std::vector<std::string> names;
    const double start = BenchThreadSeconds();
    for (int n = 0; n < count; ++n) {
        const size_t i = static_cast<size_t>(n) % corpus.messages.size();
        const std::string& message = corpus.messages[i];
        std::memcpy(buffer.data(), message.data(), message.size() + 1);
        bool ok;
        if (reader) {
            const auto length = static_cast<int32_t>(message.size());
            CVAR record;
            if (dialect == 0) {
                ok = CVARSerializer::Deserialize(buffer.data(), length, record);
            } else if (dialect == 1) {
                names.clear();
                ok = CVARSerializerXunAI::Deserialize(buffer.data(), length, record, names);
            } else {
                int32_t camera;
                std::string eventName;
                ok = CVARSerializerOGQ::Deserialize(buffer.data(), length, record, &camera, &eventName);
            }
            BenchKeep(record.GetWidth());
        } else {
            if (const size_t end = corpus.parsedEnd[i]; end != std::string::npos) {
                buffer[end] = '}';
                buffer[end + 1] = 0;
            }
            rapidjson::Document document;
            document.ParseInsitu(buffer.data());
            ok = !document.HasParseError();
            BenchKeep(document.IsObject());
        }
        if (!ok) {
            return -1.0;
        }
    }
    return BenchThreadSeconds() - start;
}

double BenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 25;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    static const char* const kNames[] = {"own", "xunai", "ogq"};
    // About 20 ms of work per batch on a quiet machine.
    constexpr int kBatch = 4000;
    std::vector<double> readerSeconds[3], bareSeconds[3], ratios[3];
    for (int d = 0; d < 3; ++d) {
        BenchBatch(BenchMessages(d), d, true, kBatch / 4);  // warms caches and the reader's buffers
        BenchBatch(BenchMessages(d), d, false, kBatch / 4);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int d = 0; d < 3; ++d) {
            // A reader batch and a reference batch close in time meet about the same load; the order alternates.
            const BenchCorpus& corpus = BenchMessages(d);
            const bool readerFirst = round % 2 == 0;
            const double first = BenchBatch(corpus, d, readerFirst, kBatch);
            const double second = BenchBatch(corpus, d, !readerFirst, kBatch);
            const double reader = readerFirst ? first : second;
            const double bare = readerFirst ? second : first;
            if (reader <= 0 || bare <= 0) {
                std::fprintf(stderr, "analytics_bench: a %s message did not read\n", kNames[d]);
                return 1;
            }
            readerSeconds[d].push_back(reader);
            bareSeconds[d].push_back(bare);
            ratios[d].push_back(reader / bare);
        }
    }
    std::printf("%d rounds of %d messages per dialect; reader against the bare DOM parse, processor time, one core:\n",
                rounds, kBatch);
    double worst = 0;
    for (int d = 0; d < 3; ++d) {
        const double ratio = BenchMedian(ratios[d]);
        worst = std::max(worst, ratio);
        std::printf("  %-6s reader %10.0f records/s   bare parse %10.0f documents/s   ratio %.2f (median of the pairs)\n",
                    kNames[d], kBatch / BenchMedian(readerSeconds[d]), kBatch / BenchMedian(bareSeconds[d]), ratio);
    }
    std::printf("ratio %.2f (goal <= 1.3)\n", worst);
    return 0;
}
