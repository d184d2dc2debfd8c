// A stand-in for the installation's face library: the same four C functions, with a feature that is plain but
// means something. A picture (PNG) is its own face; its feature is the mean luma of its 8 x 8 cells followed by
// their mean red less blue, each channel less its mean over the cells, the whole scaled to length 1. So the same
// picture always gives the same feature, the same face at another size a feature close by, and the walkers' faces
// of the analytics-server fixture (tools/qel/qel_walks.py, which computes their stored features the same way)
// features far apart. The distance is the Euclidean one. Stateless, so any thread may call it.
//
// Test switches, read from ZEM_FAKE_FACE_LIBRARY when the library is loaded (comma-separated): "crash-load" and
// "hang-load" crash or hang while it loads; "sleep-init=MS" and "sleep-extract=MS" make its start or each picture
// take that long.

#include "analytics/search/InsightFace.h"

#include <png.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint64_t kReady = 0x3145434146534d5aULL;  // what init leaves in the handle
constexpr int kCells = 8;
constexpr size_t kMaxPixels = size_t{1} << 26;

// The library's codes.
constexpr int32_t kNotStarted = -1;
constexpr int32_t kNoDetectionModel = 1;
constexpr int32_t kNoFeatureModel = 2;
constexpr int32_t kUnreadablePicture = 3;
constexpr int32_t kNoFace = 4;

// What the test switches ask for.
int g_initSleepMs = 0;
int g_extractSleepMs = 0;

// The value of "name=MS" in the switches, or 0.
int SwitchMs(const std::string& switches, const std::string& name)
{
    const size_t at = switches.find(name + "=");
    return at == std::string::npos ? 0 : std::atoi(switches.c_str() + at + name.size() + 1);
}

__attribute__((constructor)) void OnLoad()
{
    const char* value = std::getenv("ZEM_FAKE_FACE_LIBRARY");
    const std::string switches = value != nullptr ? value : "";
    if (switches.find("crash-load") != std::string::npos) {
        std::raise(SIGSEGV);
    }
    if (switches.find("hang-load") != std::string::npos) {
        for (;;) {
            ::pause();
        }
    }
    g_initSleepMs = SwitchMs(switches, "sleep-init");
    g_extractSleepMs = SwitchMs(switches, "sleep-extract");
}

void SleepMs(int ms)
{
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

bool IsFolder(const char* path)
{
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFileWithContent(const char* path)
{
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// The picture as 8-bit RGB; false when it is no PNG this library reads.
bool ReadPicture(const char* path, std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    if (image.width == 0 || image.height == 0 || size_t{image.width} * image.height > kMaxPixels) {
        png_image_free(&image);
        return false;
    }
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        return false;
    }
    width = image.width;
    height = image.height;
    return true;
}

}  // namespace

FAKE_EXPORT int32_t insightface_cpu_init(const char* detectionModelFolder, const char* parameterFile,
                                         const char* symbolFile, insightface_handle* handle)
{
    SleepMs(g_initSleepMs);
    if (handle == nullptr) {
        return kNotStarted;
    }
    if (!IsFolder(detectionModelFolder)) {
        return kNoDetectionModel;
    }
    if (!IsFileWithContent(parameterFile) || !IsFileWithContent(symbolFile)) {
        return kNoFeatureModel;
    }
    handle->words[0] = kReady;
    return 0;
}

FAKE_EXPORT int32_t insightface_cpu_feature_extract(const char* picturePath, float* feature, insightface_handle handle)
{
    SleepMs(g_extractSleepMs);
    if (handle.words[0] != kReady || feature == nullptr) {
        return kNotStarted;
    }
    std::vector<uint8_t> rgb;
    uint32_t width = 0;
    uint32_t height = 0;
    if (picturePath == nullptr || !ReadPicture(picturePath, rgb, width, height)) {
        return kUnreadablePicture;
    }
    if (width < kCells || height < kCells) {
        return kNoFace;
    }
    double values[2 * kCells * kCells] = {};
    for (int cy = 0; cy < kCells; ++cy) {
        for (int cx = 0; cx < kCells; ++cx) {
            const uint32_t x0 = cx * width / kCells, x1 = (cx + 1) * width / kCells;
            const uint32_t y0 = cy * height / kCells, y1 = (cy + 1) * height / kCells;
            double luma = 0;
            double warmth = 0;
            for (uint32_t y = y0; y < y1; ++y) {
                const uint8_t* p = rgb.data() + (size_t{y} * width + x0) * 3;
                for (uint32_t x = x0; x < x1; ++x, p += 3) {
                    luma += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
                    warmth += static_cast<double>(p[0]) - p[2];
                }
            }
            const double pixels = 255.0 * (x1 - x0) * (y1 - y0);
            values[cy * kCells + cx] = luma / pixels;
            values[kCells * kCells + cy * kCells + cx] = warmth / pixels;
        }
    }
    double length = 0;
    for (int channel = 0; channel < 2; ++channel) {
        double* cells = values + channel * kCells * kCells;
        double mean = 0;
        for (int i = 0; i < kCells * kCells; ++i) {
            mean += cells[i];
        }
        mean /= kCells * kCells;
        for (int i = 0; i < kCells * kCells; ++i) {
            cells[i] -= mean;
            length += cells[i] * cells[i];
        }
    }
    length = std::sqrt(length);
    if (length < 1e-6) {
        return kNoFace;  // an even picture shows nothing
    }
    for (int i = 0; i < 2 * kCells * kCells; ++i) {
        feature[i] = static_cast<float>(values[i] / length);
    }
    return 0;
}

FAKE_EXPORT float insightface_cpu_identity(const float* a, const float* b)
{
    if (a == nullptr || b == nullptr) {
        return std::numeric_limits<float>::max();
    }
    double sum = 0;
    for (int i = 0; i < 128; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return static_cast<float>(std::sqrt(sum));
}

FAKE_EXPORT int32_t insightface_cpu_close(insightface_handle)
{
    return 0;
}

// The client calls what it declares.
static_assert(std::is_same_v<decltype(&insightface_cpu_init), InsightfaceInitFn>);
static_assert(std::is_same_v<decltype(&insightface_cpu_feature_extract), InsightfaceFeatureExtractFn>);
static_assert(std::is_same_v<decltype(&insightface_cpu_identity), InsightfaceIdentityFn>);
static_assert(std::is_same_v<decltype(&insightface_cpu_close), InsightfaceCloseFn>);
