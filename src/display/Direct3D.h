#pragma once
// The display adapter: everything one video wall window shows goes through it. Decoded video of up to
// 100 display channels, images, icons, text and vector overlays are composed into one frame and shown on
// the window at each render tick. Two implementations live in display/qt: the OpenGL adapter (kind 1)
// and the raster adapter (kind 0), the fallback when OpenGL cannot start.
//
// Conventions:
// - Colours are 0xAARRGGBB. An operation taking an ARGB colour uses the alpha byte; one taking an RGB
//   colour ignores it and draws opaque.
// - Rectangles are client pixels, right and bottom exclusive. A point packed into 64 bits has x in the low
//   and y in the high 32 bits (PackPoint).
// - Text is UTF-8. Text flags: 0x1 centre, 0x2 right, 0x4 centre vertically, 0x8 bottom, 0x20 one line
//   only, 0x400 measure only. Centring wins over right or bottom alignment.
// - Weight types: 1 semi-bold (600), 2 bold (700), 3 black (900), anything else normal (400).
// - Handles belong to the adapter and stay valid until it is destroyed: channel handles 0-99 (video,
//   picture settings, cached overlay geometry and text layouts of one display channel), cell handles 0-99,
//   image handles (pictures drawn behind video) and icon handles (pictures drawn in overlays).
// - Pictures handed to Draw are YV12 in system memory: width x height luma bytes, then the V plane, then
//   the U plane, each (width / 2) x (height / 2) bytes, rows packed without gaps. DrawShared takes the
//   same planes held by reference, rows `pitch` bytes apart (YV12_PICTURE).
//
// One render tick, on one thread:
//   GetDeviceState (negative: Reset with that code, nothing else this tick); Clear; BeginVideo;
//   per visible cell DrawImage, FillVideoRect, DrawZoomedVideo or DrawVideo; EndVideo; BeginDraw and,
//   when it answers true, DrawVideoLayer, the overlays, EndDraw; Present (negative: Reset).
// Draw runs on the players' threads, concurrently with the tick; CreateD3, Destroy and Resize run on the
// window's thread while no tick runs.

#include "core/Geometry.h"
#include "device/VdlData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace D3D {
struct CHANNEL;
struct CELL;
struct IMAGE;
struct ICON;
}  // namespace D3D

// The window an adapter shows its frames in: the video wall's QWidget, opaque to the engine.
using DisplayWindow = void*;

// A 32-bit BGRA picture handed to DrawBitmap: rows of width x 4 bytes, top row first.
struct BGRA_BITMAP {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* pixels = nullptr;
    size_t size = 0;  // bytes at pixels
};

// Text flags.
constexpr uint32_t kTextCenter = 0x1;
constexpr uint32_t kTextRight = 0x2;
constexpr uint32_t kTextVCenter = 0x4;
constexpr uint32_t kTextBottom = 0x8;
constexpr uint32_t kTextSingleLine = 0x20;
constexpr uint32_t kTextCalcRect = 0x400;

// Answered by GetDeviceState and Present when the adapter lost its device; Reset with it re-creates.
constexpr int32_t kDisplayDeviceLost = static_cast<int32_t>(0x887A0005);

class IDirect3D {
public:
    // 1 for the OpenGL adapter, 0 for the raster adapter.
    virtual int GetKind() = 0;
    // Creates everything for the window. `folder` is kept for re-creation; `adapterIndex` -1 is any.
    virtual bool CreateD3(DisplayWindow window, uint32_t background, const char* folder, int adapterIndex) = 0;
    // Releases every device object and the window's view; handles stay valid.
    virtual void Destroy() = 0;
    // Re-creates the device after a loss reported with `code`.
    virtual void Reset(int32_t code, DisplayWindow window, uint32_t background) = 0;
    // Fits the frame to the window's new client rectangle.
    virtual void Resize(DisplayWindow window, const RECT& client, uint32_t background) = 0;
    // Negative when the device is lost.
    virtual int32_t GetDeviceState() = 0;
    virtual bool IsCreated() = 0;
    // True when overlays are anti-aliased; callers then pass width code 1 instead of 2.
    virtual bool IsAntialiasedOverlay() = 0;
    // The device hardware decoders decode on; none here (decoders deliver system-memory pictures).
    virtual void* GetDevice() = 0;

    // Builds the font table: key 1 in `face` and `size`, the fixed sizes in "Arial".
    virtual void CreateFonts(const char* face, int size) = 0;
    virtual void ReleaseFonts() = 0;
    // The OSD font of one display channel.
    virtual bool SetChannelFont(int channel, const char* face, int size, uint32_t textRgb, uint32_t backRgb,
                                int weightType) = 0;
    virtual void ReleaseChannelFonts() = 0;
    // One font-table entry: size clamped to 5-100, colours made opaque.
    virtual void SetFont(int key, const char* face, int size, uint32_t textRgb, uint32_t backRgb,
                         int weightType) = 0;
    virtual void SetOsdFont(const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType) = 0;
    virtual void SetMemoFont(const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType) = 0;
    virtual void SetCaptionFont(const char* face, int size, int weightType) = 0;
    // One font-table entry made anew in `face`, size (clamped to 5-100), weight type and italic; its colours stay.
    virtual void CreateTextFont(int key, const char* face, int size, int weightType, bool italic) = 0;
    virtual int GetFontSize(int key) = 0;

    // Hands one decoded picture to the channel and processes it. The caller keeps its buffer: a channel not
    // placed in a cell keeps a copy until it is; a channel in a cell may be made from the buffer at once and keep
    // no picture, showing what it made of it until the next picture (fitted to its cell when that changes; zoom,
    // picture settings and rotation changed meanwhile take effect with the next picture). `isGpu` pictures are
    // not accepted here.
    virtual bool Draw(D3D::CHANNEL* channel, bool isGpu, const void* picture, int width, int height,
                      int rotation) = 0;
    // The same for a picture held by reference (rows may lie apart): the channel keeps the reference
    // instead of a copy until its next picture.
    virtual bool DrawShared(D3D::CHANNEL* channel, const SharedPicture& picture, int rotation) = 0;
    // Processes the channel's last picture again.
    virtual bool BltVideo(D3D::CHANNEL* channel) = 0;
    virtual void DrawVideoLayer() = 0;
    virtual void ClearVideoLayer(const RECT* rect, uint32_t colour) = 0;
    // Clears the whole frame.
    virtual void Clear(uint32_t argb) = 0;
    virtual void FillVideoRect(const RECT& rect, uint32_t colour) = 0;
    // Exchanges the pictures and picture settings of two channels.
    virtual bool SwitchVideoIn(D3D::CHANNEL* a, D3D::CHANNEL* b) = 0;
    virtual void BeginVideo() = 0;
    virtual void EndVideo() = 0;
    // Starts the overlay pass; false means skip the overlays.
    virtual bool BeginDraw() = 0;
    virtual int32_t EndDraw() = 0;
    // Shows the frame; negative means the device is lost.
    virtual int32_t Present(const RECT& client) = 0;
    // Loads a picture for DrawImage.
    virtual bool CreateImage(const char* path, D3D::IMAGE** image) = 0;
    virtual void DestroyImage(D3D::IMAGE* image) = 0;
    // Loads a picture for DrawIcon; null when it cannot be read.
    virtual D3D::ICON* CreateIcon(const char* path) = 0;
    virtual void DestroyIcon(D3D::ICON* icon) = 0;
    virtual SIZE GetIconSize(D3D::ICON* icon) = 0;
    // A 24-bit BMP file image of the channel's picture at width x height with up to two captions.
    virtual bool Snapshot(D3D::CHANNEL* channel, int width, int height, int captionHeight, const char* text1,
                          const char* text2, std::vector<uint8_t>* bmp) = 0;
    virtual int ReservedOperation() = 0;
    // Video pass: `source` (picture pixels) fills `cell`, the whole picture fills `navigator`.
    virtual bool DrawZoomedVideo(D3D::CHANNEL* channel, const RECT& source, const RECT& navigator,
                                 const RECT& cell) = 0;
    // Video pass: the image fills the cell's rectangle.
    virtual bool DrawImage(D3D::CELL* cell, D3D::IMAGE* image, const RECT& rect) = 0;

    // Text. With kTextCalcRect nothing is drawn and `rect` receives the measured extent (left = width,
    // bottom = height of one line; callers take |right - left| x |bottom - top|). The outline is the text
    // drawn four times shifted by one pixel in the back colour, then once in the text colour.
    virtual void DrawChannelText(int channel, RECT* rect, const char* text, uint32_t flags, bool outline,
                                 bool keepLocked) = 0;
    virtual void DrawTextLayout(D3D::CHANNEL* channel, int key, RECT* rect, const char* text, uint32_t flags,
                                bool outline, int ignored) = 0;
    virtual void DrawText(int key, RECT* rect, const char* text, uint32_t flags, bool outline, bool lock) = 0;
    virtual void DrawText2(int key, RECT* rect, const char* text, uint32_t flags, uint32_t textArgb,
                           uint32_t outlineArgb, bool outline, bool lock) = 0;

    // Shapes.
    virtual void DrawLine(POINT from, POINT to, uint32_t argb, int widthCode) = 0;
    virtual void DrawBezier(POINT start, POINT control, POINT end, uint32_t argb, int widthCode) = 0;
    virtual void DrawPolyline(int count, const POINT* points, uint32_t argb, int widthCode) = 0;
    virtual void DrawPolygon(D3D::CHANNEL* channel, int slot, int count, const POINT* points, uint32_t outlineArgb,
                             uint32_t fillArgb, int outlineWidth) = 0;
    virtual void DrawRectangle(const RECT& rect, uint32_t argb, int widthCode) = 0;
    virtual void DrawHairlineRectangle(const RECT& rect, uint32_t argb) = 0;
    virtual void FillRectangle(const RECT& rect, uint32_t argb) = 0;
    virtual void DrawRoundedRectangle(const RECT& rect, int radius, uint32_t argb, int widthCode) = 0;
    virtual void FillRoundedRectangle(const RECT& rect, int radius, uint32_t argb) = 0;
    virtual void DrawHorizontalArrowhead(int x, int y, int size, bool pointsRight, uint32_t argb) = 0;
    virtual void DrawVerticalArrowhead(int x, int y, int size, bool pointsDown, uint32_t argb) = 0;
    virtual void DrawEllipse(uint64_t centre, int radius, uint32_t argb, bool outline, bool fill) = 0;
    // Masks: queued polygons, then the cell covered outside their union.
    virtual void SetMaskPolygon(D3D::CHANNEL* channel, int slot, int count, const POINT* points) = 0;
    virtual void ApplyMaskPolygon(D3D::CHANNEL* channel, const RECT& cell, uint32_t outlineArgb, uint32_t maskArgb,
                                  int outlineWidth) = 0;
    // Pixel buffers of width x height 32-bit BGRA (premultiplied alpha).
    virtual void DrawBGRA(const RECT& source, const RECT& destination, int width, int height, const uint8_t* pixels,
                          float opacity) = 0;
    virtual void DrawBGRAImage(const RECT& destination, int width, int height, const uint8_t* pixels,
                               float opacity) = 0;
    virtual void DrawBitmap(const BGRA_BITMAP& bitmap, const RECT& source, const RECT& destination) = 0;
    // The icon at its own size, aligned in `rect` by the text flags 0x1/0x2 and 0x4/0x8.
    virtual bool DrawIcon(D3D::ICON* icon, const RECT& rect, uint32_t alignFlags, float opacity) = 0;
    // The level gauge of a 17-integer record over the picture shown in `target`.
    virtual void DrawLevelGauge(const int* gauge, const RECT& target, bool highlight) = 0;

    virtual int GetEnhanceMode() = 0;
    virtual void SetEnhanceMode(int mode) = 0;
    // The handle of display channel 0-99, null otherwise.
    virtual D3D::CHANNEL* CreateChannel(int channel) = 0;
    // Drops the channel's picture (HasVideo answers false until the next Draw); the handle stays valid.
    virtual void DestroyChannel(D3D::CHANNEL* channel) = 0;
    // Luma adjustment: k = (contrast + 10) / 10, cubed when contrast > 0; Y' = (Y + 12 b - 127) k + 127.
    virtual void SetBrightnessContrast(D3D::CHANNEL* channel, int brightness, int contrast) = 0;
    virtual bool HasVideo(D3D::CHANNEL* channel) = 0;
    // Releases a device object handed out by the adapter and clears the pointer.
    virtual void ReleaseObject(void** object) = 0;
    // Video pass: the channel's picture fills `cell` (the caller fits the aspect).
    virtual bool DrawVideo(D3D::CHANNEL* channel, const RECT& cell) = 0;
    virtual bool IsGpuFrame(D3D::CHANNEL* channel) = 0;
    // 0, 90, 180 or 270.
    virtual int GetRotation(D3D::CHANNEL* channel) = 0;
    // The size of the channel's last picture as decoded (before rotation); {0, 0} for none.
    virtual SIZE GetVideoSize(D3D::CHANNEL* channel) = 0;
    virtual D3D::CELL* GetCell(int index) = 0;
    virtual void SetCellRect(D3D::CELL* cell, const RECT& rect) = 0;
    // Sizes the channel's output for the cell it is placed in and processes the picture again.
    virtual void ResetChannelOutput(D3D::CHANNEL* channel, const RECT& rect) = 0;
    // A GPU picture copied to a YV12 buffer; empty here, where decoders hand over system memory.
    virtual std::vector<uint8_t> CopyToSysMem(D3D::CHANNEL* channel, int width, int height, void* texture) = 0;
    virtual int GetFontWeight(int weightType) = 0;
    virtual ~IDirect3D() = default;
};
