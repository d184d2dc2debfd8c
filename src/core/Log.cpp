#include "core/Log.h"

#include "core/FileUtil.h"
#include "core/GenericLogger.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <optional>
#include <string>

#include <dlfcn.h>

namespace {

std::atomic<bool> g_defaultLoggerDestroyed{false};

// Full path of the module holding this code: a shared library when the core is linked into one,
// else the program file.
std::string LogModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetDefaultLogger), &info) != 0 && info.dli_fname != nullptr) {
        const std::string name = info.dli_fname;
        if (name.find(".so") != std::string::npos) {
            return name;
        }
    }
    return ReadLinkTarget("/proc/self/exe");
}

// The default logger's name and folder: the module's file name (at most 260 characters) and the
// "Log" folder beside it.
std::pair<std::string, std::string> DefaultLoggerPlace()
{
    const std::filesystem::path module = LogModulePath();
    std::string name = module.filename().string();
    if (name.empty()) {
        name = "zem";
    }
    if (name.size() > 260) {
        name.resize(260);
    }
    return {name, (module.parent_path() / "Log").string()};
}

struct DefaultLoggerHolder {
    CGenericLogger logger;

    explicit DefaultLoggerHolder(std::pair<std::string, std::string> place)
        : logger(std::move(place.first), std::move(place.second))
    {
    }
    // Marked before the logger's own destruction begins: a line logged meanwhile (a worker still running at
    // exit, a member's clean-up) sees the flag and writes nothing.
    ~DefaultLoggerHolder() { g_defaultLoggerDestroyed = true; }
};

}  // namespace

CGenericLogger* GetDefaultLogger()
{
    if (g_defaultLoggerDestroyed) {
        return nullptr;
    }
    // A function-local static: the first creation is safe when several threads log at once.
    static DefaultLoggerHolder holder(DefaultLoggerPlace());
    return g_defaultLoggerDestroyed ? nullptr : &holder.logger;
}

CGenericLogger* LogSite::GetLogger() const
{
    return logger != nullptr ? logger : GetDefaultLogger();
}

namespace {

// Both entry points: the caller's level, or the logger's default level without one.
void WriteLogSiteV(const LogSite& site, const std::optional<int>& level, const char* format, va_list args)
{
    const int savedErrno = errno;  // finding the logger may touch it; "(Err:%u)" shows the caller's
    CGenericLogger* target = site.GetLogger();
    if (target == nullptr) {
        return;
    }
    errno = savedErrno;
    target->WriteV(level.value_or(target->GetDefaultLevel()), site.file, site.line, site.function, format, args,
                   site.peer);
}

}  // namespace

void WriteLog(const LogSite& site, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLogSiteV(site, std::nullopt, format, args);
    va_end(args);
}

void WriteLogLevel(const LogSite& site, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLogSiteV(site, level, format, args);
    va_end(args);
}
