// zem_abort_shim: preloaded into a program under test (LD_PRELOAD), it ends the program the way a fault in the
// program's own code would, at a point the test chooses: the first time the program opens (open, open64) a file
// whose path ends with ZEM_ABORT_SHIM_PATH_END, it
//   throws a std::runtime_error "the test's shim refused to open <path>" (ZEM_ABORT_SHIM_MODE "throw", the default),
//   calls std::terminate ("terminate"), or
//   calls abort() ("abort").
// Every other open goes to the system as it would without the shim.

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_ended{false};

void EndIfChosen(const char* path)
{
    const char* end = std::getenv("ZEM_ABORT_SHIM_PATH_END");
    if (path == nullptr || end == nullptr || *end == '\0') {
        return;
    }
    const size_t length = std::strlen(path);
    const size_t endLength = std::strlen(end);
    if (length < endLength || std::strcmp(path + length - endLength, end) != 0 || g_ended.exchange(true)) {
        return;
    }
    const char* mode = std::getenv("ZEM_ABORT_SHIM_MODE");
    if (mode != nullptr && std::strcmp(mode, "abort") == 0) {
        std::abort();
    }
    if (mode != nullptr && std::strcmp(mode, "terminate") == 0) {
        std::terminate();
    }
    throw std::runtime_error(std::string("the test's shim refused to open ") + path);
}

int OpenFile(const char* path, int flags, va_list& rest)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        mode = static_cast<mode_t>(va_arg(rest, int));
    }
    EndIfChosen(path);
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = OpenFile(path, flags, rest);
    va_end(rest);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = OpenFile(path, flags, rest);
    va_end(rest);
    return fd;
}
