#include "audio/Sorvent.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"

#include <dlfcn.h>
#include <mutex>

namespace {

std::mutex g_sorventPathLock;
std::string g_sorventPath;

template <typename Fn>
Fn Bind(void* library, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

void SetSorventLibraryPath(const std::string& path)
{
    std::lock_guard lock(g_sorventPathLock);
    g_sorventPath = path;
}

void* LoadSorventDll()
{
    std::string path;
    {
        std::lock_guard lock(g_sorventPathLock);
        path = g_sorventPath;
    }
    const bool alone = !path.empty();
    if (!alone) {
        path = AppendPath(CPathEnvironments::GetInstance().GetBaseFolder(), CSorvent::kLibraryName);
    }
    std::string why;
    if (void* library = LoadTrustedLibrary(GetFolderOfPath(path), GetFileNameOfPath(path), &why)) {
        return library;
    }
    if (why != "no such file" && why != "no such folder") {
        // Refused: no other copy stands in for it (the loader would give whatever it finds by the name).
        WriteLogLevel(ZEM_LOG_SITE("LoadSorventDll"), 1, "ERROR - The codec library %s is not used: %s.\r\n",
                      path.c_str(), why.c_str());
        return nullptr;
    }
    // None in the program's folder: the system's copy, where the loader finds the program's other libraries.
    return alone ? nullptr : dlopen(CSorvent::kLibraryName, RTLD_NOW | RTLD_LOCAL);
}

CSorvent::~CSorvent()
{
    Close();
}

bool CSorvent::Open(int32_t codec, int32_t bitRate, int32_t sampleRate, int32_t channels, int32_t bits)
{
    if (m_handle != nullptr) {
        return false;
    }
    if (m_library == nullptr || m_create == nullptr || m_delete == nullptr || m_open == nullptr ||
        m_close == nullptr || m_decode == nullptr) {
        m_library = LoadSorventDll();
        if (m_library == nullptr) {
            return false;
        }
        m_create = Bind<AC_CreateFn>(m_library, "AC_Create");
        m_delete = Bind<AC_DeleteFn>(m_library, "AC_Delete");
        m_open = Bind<AC_OpenFn>(m_library, "AC_Open");
        m_close = Bind<AC_CloseFn>(m_library, "AC_Close");
        m_decode = Bind<AC_DecodeFn>(m_library, "AC_Decode");
        m_encode = Bind<AC_EncodeFn>(m_library, "AC_Encode");
        if (m_create == nullptr || m_delete == nullptr || m_open == nullptr || m_close == nullptr ||
            m_decode == nullptr || m_encode == nullptr) {
            WriteLog(ZEM_LOG_SITE("CSorvent::Open"), "FAILED: triggered.\r\n");
            Close();
            return false;
        }
    }
    m_handle = m_create(codec, 1);
    if (m_handle != nullptr) {
        if (m_open(m_handle, bitRate, sampleRate, channels, bits) != 0) {
            m_codec = codec;
            m_bitRate = bitRate;
            m_sampleRate = sampleRate;
            m_channels = channels;
            m_bits = bits;
            return true;
        }
        m_delete(m_handle);
        m_handle = nullptr;
    }
    WriteLog(ZEM_LOG_SITE("CSorvent::Open"), "FAILED: triggered.\r\n");
    Close();
    return false;
}

int32_t CSorvent::Encode(AC_CODEC_DATA* job)
{
    if (m_library == nullptr || m_handle == nullptr || m_encode == nullptr || job == nullptr) {
        return 0;
    }
    return m_encode(m_handle, job);
}

int32_t CSorvent::Close()
{
    if (m_library != nullptr && m_handle != nullptr && m_delete != nullptr) {
        m_delete(m_handle);
    }
    if (m_library != nullptr) {
        UnloadTrustedLibrary(m_library);
    }
    Reset();
    return 0;
}

void CSorvent::Reset()
{
    m_codec = 0;
    m_bitRate = 0;
    m_sampleRate = 0;
    m_channels = 0;
    m_bits = 0;
    m_handle = nullptr;
    m_library = nullptr;
    m_create = nullptr;
    m_delete = nullptr;
    m_open = nullptr;
    m_close = nullptr;
    m_decode = nullptr;
    m_encode = nullptr;
}
