#pragma once
// What the OpenGL and the raster display adapters share: channels and their pictures, cells, the font
// table and text, every overlay (drawn with QPainter on the frame), images, icons, snapshots and the
// level gauge. The adapters add the video path and the way a frame reaches the window.

#include "display/Direct3D.h"
#include "display/qt/adapters/DisplayHandles.h"
#include "display/qt/adapters/FontTable.h"
#include "display/qt/adapters/Yv12Picture.h"

#include <QImage>
#include <QPointer>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QPainter;
class QWidget;

class CQtDisplayAdapter : public IDirect3D {
public:
    ~CQtDisplayAdapter() override;

    int GetKind() override { return m_kind; }
    bool CreateD3(DisplayWindow window, uint32_t background, const char* folder, int adapterIndex) override;
    void Destroy() override;
    void Resize(DisplayWindow window, const RECT& client, uint32_t background) override;
    bool IsCreated() override { return m_created; }
    bool IsAntialiasedOverlay() override { return m_kind == 1; }
    void* GetDevice() override { return nullptr; }

    void CreateFonts(const char* face, int size) override;
    void ReleaseFonts() override;
    bool SetChannelFont(int channel, const char* face, int size, uint32_t textRgb, uint32_t backRgb,
                        int weightType) override;
    void ReleaseChannelFonts() override;
    void SetFont(int key, const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType) override;
    void SetOsdFont(const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType) override;
    void SetMemoFont(const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType) override;
    void SetCaptionFont(const char* face, int size, int weightType) override;
    void CreateTextFont(int key, const char* face, int size, int weightType, bool italic) override;
    int GetFontSize(int key) override;

    bool Draw(D3D::CHANNEL* channel, bool isGpu, const void* picture, int width, int height, int rotation) override;
    bool DrawShared(D3D::CHANNEL* channel, const SharedPicture& picture, int rotation) override;
    bool BltVideo(D3D::CHANNEL* channel) override;
    void DrawVideoLayer() override {}
    void ClearVideoLayer(const RECT*, uint32_t) override {}
    void FillVideoRect(const RECT&, uint32_t) override {}
    bool SwitchVideoIn(D3D::CHANNEL* a, D3D::CHANNEL* b) override;
    bool CreateImage(const char* path, D3D::IMAGE** image) override;
    void DestroyImage(D3D::IMAGE* image) override;
    D3D::ICON* CreateIcon(const char* path) override;
    void DestroyIcon(D3D::ICON* icon) override;
    SIZE GetIconSize(D3D::ICON* icon) override;
    bool Snapshot(D3D::CHANNEL* channel, int width, int height, int captionHeight, const char* text1,
                  const char* text2, std::vector<uint8_t>* bmp) override;
    int ReservedOperation() override { return 0; }

    void DrawChannelText(int channel, RECT* rect, const char* text, uint32_t flags, bool outline,
                         bool keepLocked) override;
    void DrawTextLayout(D3D::CHANNEL* channel, int key, RECT* rect, const char* text, uint32_t flags, bool outline,
                        int ignored) override;
    void DrawText(int key, RECT* rect, const char* text, uint32_t flags, bool outline, bool lock) override;
    void DrawText2(int key, RECT* rect, const char* text, uint32_t flags, uint32_t textArgb, uint32_t outlineArgb,
                   bool outline, bool lock) override;

    void DrawLine(POINT from, POINT to, uint32_t argb, int widthCode) override;
    void DrawBezier(POINT start, POINT control, POINT end, uint32_t argb, int widthCode) override;
    void DrawPolyline(int count, const POINT* points, uint32_t argb, int widthCode) override;
    void DrawPolygon(D3D::CHANNEL* channel, int slot, int count, const POINT* points, uint32_t outlineArgb,
                     uint32_t fillArgb, int outlineWidth) override;
    void DrawRectangle(const RECT& rect, uint32_t argb, int widthCode) override;
    void DrawHairlineRectangle(const RECT& rect, uint32_t argb) override;
    void FillRectangle(const RECT& rect, uint32_t argb) override;
    void DrawRoundedRectangle(const RECT& rect, int radius, uint32_t argb, int widthCode) override;
    void FillRoundedRectangle(const RECT& rect, int radius, uint32_t argb) override;
    void DrawHorizontalArrowhead(int x, int y, int size, bool pointsRight, uint32_t argb) override;
    void DrawVerticalArrowhead(int x, int y, int size, bool pointsDown, uint32_t argb) override;
    void DrawEllipse(uint64_t centre, int radius, uint32_t argb, bool outline, bool fill) override;
    void SetMaskPolygon(D3D::CHANNEL* channel, int slot, int count, const POINT* points) override;
    void ApplyMaskPolygon(D3D::CHANNEL* channel, const RECT& cell, uint32_t outlineArgb, uint32_t maskArgb,
                          int outlineWidth) override;
    void DrawBGRA(const RECT& source, const RECT& destination, int width, int height, const uint8_t* pixels,
                  float opacity) override;
    void DrawBGRAImage(const RECT& destination, int width, int height, const uint8_t* pixels,
                       float opacity) override;
    void DrawBitmap(const BGRA_BITMAP& bitmap, const RECT& source, const RECT& destination) override;
    bool DrawIcon(D3D::ICON* icon, const RECT& rect, uint32_t alignFlags, float opacity) override;
    void DrawLevelGauge(const int* gauge, const RECT& target, bool highlight) override;

    int GetEnhanceMode() override { return m_enhanceMode; }
    void SetEnhanceMode(int mode) override { m_enhanceMode = mode; }
    D3D::CHANNEL* CreateChannel(int channel) override;
    void DestroyChannel(D3D::CHANNEL* channel) override;
    void SetBrightnessContrast(D3D::CHANNEL* channel, int brightness, int contrast) override;
    bool HasVideo(D3D::CHANNEL* channel) override;
    void ReleaseObject(void** object) override;
    bool IsGpuFrame(D3D::CHANNEL*) override { return false; }
    int GetRotation(D3D::CHANNEL* channel) override;
    SIZE GetVideoSize(D3D::CHANNEL* channel) override;
    D3D::CELL* GetCell(int index) override;
    void SetCellRect(D3D::CELL* cell, const RECT& rect) override;
    void ResetChannelOutput(D3D::CHANNEL* channel, const RECT& rect) override;
    std::vector<uint8_t> CopyToSysMem(D3D::CHANNEL*, int, int, void*) override { return {}; }
    int GetFontWeight(int weightType) override { return CFontTable::Weight(weightType); }

    // The last frame presented, as 32-bit RGB. Called on the render thread (tests and screenshots).
    virtual QImage GrabFrame() = 0;

protected:
    CQtDisplayAdapter(int kind, int initialEnhanceMode);

    // CreateD3 and Destroy, on the window's thread: the device and the child widget showing the frames.
    virtual bool CreateDevice() = 0;
    virtual void ReleaseDevice() = 0;
    virtual QWidget* CreateView(QWidget* window) = 0;
    // The channel's picture or its settings changed; its lock is held. False when nothing could be
    // processed (no cell size yet).
    virtual bool ProcessPicture(D3D::CHANNEL& channel) = 0;
    // Draw of a buffer its caller keeps, on a channel placed in a cell (lock held, the picture's settings
    // taken, no picture kept): true when the adapter made the channel's output from `planes` at once, so
    // that no copy of them is needed; the adapter then leaves the channel its `still`. False: the channel
    // keeps a copy.
    virtual bool ProcessInPlace(D3D::CHANNEL&, const YV12_PICTURE&) { return false; }

    // The client size frames are made at.
    RECT ClientRect() const;
    QWidget* View() const;
    // A render thread's finished frame: the view repaints on the user-interface thread (a view gone by then is
    // left alone).
    void RequestRepaint();
    // The channel's picture (or `picture`, read in place) with brightness and contrast applied to its luma
    // (the picture's own planes when none); lock held, valid while it is.
    static YV12_PICTURE ShownPlanes(D3D::CHANNEL& channel);
    static YV12_PICTURE ShownPlanes(D3D::CHANNEL& channel, const YV12_PICTURE& picture);
    // The cell's rectangle; a cell never placed is 320 x 240 in the middle of the client area.
    RECT CellRect(const D3D::CELL& cell) const;

    // The painter of the overlay pass, set by the adapter between BeginDraw and EndDraw.
    QPainter* m_painter = nullptr;
    const int m_kind;
    std::atomic<int> m_enhanceMode;
    std::array<std::unique_ptr<D3D::CHANNEL>, D3D::kMaxChannels> m_channels;

private:
    bool Ready() const { return m_painter != nullptr; }
    // Measures (kTextCalcRect) or draws one text.
    void TextOut(const TextStyle& style, RECT* rect, const char* text, uint32_t flags, bool outline,
                 bool wrap = true);
    // Stroke widths of the kind: lines get code + 1 with anti-aliasing and the code itself without.
    double LineWidth(int widthCode) const;
    double FrameWidth(int widthCode) const;
    // `forward`: the arrowhead points right (down).
    void DrawArrowhead(int x, int y, int size, bool forward, bool horizontal, uint32_t argb);
    static bool SetPolygon(D3D::PolygonSlot& slot, int count, const POINT* points, bool* changed);
    // A new picture of width x height (or none, when read in place) and its rotation become the channel's;
    // lock held.
    void TakePicture(D3D::CHANNEL& channel, SharedPicture picture, int width, int height, int rotation);

    std::atomic<bool> m_created{false};
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_view;
    mutable std::mutex m_stateLock;  // client rectangle, cells, images and icons
    RECT m_client;
    std::string m_folder;
    int m_adapterIndex = -1;
    std::array<D3D::CELL, D3D::kMaxCells> m_cells;
    std::vector<std::unique_ptr<D3D::IMAGE>> m_images;
    std::vector<std::unique_ptr<D3D::ICON>> m_icons;
    CFontTable m_fonts;
};
