#include "kovra/RoiDiffImage.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstdio>
#include <cstring>

namespace kovra {

namespace {

constexpr int32_t kParametersSize = static_cast<int32_t>(sizeof(KovraParameters));
// Larger kernels only blur the answer away and cost time; the record's sides must stay in this range.
constexpr int32_t kMaxKernelSize = 255;
// Far beyond any picture, and small enough that no rectangle or mask arithmetic can overflow.
constexpr int32_t kMaxRoiCoordinate = 1 << 24;

KovraParameters RoiDiffDefaultParameters()
{
    KovraParameters p{};
    p.nSize = kParametersSize;
    p.m_sequence_change_cutline = 0;
    p.m_sequence_unchange_cutline = 0;
    p.m_bin_thresh_hold = 50;
    p.m_min_contour_area = 50.0;
    p.m_max_contour_area = 10000.0;
    p.m_kernel_open_size = 5;
    p.m_kernel_dilate_size = 20;
    return p;
}

bool RoiDiffKernelSizeValid(int32_t side)
{
    return side >= 1 && side <= kMaxKernelSize;
}

bool RoiDiffRecordValid(const KovraRoi& roi)
{
    if (roi.nPointCount < 3 || roi.nPointCount > KOVRA_MAX_ROI_POINTS) {
        return false;
    }
    const int32_t used = roi.nPointCount < KOVRA_USED_ROI_POINTS ? roi.nPointCount : KOVRA_USED_ROI_POINTS;
    for (int32_t i = 0; i < used; ++i) {
        const KovraPoint& p = roi.points[i];
        if (p.x < -kMaxRoiCoordinate || p.x > kMaxRoiCoordinate || p.y < -kMaxRoiCoordinate ||
            p.y > kMaxRoiCoordinate) {
            return false;
        }
    }
    return true;
}

}  // namespace

CRoiDiffImage::CRoiDiffImage() : CKovraBase(KOVRA_KIND_ROI_DIFF), m_parameters(RoiDiffDefaultParameters())
{
    // OpenCV then runs every operation on the caller's thread.
    cv::setNumThreads(0);
    m_openKernel = cv::Mat::ones(m_parameters.m_kernel_open_size, m_parameters.m_kernel_open_size, CV_8UC1);
    m_dilateKernel = cv::Mat::ones(m_parameters.m_kernel_dilate_size, m_parameters.m_kernel_dilate_size, CV_8UC1);
}

int32_t CRoiDiffImage::Open()
{
    return 1;
}

void CRoiDiffImage::Close()
{
}

void CRoiDiffImage::Reset()
{
    ResetWatch();
}

void CRoiDiffImage::ResetWatch()
{
    m_changed = false;
    m_sequence_change = 0;
    m_sequence_unchange = 0;
    m_check_status = -1;
    m_previous.release();
    m_current.release();
    m_before.release();
    m_after.release();
}

int32_t CRoiDiffImage::SetParameters(const KovraParameters* parameters)
{
    // The size is checked before anything else of the record is read.
    if (parameters == nullptr || parameters->nSize != kParametersSize ||
        !RoiDiffKernelSizeValid(parameters->m_kernel_open_size) ||
        !RoiDiffKernelSizeValid(parameters->m_kernel_dilate_size)) {
        std::printf("ERROR - Invalid Parameters.\r\n");
        return 0;
    }
    const KovraParameters& p = *parameters;
    m_parameters.m_sequence_change_cutline = p.m_sequence_change_cutline;
    m_parameters.m_sequence_unchange_cutline = p.m_sequence_unchange_cutline;
    m_parameters.m_bin_thresh_hold = p.m_bin_thresh_hold;
    m_parameters.m_min_contour_area = p.m_min_contour_area;
    m_parameters.m_max_contour_area = p.m_max_contour_area;
    m_parameters.m_kernel_open_size = p.m_kernel_open_size;
    m_parameters.m_kernel_dilate_size = p.m_kernel_dilate_size;
    m_openKernel = cv::Mat::ones(p.m_kernel_open_size, p.m_kernel_open_size, CV_8UC1);
    m_dilateKernel = cv::Mat::ones(p.m_kernel_dilate_size, p.m_kernel_dilate_size, CV_8UC1);

    std::printf("Parameters Information\r\n");
    std::printf(" - m_sequence_change_cutline : %d\r\n", p.m_sequence_change_cutline);
    std::printf(" - m_sequence_unchange_cutline : %d\r\n", p.m_sequence_unchange_cutline);
    std::printf(" - m_bin_thresh_hold : %d\r\n", p.m_bin_thresh_hold);
    std::printf(" - m_min_contour_area : %f\r\n", p.m_min_contour_area);
    std::printf(" - m_max_contour_area : %f\r\n", p.m_max_contour_area);
    std::printf(" - m_kernel_open_size : %d\r\n", p.m_kernel_open_size);
    std::printf(" - m_kernel_dilate_size : %d\r\n", p.m_kernel_dilate_size);
    return 1;
}

int32_t CRoiDiffImage::SetROI(const KovraRoi* roi)
{
    if (roi == nullptr) {
        return 0;
    }
    if (!RoiDiffRecordValid(*roi)) {
        std::printf("ERROR - Invalid ROI.\r\n");
        return 0;
    }
    if (std::memcmp(roi, &m_roi, sizeof(KovraRoi)) != 0) {
        std::printf("ROI Information\r\n");
        std::printf(" - nImageWidth : %d\r\n", roi->nImageWidth);
        std::printf(" - nImageHeight : %d\r\n", roi->nImageHeight);
        std::printf(" - nPointCount : %d\r\n", roi->nPointCount);
        for (int32_t i = 0; i < roi->nPointCount; ++i) {
            std::printf(" - Point %d : %d, %d\r\n", i, roi->points[i].x, roi->points[i].y);
        }
        m_roi = *roi;
    }
    CSimplePolygon polygon;
    for (int32_t i = 0; i < roi->nPointCount; ++i) {
        polygon.AddPoint(roi->points[i].x, roi->points[i].y);
    }
    SetRoiPoints(polygon);
    return 1;
}

void CRoiDiffImage::SetRoiPoints(const CSimplePolygon& polygon)
{
    std::vector<cv::Point> points;
    points.reserve(polygon.Count());
    for (std::size_t i = 0; i < polygon.Count(); ++i) {
        points.emplace_back(polygon.At(i).x, polygon.At(i).y);
    }
    const cv::Rect rect = points.empty() ? cv::Rect() : cv::boundingRect(points);
    if (rect != m_rect) {
        ResetWatch();
    }
    m_rect = rect;
    for (cv::Point& p : points) {
        p -= rect.tl();
    }
    m_maskPoints = std::move(points);
    m_maskValid = false;
}

bool CRoiDiffImage::PrepareRegion(cv::Size pictureSize)
{
    if (m_maskValid && pictureSize == m_maskPictureSize) {
        return !m_cropRect.empty();
    }
    m_maskValid = true;
    m_maskPictureSize = pictureSize;
    // A region reaching past the picture is cut at its edges; the polygon fill clips the same way.
    m_cropRect = m_rect & cv::Rect(cv::Point(0, 0), pictureSize);
    if (m_maskPoints.size() < 3 || m_cropRect.empty()) {
        m_cropRect = cv::Rect();
        m_mask.release();
        return false;
    }
    m_mask = cv::Mat::zeros(m_cropRect.size(), CV_8UC1);
    // fillPoly, unlike the convex fill, also masks concave regions exactly.
    const std::vector<std::vector<cv::Point>> polygons{m_maskPoints};
    cv::fillPoly(m_mask, polygons, cv::Scalar(255), cv::LINE_8, 0, m_rect.tl() - m_cropRect.tl());
    return true;
}

cv::Mat CRoiDiffImage::TakePictureBuffer()
{
    cv::Mat buffer = std::move(m_spare);
    m_spare = cv::Mat();
    return buffer;
}

void CRoiDiffImage::DropPicture(cv::Mat& picture)
{
    const uchar* data = picture.data;
    if (data != nullptr && data != m_previous.data && data != m_current.data && data != m_before.data &&
        data != m_after.data) {
        m_spare = std::move(picture);
    }
    picture = cv::Mat();
}

int32_t CRoiDiffImage::Analyze(const KovraFrame* frame)
{
    if (frame == nullptr || !IsValidYv12Frame(*frame)) {
        std::printf("ERROR - Invalid Frame.\r\n");
        return 0;
    }
    if (!PrepareRegion(cv::Size(frame->nWidth, frame->nHeight))) {
        return 0;
    }
    cv::Mat picture = TakePictureBuffer();
    ConvertYv12Frame(*frame, m_cropRect, picture, m_yuvWork);
    return CheckChange(picture);
}

int32_t CRoiDiffImage::Analyze2(const char* path)
{
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    if (image.empty() || !PrepareRegion(image.size())) {
        return 0;
    }
    cv::Mat picture = TakePictureBuffer();
    image(m_cropRect).copyTo(picture);
    return CheckChange(picture);
}

void CRoiDiffImage::SetStatus(int32_t status)
{
    m_check_status = status;
    std::printf("changed m_check_status =%d\r\n", status);
}

int32_t CRoiDiffImage::CheckChange(cv::Mat& picture)
{
    // A picture of another size (the frames changed size, so the clipped crop did) starts over.
    if (!m_previous.empty() && m_previous.size() != picture.size()) {
        ResetWatch();
    }
    if (m_previous.empty()) {
        m_previous = std::move(picture);
        picture = cv::Mat();
        return 0;
    }
    m_current = std::move(picture);
    picture = cv::Mat();
    m_changed = DiffImages(m_previous, m_current, 0.0f, false);

    const KovraParameters& p = m_parameters;
    if (m_changed) {
        if (m_sequence_change <= p.m_sequence_change_cutline && m_sequence_change < INT32_MAX) {
            ++m_sequence_change;
            std::printf("increased m_sequence_change =%d\r\n", m_sequence_change);
        }
        m_sequence_unchange = 0;
    } else {
        m_sequence_change = 0;
        if (m_sequence_unchange <= p.m_sequence_unchange_cutline && m_sequence_unchange < INT32_MAX) {
            ++m_sequence_unchange;
            std::printf("increased m_sequence_unchange =%d\r\n", m_sequence_unchange);
        }
    }
    const bool settled = m_sequence_unchange > p.m_sequence_unchange_cutline;

    switch (m_check_status) {
    case -1:
        if (!m_changed && settled) {
            m_before = m_current;
            SetStatus(0);
        }
        break;
    case 0:
        if (m_changed) {
            SetStatus(1);
        } else if (settled) {
            m_before = m_current;
        }
        break;
    case 1:
        if (!m_changed && settled) {
            m_after = m_current;
            SetStatus(2);
        }
        break;
    default:
        break;
    }

    int32_t result = 0;
    if (m_check_status == 2) {
        result = DiffImages(m_before, m_after, static_cast<float>(p.m_min_contour_area), true) ? 1 : 0;
        std::printf("imageDiffCheck is %d. status is init to 0\r\n", result);
        m_check_status = 0;
        m_before = m_after;
    }

    cv::Mat dropped = std::move(m_previous);
    m_previous = m_current;
    DropPicture(dropped);
    return result;
}

bool CRoiDiffImage::DiffImages(const cv::Mat& a, const cv::Mat& b, float minArea, bool filter)
{
    if (a.size() != b.size() || a.type() != b.type() || a.size() != m_mask.size()) {
        return false;
    }
    cv::absdiff(a, b, m_diff);
    cv::cvtColor(m_diff, m_grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(m_grey, m_binary, cv::Size(15, 15), 1.5, 0, cv::BORDER_DEFAULT);
    cv::threshold(m_binary, m_binary, m_parameters.m_bin_thresh_hold, 255, cv::THRESH_BINARY);
    cv::bitwise_and(m_binary, m_mask, m_binary);
    if (filter) {
        cv::morphologyEx(m_binary, m_binary, cv::MORPH_OPEN, m_openKernel, cv::Point(-1, -1), 1,
                         cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
        cv::dilate(m_binary, m_binary, m_dilateKernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                   cv::morphologyDefaultBorderValue());
    } else if (minArea <= 0.0f) {
        // Every foreground pixel lies on some outer contour, and no area is below zero.
        return cv::countNonZero(m_binary) > 0;
    }
    cv::findContours(m_binary, m_contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    int count = 0;
    for (const auto& contour : m_contours) {
        if (!(cv::contourArea(contour) < minArea)) {
            ++count;
        }
    }
    if (filter) {
        std::printf("contours count : %d\n", count);
    }
    return count > 0;
}

}  // namespace kovra
