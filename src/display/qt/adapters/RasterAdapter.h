#pragma once
// The raster display adapter (kind 0): pictures are converted and scaled to their cells with libswscale
// when they arrive, frames are composed in memory with QPainter and shown by a plain child widget. It
// needs no GPU and is used wherever OpenGL cannot start.

#include "display/qt/adapters/FrameMailbox.h"
#include "display/qt/adapters/QtDisplayAdapter.h"
#include "display/qt/adapters/Yv12Picture.h"

#include <QPainter>
#include <QRegion>

#include <optional>

class CRasterAdapter : public CQtDisplayAdapter {
public:
    CRasterAdapter();
    ~CRasterAdapter() override;

    // Nothing of a memory frame can be lost: Reset has nothing to do.
    void Reset(int32_t, DisplayWindow, uint32_t) override {}
    int32_t GetDeviceState() override { return 0; }
    void Clear(uint32_t argb) override;
    void BeginVideo() override;
    void EndVideo() override {}
    bool BeginDraw() override;
    int32_t EndDraw() override;
    int32_t Present(const RECT& client) override;
    bool DrawZoomedVideo(D3D::CHANNEL* channel, const RECT& source, const RECT& navigator, const RECT& cell) override;
    bool DrawImage(D3D::CELL* cell, D3D::IMAGE* image, const RECT& rect) override;
    bool DrawVideo(D3D::CHANNEL* channel, const RECT& cell) override;
    QImage GrabFrame() override;

    // Window thread: the frame to paint, or null.
    const QImage* TakeShownFrame();

protected:
    bool CreateDevice() override { return true; }
    void ReleaseDevice() override;
    QWidget* CreateView(QWidget* window) override;
    bool ProcessPicture(D3D::CHANNEL& channel) override;
    bool ProcessInPlace(D3D::CHANNEL& channel, const YV12_PICTURE& planes) override;

private:
    // A channel's picture converted for its cell (and its navigator when zoomed).
    struct Output {
        QImage image;
        CYv12Scaler scaler;
        CYv12Scaler navigatorScaler;
        uint64_t madeFrom = 0;
    };
    // Converts and scales the picture for the channel's cell (lock held).
    bool Convert(D3D::CHANNEL& channel, const YV12_PICTURE& planes, Output& output);
    QImage& Frame();
    void CopyToFrame(const QImage& picture, const RECT& cell);
    // Fills what the cells left uncovered since Clear with its colour.
    void FinishClear();

    std::array<Output, D3D::kMaxChannels> m_outputs;
    CFrameMailbox m_mailbox;
    std::array<QImage, 3> m_frames;
    // Clear is kept until something else than a cell's picture goes onto the frame: the pictures cover
    // their cells whole, so only the rest of the frame is filled then (render thread).
    std::optional<QColor> m_clearColour;
    QRegion m_covered;
    std::optional<QPainter> m_overlay;
};
