// The face library's load check, run by the client beside which it is installed: it loads the library handed to it
// as its standard input and starts it with the model files of its working folder, as the client is about to, so
// that a library that crashes or hangs while it loads ends or stalls this short-lived process instead of the client.
// It ends with CInsightFace::kLoadCheckPassed when it got to the end, whatever the library answered (the client
// then loads it and logs that answer itself); the client takes any other end as the library's fault.
// Usage (by the client only): faceprobe <client's process id> < library

#include "analytics/search/InsightFace.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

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

    if (void* library = ::dlopen("/proc/self/fd/0", RTLD_NOW | RTLD_LOCAL)) {
        const auto init = reinterpret_cast<InsightfaceInitFn>(::dlsym(library, "insightface_cpu_init"));
        const auto close = reinterpret_cast<InsightfaceCloseFn>(::dlsym(library, "insightface_cpu_close"));
        if (init != nullptr && close != nullptr) {
            insightface_handle handle{};
            if (init(CInsightFace::kDetectionModel, CInsightFace::kFeatureParameters, CInsightFace::kFeatureSymbols,
                     &handle) == 0) {
                close(handle);
            }
        }
    }
    // Without the library's own ending: what it does when unloaded is no part of its load.
    std::_Exit(CInsightFace::kLoadCheckPassed);
}
