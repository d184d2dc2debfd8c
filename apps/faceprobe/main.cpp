// The face library's load check, run by the client beside which it is installed: it loads the library handed to it
// as its standard input, starts it with the model files of its working folder and asks it for the feature of a face
// picture it carries, as the client is about to, so that a library that crashes or hangs there ends or stalls this
// short-lived process instead of the client. It holds the libraries the client holds (Qt among them), so a library
// that clashes with one of them fails here too. It ends with CInsightFace::kLoadCheckPassed when it got to the end,
// whatever the library answered (the client then loads it and logs that answer itself); the client takes any other
// end as the library's fault.
// Usage (by the client only): faceprobe <client's process id> < library

#include "analytics/search/InsightFace.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A face picture (PNG, 120 x 160), built into the program.
constexpr unsigned char kPicture[] = {
#include "FacePicture.inc"
};

// The picture as a file of its own in a new private folder under the temporary folder; "" when it cannot be written.
std::string WritePicture(std::string& folder)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/faceprobe-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    folder = pattern;
    const std::string path = folder + "/face.png";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {};
    }
    const bool written = ::write(fd, kPicture, sizeof kPicture) == static_cast<ssize_t>(sizeof kPicture);
    return ::close(fd) == 0 && written ? path : std::string();
}

void RemovePicture(const std::string& folder, const std::string& path)
{
    if (!path.empty()) {
        ::unlink(path.c_str());
    }
    if (!folder.empty()) {
        ::rmdir(folder.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Ends with the client: nobody would wait for it any more.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || std::to_string(::getppid()) != argv[1]) {
        return 1;
    }
    // A crash here is what the check looks for: it leaves no core file behind.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);

    std::string folder;
    const std::string picture = WritePicture(folder);
    if (picture.empty()) {
        RemovePicture(folder, picture);
        std::_Exit(CInsightFace::kLoadCheckNoPicture);
    }
    if (void* library = ::dlopen("/proc/self/fd/0", RTLD_NOW | RTLD_LOCAL)) {
        const auto init = reinterpret_cast<InsightfaceInitFn>(::dlsym(library, "insightface_cpu_init"));
        const auto extract =
            reinterpret_cast<InsightfaceFeatureExtractFn>(::dlsym(library, "insightface_cpu_feature_extract"));
        const auto close = reinterpret_cast<InsightfaceCloseFn>(::dlsym(library, "insightface_cpu_close"));
        if (init != nullptr && extract != nullptr && close != nullptr) {
            insightface_handle handle{};
            if (init(CInsightFace::kDetectionModel, CInsightFace::kFeatureParameters, CInsightFace::kFeatureSymbols,
                     &handle) == 0) {
                FaceFeature feature{};
                extract(picture.c_str(), feature.data(), handle);
                close(handle);
            }
        }
    }
    RemovePicture(folder, picture);
    // Without the library's own ending: what it does when unloaded is no part of what the client asks of it.
    std::_Exit(CInsightFace::kLoadCheckPassed);
}
