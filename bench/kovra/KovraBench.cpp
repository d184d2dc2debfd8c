// Frames per second per region of libkovra.so on YV12 frames, against two bare OpenCV pipelines
// run on the same frames in the same process:
//   bare:       absdiff + threshold of the region's crop of the Y plane (no colour at all);
//   conversion: whole-frame YV12 to BGR conversion, crop, absdiff, grey, threshold.
// The library does more per frame than either (blur, mask, contours) and wins it back by
// converting only the region. At the end the ratios of the times per frame are printed; the last line judges
// a 640x360 region of a 1920x1080 frame: library / conversion at or below 1.0 is the goal.
//
//   kovra_bench [--benchmark_filter=...] [--benchmark_min_time=...]

#include "SyntheticFrames.h"
#include "kovra/Kovra.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kovrasynth::Yv12Image;

// The library prints while a change settles; its text goes to /dev/null while a benchmark runs.
class BenchQuietStdout {
public:
    BenchQuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~BenchQuietStdout()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

struct BenchScene {
    cv::Rect region;
    std::vector<Yv12Image> frames;  // played in a loop
};

// A region of the given size in the middle of the frame; `changing` plays background, background,
// object, object, so that every second frame differs and every change settles and is compared.
BenchScene MakeBenchScene(const benchmark::State& state, bool changing)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int roiWidth = static_cast<int>(state.range(2));
    const int roiHeight = static_cast<int>(state.range(3));
    BenchScene scene;
    scene.region = cv::Rect((width - roiWidth) / 2, (height - roiHeight) / 2, roiWidth, roiHeight);
    Yv12Image background = kovrasynth::MakeBackground(width, height);
    kovrasynth::AddNoise(background, 2.0, 11);
    if (!changing) {
        scene.frames = {background, background};
        return scene;
    }
    const Yv12Image object = kovrasynth::WithRect(background, scene.region.x + roiWidth / 4,
                                                  scene.region.y + roiHeight / 4, roiWidth / 4, roiHeight / 4);
    scene.frames = {background, background, object, object};
    return scene;
}

KovraRoi BenchRoi(const cv::Rect& r, int width, int height)
{
    return kovrasynth::MakeRoi({{r.x, r.y}, {r.x + r.width - 1, r.y}, {r.x + r.width - 1, r.y + r.height - 1},
                                {r.x, r.y + r.height - 1}},
                               width, height);
}

void BenchKovra(benchmark::State& state, bool changing)
{
    const BenchScene scene = MakeBenchScene(state, changing);
    BenchQuietStdout quiet;
    KovraHandle handle = Kovra_Create(KOVRA_KIND_ROI_DIFF);
    const KovraRoi roi = BenchRoi(scene.region, scene.frames[0].width, scene.frames[0].height);
    Kovra_SetROI(handle, &roi);
    Kovra_Open(handle);
    std::vector<KovraFrame> frames;
    for (const auto& f : scene.frames) frames.push_back(f.Frame());
    size_t i = 0;
    int64_t answers = 0;
    for (auto _ : state) {
        answers += Kovra_Analyze(handle, &frames[i]);
        i = (i + 1) % frames.size();
    }
    Kovra_Close(handle);
    Kovra_Delete(handle);
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["answers_1"] = static_cast<double>(answers);
}

void BM_Kovra_Unchanged(benchmark::State& state)
{
    BenchKovra(state, false);
}

void BM_Kovra_Changing(benchmark::State& state)
{
    BenchKovra(state, true);
}

// The per-frame loop of a baseline: crop the frame into `current`, compare it with the previous crop.
template <typename Crop, typename Compare>
void BenchBaseline(benchmark::State& state, Crop crop, Compare compare)
{
    const BenchScene scene = MakeBenchScene(state, false);
    cv::Mat previous, current;
    size_t i = 0;
    for (auto _ : state) {
        crop(scene.frames[i], scene.region, current);
        if (!previous.empty()) {
            compare(previous, current);
        }
        std::swap(previous, current);
        i = (i + 1) % scene.frames.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Bare(benchmark::State& state)
{
    cv::Mat diff;
    BenchBaseline(
        state,
        [](const Yv12Image& f, const cv::Rect& r, cv::Mat& out) {
            const cv::Mat luma(f.height, f.width, CV_8UC1, const_cast<uint8_t*>(f.pixels.data()));
            luma(r).copyTo(out);
        },
        [&](const cv::Mat& previous, const cv::Mat& current) {
            cv::absdiff(previous, current, diff);
            cv::threshold(diff, diff, 50, 255, cv::THRESH_BINARY);
            benchmark::DoNotOptimize(diff.data);
        });
}

void BM_Conversion(benchmark::State& state)
{
    cv::Mat bgr, diff, grey;
    BenchBaseline(
        state,
        [&](const Yv12Image& f, const cv::Rect& r, cv::Mat& out) {
            const cv::Mat yuv(f.height * 3 / 2, f.width, CV_8UC1, const_cast<uint8_t*>(f.pixels.data()));
            cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_YV12);
            bgr(r).copyTo(out);
        },
        [&](const cv::Mat& previous, const cv::Mat& current) {
            cv::absdiff(previous, current, diff);
            cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
            cv::threshold(grey, grey, 50, 255, cv::THRESH_BINARY);
            benchmark::DoNotOptimize(grey.data);
        });
}

// Frame width, height, region width, height. The first is the case the library is held to.
void BenchSizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080, 640, 360});
    b->Args({1920, 1080, 160, 120});
    b->Args({1920, 1080, 1920, 1080});
    b->Args({1280, 720, 640, 360});
    b->ArgNames({"w", "h", "rw", "rh"});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Kovra_Unchanged)->Apply(BenchSizes);
BENCHMARK(BM_Kovra_Changing)->Apply(BenchSizes);
BENCHMARK(BM_Bare)->Apply(BenchSizes);
BENCHMARK(BM_Conversion)->Apply(BenchSizes);

// Keeps the time per frame of every run so that the ratios can be printed at the end.
class BenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration) {
                const std::string name = run.benchmark_name();
                const size_t slash = name.find('/');
                const std::string kind = name.substr(0, slash);
                const std::string size = slash == std::string::npos ? "" : name.substr(slash + 1);
                m_seconds[size][kind] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints the table and returns the worse library / conversion ratio of the two scenes on the headline case,
    // a quarter-size region of a 1920x1080 frame (0 when it was not run): the region the library is built for.
    // A region as large as the frame adds blur and contours to a whole-frame conversion and is shown, not judged.
    double PrintRatios() const
    {
        double worst = 0.0;
        std::printf("\nTime per frame, library / baseline (single thread, same frames, same run):\n");
        for (const auto& [size, kinds] : m_seconds) {
            const auto get = [&kinds = kinds](const char* k) {
                auto it = kinds.find(k);
                return it == kinds.end() ? 0.0 : it->second;
            };
            const double conversion = get("BM_Conversion");
            const double bare = get("BM_Bare");
            for (const char* kovra : {"BM_Kovra_Unchanged", "BM_Kovra_Changing"}) {
                const double t = get(kovra);
                if (t <= 0.0) continue;
                std::printf("  %-36s %-20s %8.0f fps", size.c_str(), kovra + 3, 1.0 / t);
                if (conversion > 0.0) {
                    std::printf("   / conversion %.3f", t / conversion);
                    if (size == "w:1920/h:1080/rw:640/rh:360") {
                        worst = std::max(worst, t / conversion);
                    }
                }
                if (bare > 0.0) std::printf("   / bare %.3f", t / bare);
                std::printf("\n");
            }
        }
        return worst;
    }

private:
    std::map<std::string, std::map<std::string, double>> m_seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    // Both baselines run single-threaded, as the library makes OpenCV do.
    cv::setNumThreads(0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double worst = reporter.PrintRatios();
    benchmark::Shutdown();
    if (worst <= 0.0) {
        std::fprintf(stderr, "kovra_bench: the 1920x1080 frame with a 640x360 region was not run with its baseline\n");
        return 2;
    }
    std::printf("kovra_bench: 640x360 region of 1920x1080, library / whole-frame conversion: ratio %.2f (goal <= 1.0)\n",
                worst);
    return 0;
}
