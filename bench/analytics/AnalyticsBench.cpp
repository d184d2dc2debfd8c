// Analytics records read per second on one core, per dialect (own server, XunAI, OGQ), against a bare
// RapidJSON in-place DOM parse of the same text the reader parses (the message without the thumbnail the
// reader cuts out before parsing; no mapping into records) in the same run. Both get each message as a
// writable copy, as a stream client hands it over; the copy is counted against both.
// Each runs five times, the runs of all interleaved at random; at the end the ratios of the least CPU
// times per message are printed, the last line the worst of the three: at most 1.3 is the goal.
//
//   analytics_bench [--benchmark_filter=...] [--benchmark_min_time=...]

#include "analytics/records/VARSerializer.h"
#include "analytics/records/VARSerializerOGQ.h"
#include "analytics/records/VARSerializerXunAI.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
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

const BenchCorpus& BenchMessages(int dialect)
{
    static const BenchCorpus own(BenchOwnMessages());
    static const BenchCorpus xunai(BenchXunAIMessages());
    static const BenchCorpus ogq(BenchOGQMessages());
    return dialect == 0 ? own : dialect == 1 ? xunai : ogq;
}

void BenchRates(benchmark::State& state, const BenchCorpus& corpus)
{
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * corpus.bytes / static_cast<int64_t>(corpus.messages.size()));
}

// The reader: each message copied into the stream's buffer and read into a new record.
void BM_Reader(benchmark::State& state)
{
    const int dialect = static_cast<int>(state.range(0));
    const BenchCorpus& corpus = BenchMessages(dialect);
    std::vector<char> buffer(corpus.longest + 1);
    std::vector<std::string> names;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& message = corpus.messages[i];
        std::memcpy(buffer.data(), message.data(), message.size() + 1);
        const auto length = static_cast<int32_t>(message.size());
        CVAR record;
        bool ok;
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
        if (!ok) {
            state.SkipWithError("a message did not read");
            break;
        }
        benchmark::DoNotOptimize(record.GetWidth());
        i = (i + 1) % corpus.messages.size();
    }
    BenchRates(state, corpus);
}

// The reference: RapidJSON's in-place DOM parse of the text the reader parses, nothing mapped.
void BM_Bare(benchmark::State& state)
{
    const BenchCorpus& corpus = BenchMessages(static_cast<int>(state.range(0)));
    std::vector<char> buffer(corpus.longest + 1);
    size_t i = 0;
    for (auto _ : state) {
        const std::string& message = corpus.messages[i];
        std::memcpy(buffer.data(), message.data(), message.size() + 1);
        if (const size_t end = corpus.parsedEnd[i]; end != std::string::npos) {
            buffer[end] = '}';
            buffer[end + 1] = 0;
        }
        rapidjson::Document document;
        document.ParseInsitu(buffer.data());
        if (document.HasParseError()) {
            state.SkipWithError("a message did not parse");
            break;
        }
        benchmark::DoNotOptimize(document.IsObject());
        i = (i + 1) % corpus.messages.size();
    }
    BenchRates(state, corpus);
}

void BenchDialects(benchmark::internal::Benchmark* b)
{
    // The machine is shared: of several runs the fastest shows the code, the others the neighbours.
    b->Arg(0)->Arg(1)->Arg(2)->ArgName("dialect")->Unit(benchmark::kMicrosecond)->Repetitions(5);
}

BENCHMARK(BM_Reader)->Apply(BenchDialects);
BENCHMARK(BM_Bare)->Apply(BenchDialects);

// Keeps the least CPU time per message of each benchmark so that the ratios can be printed at the end.
class BenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const std::string name = run.benchmark_name();
                const size_t slash = name.find('/');
                const size_t end = name.find('/', slash + 1);
                double& best = m_seconds[name.substr(slash + 1, end - slash - 1)][name.substr(0, slash)];
                // CPU time: on a shared machine the wall clock also counts the time spent waiting for a core.
                const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
                best = best > 0 ? std::min(best, seconds) : seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line per dialect, then the worst ratio; false when a dialect lacks one of its two runs.
    bool PrintRatios() const
    {
        static const char* const kNames[] = {"own", "xunai", "ogq"};
        double worst = 0;
        bool complete = true;
        std::printf("\nRecords read per second, reader against the bare DOM parse (one core, same messages):\n");
        for (int d = 0; d < 3; ++d) {
            auto it = m_seconds.find("dialect:" + std::to_string(d));
            const auto get = [&](const char* kind) {
                if (it == m_seconds.end()) {
                    return 0.0;
                }
                auto k = it->second.find(kind);
                return k == it->second.end() ? 0.0 : k->second;
            };
            const double reader = get("BM_Reader");
            const double bare = get("BM_Bare");
            if (reader <= 0 || bare <= 0) {
                complete = false;
                continue;
            }
            worst = std::max(worst, reader / bare);
            std::printf("  %-6s reader %10.0f records/s   bare parse %10.0f documents/s   ratio %.2f\n", kNames[d],
                        1.0 / reader, 1.0 / bare, reader / bare);
        }
        if (complete) {
            std::printf("ratio %.2f (goal <= 1.3)\n", worst);
        }
        return complete;
    }

private:
    std::map<std::string, std::map<std::string, double>> m_seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    // Runs of the readers and the references take turns, so that both see the same load of a shared
    // machine; an option given on the command line comes later and wins.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
