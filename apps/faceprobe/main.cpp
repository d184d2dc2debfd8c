// The face library's own process, run by the client beside which it is installed: it loads the library handed to it
// as its standard input and starts it with the model files of its working folder, asks it for the feature of a face
// picture it carries (its load check: a library that crashes or hangs there ends or stalls this process instead of
// the client), and then, when the client gave it its two sockets, answers the client's extractions and distances
// until the client goes, so that a library that crashes on a picture ends this process, never the client. It holds
// the libraries the client holds (Qt among them), so a library that clashes with one of them fails here too.
//
// Usage (by the client only): faceprobe <client's process id> <folder for its picture, or - for none> < library
// with, for serving, descriptor 3 the extraction socket and 4 the distance socket (sequenced packets). Its exit code
// (and its first message on the extraction socket) says how far it got: CInsightFace::kProbe*.

#include "analytics/search/InsightFace.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A face picture (PNG, 120 x 160), built into the program.
constexpr unsigned char kPicture[] = {
#include "FacePicture.inc"
};

constexpr int kExtractions = 3;
constexpr int kDistances = 4;

// The picture as a file of its own in the folder given; "" when it cannot be written.
std::string WritePicture(const std::string& folder)
{
    const std::string path = folder + "/face.png";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {};
    }
    const bool written = ::write(fd, kPicture, sizeof kPicture) == static_cast<ssize_t>(sizeof kPicture);
    return ::close(fd) == 0 && written ? path : std::string();
}

bool IsSocket(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

bool SendWhole(int fd, const void* data, size_t size)
{
    ssize_t n = 0;
    while ((n = ::send(fd, data, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(size);
}

// One message; 0 when the client has gone (or the socket failed).
ssize_t Receive(int fd, void* data, size_t size)
{
    ssize_t n = 0;
    while ((n = ::recv(fd, data, size, 0)) < 0 && errno == EINTR) {
    }
    return n < 0 ? 0 : n;
}

struct Library {
    InsightfaceInitFn init = nullptr;
    InsightfaceFeatureExtractFn extract = nullptr;
    InsightfaceIdentityFn identity = nullptr;
    InsightfaceCloseFn close = nullptr;
    insightface_handle handle{};
};

// Answers distances until the client goes, then ends the process (an extraction may be stuck in the library).
// Answers distances until the client closes their socket, or the extraction loop ends and shuts it down.
void ServeDistances(const Library& library)
{
    FaceDistanceRequest request{};
    while (Receive(kDistances, &request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
        const float distance = library.identity(request.a.data(), request.b.data());
        if (!SendWhole(kDistances, &distance, sizeof distance)) {
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::to_string(::getppid()) != argv[1]) {
        return 1;
    }
    const bool serving = IsSocket(kExtractions) && IsSocket(kDistances);
    // A check alone ends with the client: nobody would wait for it any more. A serving process ends when the client's
    // sockets close (the thread that started it may end long before the client does).
    if (!serving) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
    // A crash here is what the client looks out for: it leaves no core file behind.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);

    FaceProbeReady ready{};
    const auto finish = [&](int code) {
        ready.code = code;
        if (serving) {
            SendWhole(kExtractions, &ready, sizeof ready);
        }
        std::_Exit(code);
    };
    const std::string folder = argv[2];
    Library library;
    // Loaded by a name no other program reads as its own input: a sanitizer's symbolizer, started for a crash report,
    // would open /proc/self/fd/0 as its own standard input and wait on it.
    const int libraryFd = ::fcntl(0, F_DUPFD_CLOEXEC, 10);
    void* loaded = libraryFd < 0 ? nullptr
                                 : ::dlopen(("/proc/self/fd/" + std::to_string(libraryFd)).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) {
        const char* reason = ::dlerror();
        std::strncpy(ready.reason, reason != nullptr ? reason : "no reason given", sizeof ready.reason - 1);
        finish(CInsightFace::kProbeNotLoaded);
    }
    library.init = reinterpret_cast<InsightfaceInitFn>(::dlsym(loaded, "insightface_cpu_init"));
    library.extract = reinterpret_cast<InsightfaceFeatureExtractFn>(::dlsym(loaded, "insightface_cpu_feature_extract"));
    library.identity = reinterpret_cast<InsightfaceIdentityFn>(::dlsym(loaded, "insightface_cpu_identity"));
    library.close = reinterpret_cast<InsightfaceCloseFn>(::dlsym(loaded, "insightface_cpu_close"));
    if (library.init == nullptr || library.extract == nullptr || library.identity == nullptr ||
        library.close == nullptr) {
        finish(CInsightFace::kProbeNoFunctions);
    }
    ready.initResult = library.init(CInsightFace::kDetectionModel, CInsightFace::kFeatureParameters,
                                    CInsightFace::kFeatureSymbols, &library.handle);
    if (ready.initResult != 0) {
        finish(CInsightFace::kProbeNotStarted);
    }
    int code = CInsightFace::kProbeStarted;
    if (folder != "-") {
        const std::string picture = WritePicture(folder);
        if (picture.empty()) {
            finish(CInsightFace::kProbeNoPicture);
        }
        FaceFeature feature{};
        ready.extractResult = library.extract(picture.c_str(), feature.data(), library.handle);
        ::unlink(picture.c_str());
        code = ready.extractResult == 0 ? CInsightFace::kProbeMadeFeature : CInsightFace::kProbeNoFeature;
    }
    if (!serving) {
        // Without the library's own ending: what it does when unloaded is no part of what the client asks of it.
        library.close(library.handle);
        std::_Exit(code);
    }
    ready.code = code;
    if (!SendWhole(kExtractions, &ready, sizeof ready)) {
        std::_Exit(code);
    }
    std::promise<void> distancesEnded;
    std::future<void> distancesDone = distancesEnded.get_future();
    std::thread distances([&library, &distancesEnded] {
        ServeDistances(library);
        distancesEnded.set_value();
    });
    char path[kFacePathMax + 1];
    for (;;) {
        const ssize_t n = Receive(kExtractions, path, kFacePathMax);
        if (n <= 0) {
            break;
        }
        path[n] = '\0';
        FaceExtractAnswer answer{};
        answer.result = library.extract(path, answer.feature.data(), library.handle);
        if (!SendWhole(kExtractions, &answer, sizeof answer)) {
            break;
        }
    }
    // The library is closed only once no distance call is inside it; one that does not come back within a few
    // seconds keeps it open to the end.
    ::shutdown(kDistances, SHUT_RDWR);
    if (distancesDone.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        std::_Exit(code);
    }
    distances.join();
    library.close(library.handle);
    std::_Exit(code);
}
