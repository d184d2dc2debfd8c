#pragma once
// Face features: 128 floats per face, computed from a picture by the installation's face library and compared by
// distance (smaller is more alike). Features travel as the Base64 text of their 512 bytes (684 characters).
//
// The face library is a maker's shared library loaded at run time, only from the installation's own folder (the
// program's folder, by its full path), with its model files beside it. Without it the process-wide object says so
// once in the log and answers "not ready": no feature can be made, and a face search is refused rather than
// matching every face.
//
// The library is code run inside the client: it is used only when neither it nor its folder could have been changed
// by another user, and it is first loaded, started and asked for one feature in a short-lived process of its own
// that holds the client's libraries (the load check program beside the client), so that a library that crashes or
// hangs there costs that process, not the client.
//
// One picture at a time goes into the library: a call made while another is still inside waits its turn, and only
// the latest such call waits (an earlier waiting one gives up its place and is not asked). So a library that hangs
// on a picture holds one caller inside it and at most one waiting, however often the operator picks again.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using FaceFeature = std::array<float, 128>;

// The face library's C interface as this side calls it.
extern "C" {
// The library's handle: 16 bytes, zero when made, filled by the library's init.
struct insightface_handle {
    uint64_t words[2];
};
// 0 when the library is ready (its models loaded).
using InsightfaceInitFn = int32_t (*)(const char* detectionModelFolder, const char* parameterFile,
                                      const char* symbolFile, insightface_handle* handle);
// 0 when a face was found in the picture and its feature written to at least 128 floats.
using InsightfaceFeatureExtractFn = int32_t (*)(const char* picturePath, float* feature, insightface_handle handle);
// The distance between two features of 128 floats; smaller is more alike.
using InsightfaceIdentityFn = float (*)(const float* a, const float* b);
using InsightfaceCloseFn = int32_t (*)(insightface_handle handle);
}

class CInsightFace {
public:
    // The library and its model files, in the program's folder (the model files by these relative names).
    static constexpr const char* kLibrary = "libinsightfacecpu.so";
    static constexpr const char* kDetectionModel = "mtcnn_model";
    static constexpr const char* kFeatureParameters = "feature_model/model-0000.params";
    static constexpr const char* kFeatureSymbols = "feature_model/model-symbol.json";
    // The load check program, beside the client: it loads the library handed to it as its standard input, starts
    // it with the model files of its working folder, asks it for the feature of a face picture of its own, closes
    // it and ends with kLoadCheckPassed. Any other end (a signal, another code, no end within the time limit) is the
    // library's fault, but kLoadCheckNoPicture: the check could not write its picture, so it vouches for nothing.
    static constexpr const char* kLoadCheckProgram = "faceprobe";
    static constexpr int kLoadCheckPassed = 86;
    static constexpr int kLoadCheckNoPicture = 87;
    static constexpr int kLoadCheckTimeLimitMs = 60000;
    // GetFeatureMap's answer to a call that was not made: a later call took its place while it waited for its turn,
    // or the object is ending.
    static constexpr int32_t kNotAsked = std::numeric_limits<int32_t>::min();

    // The process-wide object, made on first use (safe from several threads) and kept until the process ends.
    static CInsightFace& GetInstance();

    // Makes the process's current folder the program's folder (the library finds its model files by their relative
    // names), loads the library from there and starts it. A library that is missing, that another user could have
    // changed, that crashes or hangs in the load check, lacks a function or fails to start is logged once and leaves
    // the object not ready; it is not tried again. This may take as long as the library takes to start (twice: in
    // the load check, then here), so the user-interface thread never makes the object. (The program's object is
    // GetInstance's; tests make their own for other program folders.)
    CInsightFace();
    ~CInsightFace();
    CInsightFace(const CInsightFace&) = delete;
    CInsightFace& operator=(const CInsightFace&) = delete;

    bool IsReady() const;
    // 0 with the feature; the library's code (logged) when it finds no face; 0 and nothing done when the library is
    // not ready, so callers ask IsReady first. Waits while another picture is inside the library; kNotAsked when a
    // later call came meanwhile.
    int32_t GetFeatureMap(const std::string& picturePath, FaceFeature& out);
    // The library's distance; 0 when it is not ready.
    float Identity(const FaceFeature& a, const FaceFeature& b);

    // The text's bytes into `out` (at most 512; its other bytes kept); false for a text that decodes to nothing.
    static bool StrToFeatureMap(const std::string& text, FaceFeature& out);
    static bool FeatureMapToStr(const FaceFeature& feature, std::string& out);

    // "<program folder>/libinsightfacecpu.so".
    static std::string GetLibraryPath();
    // "<program folder>/faceprobe".
    static std::string GetLoadCheckPath();
    // How long the load check may take before it is ended and the library is not used (tests shorten it).
    static void SetLoadCheckTimeLimitMs(int ms);

private:
    // Loads and starts the library of the descriptor in the load check program; "" when it got to the end, else
    // what became of it.
    static std::string CheckLoad(const std::string& folder, int libraryFd);

    void* m_library = nullptr;
    std::unique_ptr<insightface_handle> m_pHandle;  // none while the library is not loaded
    int32_t m_nInitResult = -1;
    InsightfaceFeatureExtractFn m_extract = nullptr;
    InsightfaceIdentityFn m_identity = nullptr;
    InsightfaceCloseFn m_close = nullptr;
    // The calls inside the library and the extraction's turn. Shared with the calls, which may outlive the object:
    // a worker may still be in the library when the process ends, and the library is not closed or unloaded under
    // it.
    struct Calls;
    std::shared_ptr<Calls> m_calls;
};
