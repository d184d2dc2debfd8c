#pragma once
// Face features: 128 floats per face, computed from a picture by a face engine, compared by distance
// (smaller is more alike). Features travel as the Base64 text of their 512 bytes (684 characters).
//
// No face engine ships with the client: an installation that has one registers it. Without one the
// process-wide object answers "not ready", and a face search is refused rather than matching every face.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using FaceFeature = std::array<float, 128>;

// What a face library offers.
class IFaceEngine {
public:
    virtual ~IFaceEngine() = default;
    // Whether the engine started (its models loaded).
    virtual bool IsReady() const = 0;
    // 0 with the feature of the face found in the picture; the engine's non-zero code otherwise.
    virtual int32_t Extract(const std::string& picturePath, FaceFeature& feature) = 0;
    virtual float Identity(const FaceFeature& a, const FaceFeature& b) = 0;
};

class CInsightFace {
public:
    // The process-wide object, made on first use (safe from several threads).
    static CInsightFace& GetInstance();
    // Hands the process an engine (none: not ready again).
    static void SetEngine(std::shared_ptr<IFaceEngine> engine);

    bool IsReady() const;
    // 0 with the feature; the engine's code (logged) when it finds no face; 0 and nothing done when the engine
    // is not ready, so callers ask IsReady first.
    int32_t GetFeatureMap(const std::string& picturePath, FaceFeature& out);
    // The engine's distance; 0 when it is not ready.
    float Identity(const FaceFeature& a, const FaceFeature& b);

    // The text's bytes into `out` (at most 512; its other bytes kept); false for a text that decodes to nothing.
    static bool StrToFeatureMap(const std::string& text, FaceFeature& out);
    static bool FeatureMapToStr(const FaceFeature& feature, std::string& out);

private:
    std::shared_ptr<IFaceEngine> Engine() const;
};

// For tests and installations without a library: Euclidean distance over given vectors; pictures are looked
// up by path in a table the owner fills.
class CVectorFaceEngine : public IFaceEngine {
public:
    bool IsReady() const override { return true; }
    int32_t Extract(const std::string& picturePath, FaceFeature& feature) override;
    float Identity(const FaceFeature& a, const FaceFeature& b) override;
    void AddPicture(const std::string& path, const FaceFeature& feature);

private:
    mutable std::mutex m_lock;
    std::map<std::string, FaceFeature> m_pictures;
};
