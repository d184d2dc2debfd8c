#include "KovraTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <unistd.h>

namespace kovratest {

namespace {

struct SupportLoaded {
    KovraApi api{};
    std::string error;
};

const SupportLoaded& SupportLibrary()
{
    static const SupportLoaded loaded = [] {
        SupportLoaded l;
        char error[512] = {0};
        if (KovraApiLoad(LibraryPath(), &l.api, error, sizeof(error)) != 0) {
            l.error = error;
        }
        return l;
    }();
    return loaded;
}

}  // namespace

const char* LibraryPath()
{
    return KOVRA_LIBRARY_PATH;
}

const KovraApi& Api()
{
    return SupportLibrary().api;
}

const std::string& LoadError()
{
    return SupportLibrary().error;
}

Analyser::Analyser()
{
    if (Api().library != nullptr) {
        m_handle = Api().Create(KOVRA_KIND_ROI_DIFF);
    }
}

Analyser::~Analyser()
{
    if (m_handle != nullptr) {
        Api().Delete(m_handle);
    }
}

int32_t Analyser::SetParameters(const KovraParameters& parameters) const
{
    return Api().SetParameters(m_handle, &parameters);
}

int32_t Analyser::SetRoi(const KovraRoi& roi) const
{
    return Api().SetROI(m_handle, &roi);
}

int32_t Analyser::Analyze(const kovrasynth::Yv12Image& image) const
{
    const KovraFrame frame = image.Frame();
    return Api().Analyze(m_handle, &frame);
}

int32_t Analyser::Analyze2(const std::string& path) const
{
    return Api().Analyze2(m_handle, path.c_str());
}

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    m_file = std::tmpfile();
    m_saved = dup(STDOUT_FILENO);
    if (m_file != nullptr && m_saved >= 0) {
        dup2(fileno(m_file), STDOUT_FILENO);
    }
}

StdoutCapture::~StdoutCapture()
{
    Finish();
}

std::string StdoutCapture::Finish()
{
    std::string text;
    std::fflush(stdout);
    if (m_saved >= 0) {
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    if (m_file != nullptr) {
        std::rewind(m_file);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(m_file);
        m_file = nullptr;
    }
    return text;
}

void WritePng(const kovrasynth::Yv12Image& image, const std::string& path)
{
    const cv::Mat yuv(image.height * 3 / 2, image.width, CV_8UC1, const_cast<uint8_t*>(image.pixels.data()));
    cv::Mat bgr;
    cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_YV12);
    ASSERT_TRUE(cv::imwrite(path, bgr)) << path;
}

int CountOccurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

}  // namespace kovratest

#ifdef ZEM_SANITIZE_thread
// OpenCV is not built with ThreadSanitizer: the guards of its lazily made globals (taken by every first
// use of a matrix expression) are invisible to it and would be reported as races with our threads.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libopencv_core\n";
}
#endif
