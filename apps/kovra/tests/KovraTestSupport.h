#pragma once
// The library under test, loaded once per test process through the C loader, and helpers to
// drive it and to read what it prints.

#include "KovraLoader.h"
#include "SyntheticFrames.h"

#include <string>

namespace kovratest {

// The loaded library; `library` is null (and LoadError() says why) when loading failed.
const KovraApi& Api();
const std::string& LoadError();
const char* LibraryPath();

// One analyser of the loaded library, deleted with the object.
class Analyser {
public:
    Analyser();
    ~Analyser();
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;
    KovraHandle Handle() const { return m_handle; }

    int32_t SetParameters(const KovraParameters& parameters) const;
    int32_t SetRoi(const KovraRoi& roi) const;
    int32_t Analyze(const kovrasynth::Yv12Image& image) const;
    int32_t Analyze2(const std::string& path) const;

private:
    KovraHandle m_handle = nullptr;
};

// Redirects standard output into a temporary file until Finish (or destruction).
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // What was printed since construction; ends the capture.
    std::string Finish();

private:
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

// Writes the picture as a PNG of its full-frame BGR conversion (lossless, so Kovra_Analyze2 sees
// exactly the pixels Kovra_Analyze converts).
void WritePng(const kovrasynth::Yv12Image& image, const std::string& path);

// How often `needle` occurs in `text`.
int CountOccurrences(const std::string& text, const std::string& needle);

}  // namespace kovratest
