// A stand-in for the installation's face library: the same four C functions, with a feature that is plain but
// means something. A picture (PNG) is its own face; its feature is the mean luma of its 8 x 8 cells followed by
// their mean red less blue, each channel less its mean over the cells, the whole scaled to length 1. So the same
// picture always gives the same feature, the same face at another size a feature close by, and the walkers' faces
// of the analytics-server fixture (tools/qel/qel_walks.py, which computes their stored features the same way)
// features far apart. The distance is the Euclidean one. Stateless, so any thread may call it.
//
// Test switches, read from ZEM_FAKE_FACE_LIBRARY when the library is loaded (comma-separated), each a way a maker's
// library misbehaves:
//   "crash-load", "hang-load": it crashes or hangs while it loads;
//   "sleep-init=MS", "sleep-extract=MS": its start, or each picture, takes that long;
//   "crash-init-beside-qt": its start crashes in a process that holds Qt (a clash with a library the client holds);
//   "crash-extract": it crashes on every picture;
//   "crash-extract-but-check", "hang-extract-but-check": it crashes, or hangs, on every picture but its load check's
//   own (a picture in a folder named "faceprobe-...");
//   "crash-extract-at=N": it crashes on the Nth picture asked of it in its process (the load check's is the first);
//   "exit-extract=CODE": it ends the process with that code on every picture;
//   "no-face": it finds no face in any picture;
//   "log-extract=PATH": each picture adds its path as a line to the file PATH, when that file exists (a test sees
//   which pictures entered the library, in their order);
//   "hold-extract=PATH": each picture is held while the file PATH exists (a call hangs there until a test lets it
//   go).

#include "analytics/search/InsightFace.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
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
bool g_crashInitBesideQt = false;
bool g_crashExtract = false;
bool g_crashExtractButCheck = false;
bool g_hangExtractButCheck = false;
int g_crashExtractAt = 0;
int g_extractions = 0;  // the pictures asked of it in this process
bool g_exitExtract = false;
int g_exitExtractCode = 0;
bool g_noFace = false;

// The files of "log-extract" and "hold-extract" ("" without). Made on first use: texts among the globals would be
// made again, empty, after the switches were read.
std::string& LogFile()
{
    static std::string path;
    return path;
}

std::string& HoldFile()
{
    static std::string path;
    return path;
}

// The text after "name=" in the switches (up to the next comma); false when the switch is not there.
bool SwitchValue(const std::string& switches, const std::string& name, std::string& value)
{
    const std::string key = name + "=";
    for (size_t at = 0; at < switches.size();) {
        const size_t end = std::min(switches.find(',', at), switches.size());
        if (switches.compare(at, key.size(), key) == 0) {
            value = switches.substr(at + key.size(), end - at - key.size());
            return true;
        }
        at = end + 1;
    }
    return false;
}

// The value of "name=MS" in the switches, or 0.
int SwitchMs(const std::string& switches, const std::string& name)
{
    std::string value;
    return SwitchValue(switches, name, value) ? std::atoi(value.c_str()) : 0;
}

bool HasSwitch(const std::string& switches, const std::string& name)
{
    return ("," + switches + ",").find("," + name + ",") != std::string::npos;
}

__attribute__((constructor)) void OnLoad()
{
    const char* value = std::getenv("ZEM_FAKE_FACE_LIBRARY");
    const std::string switches = value != nullptr ? value : "";
    if (HasSwitch(switches, "crash-load")) {
        std::raise(SIGSEGV);
    }
    if (HasSwitch(switches, "hang-load")) {
        for (;;) {
            ::pause();
        }
    }
    g_initSleepMs = SwitchMs(switches, "sleep-init");
    g_extractSleepMs = SwitchMs(switches, "sleep-extract");
    g_crashInitBesideQt = HasSwitch(switches, "crash-init-beside-qt");
    g_crashExtract = HasSwitch(switches, "crash-extract");
    g_crashExtractButCheck = HasSwitch(switches, "crash-extract-but-check");
    g_hangExtractButCheck = HasSwitch(switches, "hang-extract-but-check");
    g_crashExtractAt = SwitchMs(switches, "crash-extract-at");
    std::string code;
    g_exitExtract = SwitchValue(switches, "exit-extract", code);
    g_exitExtractCode = std::atoi(code.c_str());
    g_noFace = HasSwitch(switches, "no-face");
    SwitchValue(switches, "log-extract", LogFile());
    SwitchValue(switches, "hold-extract", HoldFile());
}

// Whether Qt's core library is loaded in this process.
bool BesideQt()
{
    void* qt = ::dlopen("libQt6Core.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (qt != nullptr) {
        ::dlclose(qt);
    }
    return qt != nullptr;
}

// "log-extract": the picture's path as a line of the log file, when it exists.
void LogPicture(const char* picturePath)
{
    const int fd = ::open(LogFile().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const std::string line = std::string(picturePath != nullptr ? picturePath : "") + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::abort();  // a test would read a wrong account
    }
    ::close(fd);
}

// "hold-extract": held while the hold file is there.
void HoldWhileAsked()
{
    while (::access(HoldFile().c_str(), F_OK) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The load check's own picture: one in a folder named "faceprobe-...".
bool IsLoadCheckPicture(const char* picturePath)
{
    const std::string path = picturePath != nullptr ? picturePath : "";
    const size_t slash = path.rfind('/');
    const size_t folder = slash == std::string::npos || slash == 0 ? std::string::npos : path.rfind('/', slash - 1);
    return folder != std::string::npos && path.compare(folder + 1, 10, "faceprobe-") == 0;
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
    if (g_crashInitBesideQt && BesideQt()) {
        std::raise(SIGSEGV);
    }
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
    if (!LogFile().empty()) {
        LogPicture(picturePath);
    }
    if (!HoldFile().empty()) {
        HoldWhileAsked();
    }
    ++g_extractions;
    if (g_crashExtract || (g_crashExtractAt > 0 && g_extractions == g_crashExtractAt)) {
        std::raise(SIGSEGV);
    }
    if ((g_crashExtractButCheck || g_hangExtractButCheck) && !IsLoadCheckPicture(picturePath)) {
        if (g_crashExtractButCheck) {
            std::raise(SIGSEGV);
        }
        for (;;) {
            ::pause();
        }
    }
    if (g_exitExtract) {
        std::exit(g_exitExtractCode);
    }
    if (handle.words[0] != kReady || feature == nullptr) {
        return kNotStarted;
    }
    if (g_noFace) {
        return kNoFace;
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
