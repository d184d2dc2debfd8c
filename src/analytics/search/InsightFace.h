#pragma once
// Face features: 128 floats per face, computed from a picture by the installation's face library and compared by
// distance (smaller is more alike). Features travel as the Base64 text of their 512 bytes (684 characters).
//
// The face library is a maker's shared library, taken only from the installation's own folder (the program's folder,
// by its full path), with its model files beside it. Without it the process-wide object says so once in the log and
// answers "not ready": no feature can be made, and a face search is refused rather than matching every face.
//
// The library is code of another maker's: the client never loads it. It runs in a process of its own, the face
// library's process (the program beside the client, kLoadCheckProgram, which holds the client's libraries), used
// only when neither the library nor its folder could have been changed by another user. That process loads and
// starts the library once, asks it for the feature of a picture of its own (the load check), and then answers the
// client's extractions and distances over two sockets for the session. A library that crashes or hangs in its
// process costs that process: the call that was inside is refused (kCrashed, kNoAnswer), the process is started
// again for the next call after a pause that grows with each failure in a row, and a library that fails
// kMaxFailuresInARow times in a row is not used any more (one line says so).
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

// What passes between the client and the face library's process (sequenced packets, one message each way per call).
constexpr size_t kFacePathMax = 4096;
// The process's first message on its extraction socket: how far it got (CInsightFace::kProbe*), the library's
// start result and, with a picture of its own, the feature's result; why the library could not be loaded.
struct FaceProbeReady {
    int32_t code = 0;
    int32_t initResult = 0;
    int32_t extractResult = 0;
    char reason[512] = {};
};
// An extraction asks with the picture's path (the message's bytes) and is answered with this.
struct FaceExtractAnswer {
    int32_t result = 0;
    FaceFeature feature{};
};
// A distance asks with this and is answered with one float.
struct FaceDistanceRequest {
    FaceFeature a{};
    FaceFeature b{};
};

class CInsightFace {
public:
    // The library and its model files, in the program's folder (the model files by these relative names).
    static constexpr const char* kLibrary = "libinsightfacecpu.so";
    static constexpr const char* kDetectionModel = "mtcnn_model";
    static constexpr const char* kFeatureParameters = "feature_model/model-0000.params";
    static constexpr const char* kFeatureSymbols = "feature_model/model-symbol.json";
    // The face library's process, beside the client (see above and apps/faceprobe). Its exit code, and its first
    // message, say how far it got with the library handed to it.
    static constexpr const char* kLoadCheckProgram = "faceprobe";
    static constexpr int kProbeMadeFeature = 86;  // loaded, started, made the feature of its own picture
    static constexpr int kProbeNoPicture = 87;    // could not write its picture: it vouches for nothing
    static constexpr int kProbeNotLoaded = 88;    // the library could not be loaded
    static constexpr int kProbeNoFunctions = 89;  // the library lacks one of its four functions
    static constexpr int kProbeNotStarted = 90;   // loaded, but its start failed (its result in the message)
    static constexpr int kProbeNoFeature = 91;    // loaded and started; it found no face in its own picture
    static constexpr int kProbeStarted = 92;      // loaded and started, asked for no picture of its own
    // How long the process may take to load and start the library (and make the feature of its picture) before it
    // is ended; how long one picture, and one distance, may take before the process is ended as hung.
    static constexpr int kLoadCheckTimeLimitMs = 60000;
    static constexpr int kExtractTimeLimitMs = 20000;
    static constexpr int kDistanceTimeLimitMs = 10000;
    // The failures of the library's process in a row (crashes, hangs, ends) after which the library is not used.
    static constexpr int kMaxFailuresInARow = 3;
    // The pause before the process is started again after a failure, doubled for each further failure in a row.
    static constexpr int kRestartPauseMs = 1000;
    // GetFeatureMap's answer to a call that was not made: a later call took its place while it waited for its turn,
    // or the object is ending.
    static constexpr int32_t kNotAsked = std::numeric_limits<int32_t>::min();
    // GetFeatureMap's answer when the library ended its process on the picture (a crash), or gave no answer within
    // the time limit (its process was ended): the picture is refused.
    static constexpr int32_t kCrashed = std::numeric_limits<int32_t>::min() + 1;
    static constexpr int32_t kNoAnswer = std::numeric_limits<int32_t>::min() + 2;

    // The process-wide object, made on first use (safe from several threads) and kept until the process ends.
    static CInsightFace& GetInstance();

    // Makes the process's current folder the program's folder (the library finds its model files by their relative
    // names) and starts the library's process with the library, which loads and starts it and makes the feature of
    // its own picture. A library that is missing, that another user could have changed, that crashes or hangs
    // there, lacks a function or fails to start is logged once and leaves the object not ready; it is not tried
    // again. This may take as long as the library takes to start, so the user-interface thread never makes the
    // object. (The program's object is GetInstance's; tests make their own for other program folders.)
    CInsightFace();
    ~CInsightFace();
    CInsightFace(const CInsightFace&) = delete;
    CInsightFace& operator=(const CInsightFace&) = delete;

    // Started, and not given up after failures in a row.
    bool IsReady() const;
    // 0 with the feature; the library's code (logged) when it finds no face; kCrashed or kNoAnswer (logged) when its
    // process ended or hung on the picture; 0 and nothing done when the library is not ready, so callers ask IsReady
    // first. Waits while another picture is inside the library, and for the library's process to be started again
    // after a failure; kNotAsked when a later call came meanwhile.
    int32_t GetFeatureMap(const std::string& picturePath, FaceFeature& out);
    // The library's distance; 0 when it is not ready; kNoDistance (no match at any level) when its process could not
    // answer.
    float Identity(const FaceFeature& a, const FaceFeature& b);
    static constexpr float kNoDistance = std::numeric_limits<float>::infinity();

    // The text's bytes into `out` (at most 512; its other bytes kept); false for a text that decodes to nothing.
    static bool StrToFeatureMap(const std::string& text, FaceFeature& out);
    static bool FeatureMapToStr(const FaceFeature& feature, std::string& out);

    // "<program folder>/libinsightfacecpu.so".
    static std::string GetLibraryPath();
    // "<program folder>/faceprobe".
    static std::string GetLoadCheckPath();
    // The time limits and the restart pause (tests shorten them).
    static void SetLoadCheckTimeLimitMs(int ms);
    static void SetExtractTimeLimitMs(int ms);
    static void SetRestartPauseMs(int ms);

    // A run of the library's process, and what the calls share with the object (kept in the source).
    struct Process;
    struct State;

private:
    std::shared_ptr<State> m_state;
};
