// The nine exported functions. No exception may reach the loading program: each export turns one
// into its failure result and a diagnostic line.

#include "kovra/Kovra.h"
#include "kovra/RoiDiffImage.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

// The analysers made by Kovra_Create and not yet deleted. Kovra_Delete destroys only these, so a
// stray or repeated delete is harmless.
std::mutex& ExportsHandlesLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_set<const void*>& ExportsHandles()
{
    static std::unordered_set<const void*> handles;
    return handles;
}

void ExportsReportFailure(const char* function, const char* what)
{
    std::string text = what != nullptr ? what : "unknown error";
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    std::printf("ERROR - %s failed: %s\r\n", function, text.c_str());
}

template <typename Result, typename Body>
Result ExportsGuard(const char* function, Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        ExportsReportFailure(function, e.what());
    } catch (...) {
        ExportsReportFailure(function, nullptr);
    }
    return failure;
}

kovra::CKovraBase* ExportsAnalyser(KovraHandle handle)
{
    return static_cast<kovra::CKovraBase*>(handle);
}

}  // namespace

extern "C" {

KOVRA_API KovraHandle Kovra_Create(int32_t kind)
{
    return ExportsGuard<KovraHandle>("Kovra_Create", nullptr, [&]() -> KovraHandle {
        if (kind != KOVRA_KIND_ROI_DIFF) {
            return nullptr;
        }
        auto analyser = std::make_unique<kovra::CRoiDiffImage>();
        kovra::CKovraBase* base = analyser.get();
        std::lock_guard<std::mutex> guard(ExportsHandlesLock());
        ExportsHandles().insert(base);
        analyser.release();
        return base;
    });
}

KOVRA_API void Kovra_Delete(KovraHandle handle)
{
    ExportsGuard<int>("Kovra_Delete", 0, [&]() {
        if (handle == nullptr) {
            return 0;
        }
        std::unique_ptr<kovra::CKovraBase> analyser;
        {
            std::lock_guard<std::mutex> guard(ExportsHandlesLock());
            auto it = ExportsHandles().find(handle);
            if (it == ExportsHandles().end() || ExportsAnalyser(handle)->Kind() != KOVRA_KIND_ROI_DIFF) {
                return 0;
            }
            ExportsHandles().erase(it);
            analyser.reset(ExportsAnalyser(handle));
        }
        return 0;
    });
}

KOVRA_API int32_t Kovra_Open(KovraHandle handle)
{
    return ExportsGuard<int32_t>("Kovra_Open", 0, [&] { return handle ? ExportsAnalyser(handle)->Open() : 0; });
}

KOVRA_API void Kovra_Close(KovraHandle handle)
{
    ExportsGuard<int>("Kovra_Close", 0, [&] {
        if (handle) {
            ExportsAnalyser(handle)->Close();
        }
        return 0;
    });
}

KOVRA_API void Kovra_Reset(KovraHandle handle)
{
    ExportsGuard<int>("Kovra_Reset", 0, [&] {
        if (handle) {
            ExportsAnalyser(handle)->Reset();
        }
        return 0;
    });
}

KOVRA_API int32_t Kovra_Analyze(KovraHandle handle, const KovraFrame* frame)
{
    return ExportsGuard<int32_t>("Kovra_Analyze", 0,
                                 [&] { return handle ? ExportsAnalyser(handle)->Analyze(frame) : 0; });
}

KOVRA_API int32_t Kovra_Analyze2(KovraHandle handle, const char* path)
{
    return ExportsGuard<int32_t>("Kovra_Analyze2", 0,
                                 [&] { return handle ? ExportsAnalyser(handle)->Analyze2(path) : 0; });
}

KOVRA_API int32_t Kovra_SetParameters(KovraHandle handle, const KovraParameters* parameters)
{
    return ExportsGuard<int32_t>("Kovra_SetParameters", 0, [&] {
        return handle ? ExportsAnalyser(handle)->SetParameters(parameters) : 0;
    });
}

KOVRA_API int32_t Kovra_SetROI(KovraHandle handle, const KovraRoi* roi)
{
    return ExportsGuard<int32_t>("Kovra_SetROI", 0,
                                 [&] { return handle ? ExportsAnalyser(handle)->SetROI(roi) : 0; });
}

}  // extern "C"
