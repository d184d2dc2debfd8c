/*
 * libkovra.so: tells a caller whether a polygonal region of successive camera pictures has changed
 * lastingly (something put down, taken away or moved, and the scene settled again).
 *
 * Usage: Kovra_Create(KOVRA_KIND_ROI_DIFF), optionally Kovra_SetParameters, Kovra_SetROI, Kovra_Open,
 * then Kovra_Analyze (YV12 frames) or Kovra_Analyze2 (image files) once per picture; Kovra_Reset when
 * the sequence is interrupted; Kovra_Close and Kovra_Delete at the end. One handle must be used by one
 * thread at a time; different handles are independent. Diagnostics go to standard output.
 *
 * Plain C, native little-endian layouts; the record sizes are part of the interface.
 */
#ifndef KOVRA_H
#define KOVRA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KOVRA_BUILDING_LIBRARY)
#define KOVRA_API __attribute__((visibility("default")))
#else
#define KOVRA_API
#endif

/* The only kind of analyser: the region-difference analyser. */
#define KOVRA_KIND_ROI_DIFF 1
/* Most points a region record holds, and how many of them the analyser uses. */
#define KOVRA_MAX_ROI_POINTS 100
#define KOVRA_USED_ROI_POINTS 64

typedef void* KovraHandle;

/* One picture in YV12 layout: the Y plane (height rows of width bytes), then the V plane and the
 * U plane (height/2 rows of width/2 bytes each). Width and height must be even. */
typedef struct KovraFrame {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nReserved1; /* not read */
    int32_t nReserved2; /* not read */
    const uint8_t* pPixels;
} KovraFrame;

typedef struct KovraParameters {
    int32_t nReserved;                  /* not read */
    int32_t nSize;                      /* must be sizeof(KovraParameters), 48 */
    int32_t m_sequence_change_cutline;  /* limit of the changed-picture counter; default 0 */
    int32_t m_sequence_unchange_cutline;/* unchanged pictures needed, minus one, to settle; default 0 */
    int32_t m_bin_thresh_hold;          /* threshold of the grey difference, 0-255; default 50 */
    int32_t nPadding;                   /* not read */
    double m_min_contour_area;          /* smallest difference area in pixels that counts; default 50.0 */
    double m_max_contour_area;          /* stored and reported only; default 10000.0 */
    int32_t m_kernel_open_size;         /* side of the opening kernel, 1-255; default 5 */
    int32_t m_kernel_dilate_size;       /* side of the dilation kernel, 1-255; default 20 */
} KovraParameters;

typedef struct KovraPoint {
    int32_t x;
    int32_t y;
} KovraPoint;

typedef struct KovraRoi {
    int32_t nImageWidth;  /* reported only */
    int32_t nImageHeight; /* reported only */
    int32_t nPointCount;  /* 3 to 100; the first 64 points are used */
    KovraPoint points[KOVRA_MAX_ROI_POINTS];
} KovraRoi;

#if defined(__cplusplus)
#define KOVRA_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define KOVRA_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif
KOVRA_STATIC_ASSERT(sizeof(KovraFrame) == 24, "KovraFrame is 24 bytes");
KOVRA_STATIC_ASSERT(offsetof(KovraFrame, pPixels) == 16, "KovraFrame pixels at 16");
KOVRA_STATIC_ASSERT(sizeof(KovraParameters) == 48, "KovraParameters is 48 bytes");
KOVRA_STATIC_ASSERT(offsetof(KovraParameters, nSize) == 4, "KovraParameters size at 4");
KOVRA_STATIC_ASSERT(offsetof(KovraParameters, m_bin_thresh_hold) == 16, "threshold at 16");
KOVRA_STATIC_ASSERT(offsetof(KovraParameters, m_min_contour_area) == 24, "min area at 24");
KOVRA_STATIC_ASSERT(offsetof(KovraParameters, m_max_contour_area) == 32, "max area at 32");
KOVRA_STATIC_ASSERT(offsetof(KovraParameters, m_kernel_open_size) == 40, "open kernel at 40");
KOVRA_STATIC_ASSERT(offsetof(KovraParameters, m_kernel_dilate_size) == 44, "dilate kernel at 44");
KOVRA_STATIC_ASSERT(sizeof(KovraRoi) == 812, "KovraRoi is 812 bytes");
KOVRA_STATIC_ASSERT(offsetof(KovraRoi, points) == 12, "KovraRoi points at 12");
#undef KOVRA_STATIC_ASSERT

/* A new analyser of the given kind, or null for an unknown kind. */
KOVRA_API KovraHandle Kovra_Create(int32_t kind);
/* Destroys an analyser made by Kovra_Create; null or an unknown handle does nothing. */
KOVRA_API void Kovra_Delete(KovraHandle handle);
/* 1; 0 for a null handle. */
KOVRA_API int32_t Kovra_Open(KovraHandle handle);
KOVRA_API void Kovra_Close(KovraHandle handle);
/* Restarts the change watch; parameters and region stay. */
KOVRA_API void Kovra_Reset(KovraHandle handle);
/* 1 when a lasting change settled at this picture, else 0 (also for bad input, which leaves the
 * watch as it was). Frames of another size than the previous ones restart the watch. */
KOVRA_API int32_t Kovra_Analyze(KovraHandle handle, const KovraFrame* frame);
/* The same for a picture read from an image file; 0 when the file cannot be read. */
KOVRA_API int32_t Kovra_Analyze2(KovraHandle handle, const char* path);
/* 1 when taken; 0 for a null handle or record, a size other than 48 or a kernel size outside 1-255. */
KOVRA_API int32_t Kovra_SetParameters(KovraHandle handle, const KovraParameters* parameters);
/* 1 when taken; 0 for a null handle or record, a point count outside 3-100, or a used point with a
 * coordinate beyond +-16777216. Points outside the pictures are allowed: the region is cut at the
 * picture's edges. A region whose bounding rectangle differs from the last one restarts the watch. */
KOVRA_API int32_t Kovra_SetROI(KovraHandle handle, const KovraRoi* roi);

/* Pointer types for programs that load the library at run time. */
typedef KovraHandle (*PFN_Kovra_Create)(int32_t);
typedef void (*PFN_Kovra_Delete)(KovraHandle);
typedef int32_t (*PFN_Kovra_Open)(KovraHandle);
typedef void (*PFN_Kovra_Close)(KovraHandle);
typedef void (*PFN_Kovra_Reset)(KovraHandle);
typedef int32_t (*PFN_Kovra_Analyze)(KovraHandle, const KovraFrame*);
typedef int32_t (*PFN_Kovra_Analyze2)(KovraHandle, const char*);
typedef int32_t (*PFN_Kovra_SetParameters)(KovraHandle, const KovraParameters*);
typedef int32_t (*PFN_Kovra_SetROI)(KovraHandle, const KovraRoi*);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_H */
