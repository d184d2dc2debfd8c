#pragma once
// The region-difference analyser: crops each picture to the region's bounding rectangle, compares
// it inside the region polygon with the previous picture, and once a change has settled compares
// the scene before and after it with noise filtering. Only that last comparison answers 1.

#include "kovra/ConvertYv12Frame.h"
#include "kovra/KovraBase.h"
#include "kovra/SimplePolygon.h"

#include <opencv2/core.hpp>

#include <vector>

namespace kovra {

class CRoiDiffImage final : public CKovraBase {
public:
    CRoiDiffImage();
    ~CRoiDiffImage() override = default;

    int32_t Open() override;
    void Close() override;
    void Reset() override;
    int32_t Analyze(const KovraFrame* frame) override;
    int32_t Analyze2(const char* path) override;
    int32_t SetParameters(const KovraParameters* parameters) override;
    int32_t SetROI(const KovraRoi* roi) override;

    // Takes the region: its bounding rectangle and the corners relative to it. A rectangle other
    // than the current one restarts the change watch, as pictures of the old crop cannot be
    // compared with the new one.
    void SetRoiPoints(const CSimplePolygon& polygon);
    // One step of the change watch with a cropped picture, which the analyser keeps.
    int32_t CheckChange(cv::Mat& picture);
    // Whether a difference of at least `minArea` pixels remains inside the region between a and b.
    bool DiffImages(const cv::Mat& a, const cv::Mat& b, float minArea, bool filter);

private:
    // Crop rectangle and mask for pictures of this size; false when the region misses them.
    bool PrepareRegion(cv::Size pictureSize);
    void ResetWatch();
    void SetStatus(int32_t status);
    // The buffer for the next picture: the last dropped picture nobody else holds, or a new one.
    cv::Mat TakePictureBuffer();
    void DropPicture(cv::Mat& picture);

    KovraRoi m_roi{};
    KovraParameters m_parameters{};
    cv::Mat m_openKernel;
    cv::Mat m_dilateKernel;

    // The region: bounding rectangle in picture coordinates, corners relative to it.
    cv::Rect m_rect;
    std::vector<cv::Point> m_maskPoints;
    // The mask for the last picture size seen: the region's rectangle clipped to the picture.
    bool m_maskValid = false;
    cv::Size m_maskPictureSize;
    cv::Rect m_cropRect;
    cv::Mat m_mask;

    cv::Mat m_previous;
    cv::Mat m_current;
    cv::Mat m_before;
    cv::Mat m_after;
    cv::Mat m_spare;

    // Work buffers of the comparison and the conversion, kept between pictures.
    cv::Mat m_diff;
    cv::Mat m_grey;
    cv::Mat m_binary;
    std::vector<std::vector<cv::Point>> m_contours;
    Yv12Workspace m_yuvWork;

    bool m_changed = false;
    int32_t m_sequence_change = 0;
    int32_t m_sequence_unchange = 0;
    int32_t m_check_status = -1;
};

}  // namespace kovra
