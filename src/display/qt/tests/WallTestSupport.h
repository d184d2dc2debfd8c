#pragma once
// What the video wall's tests share: a raster adapter that records its overlay calls, a layout list that
// uses it, layout files written by the local layout records, and a scene of captions, states and overlays.

#include "DisplayTestSupport.h"
#include "core/XmlCfg.h"
#include "display/qt/wall/D3Display.h"
#include "display/qt/wall/LayoutList.h"
#include "display/qt/adapters/RasterAdapter.h"
#include "local/LocalFile.h"
#include "local/LocalLayout.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace walltest {

// One overlay call of the recording adapter.
struct Call {
    std::string op;
    RECT rect;
    uint32_t colour = 0;
    int width = 0;
    int key = 0;
    uint32_t flags = 0;
    std::string text;
    std::vector<POINT> points;
};

inline Call MakeCall(std::string op, RECT rect = {}, uint32_t colour = 0, int width = 0, int key = 0, uint32_t flags = 0,
                     std::string text = {}, std::vector<POINT> points = {})
{
    Call c;
    c.op = std::move(op);
    c.rect = rect;
    c.colour = colour;
    c.width = width;
    c.key = key;
    c.flags = flags;
    c.text = std::move(text);
    c.points = std::move(points);
    return c;
}

// The raster adapter, drawing as usual, with a list of the overlay calls of the last passes.
class CRecordingAdapter : public CRasterAdapter {
public:
    std::vector<Call> Calls()
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    void ClearCalls()
    {
        std::lock_guard guard(m_lock);
        m_calls.clear();
    }
    std::vector<Call> CallsOf(const std::string& op)
    {
        std::vector<Call> out;
        for (const Call& c : Calls()) {
            if (c.op == op) {
                out.push_back(c);
            }
        }
        return out;
    }

    void DrawRectangle(const RECT& rect, uint32_t argb, int widthCode) override
    {
        Record(MakeCall("DrawRectangle", rect, argb, widthCode));
        CRasterAdapter::DrawRectangle(rect, argb, widthCode);
    }
    void FillRectangle(const RECT& rect, uint32_t argb) override
    {
        Record(MakeCall("FillRectangle", rect, argb));
        CRasterAdapter::FillRectangle(rect, argb);
    }
    void FillRoundedRectangle(const RECT& rect, int radius, uint32_t argb) override
    {
        Record(MakeCall("FillRoundedRectangle", rect, argb, radius));
        CRasterAdapter::FillRoundedRectangle(rect, radius, argb);
    }
    void DrawPolyline(int count, const POINT* points, uint32_t argb, int widthCode) override
    {
        Call c = MakeCall("DrawPolyline", RECT{}, argb, widthCode);
        c.points.assign(points, points + count);
        Record(c);
        CRasterAdapter::DrawPolyline(count, points, argb, widthCode);
    }
    void DrawPolygon(D3D::CHANNEL* channel, int slot, int count, const POINT* points, uint32_t outline, uint32_t fill,
                     int width) override
    {
        Call c = MakeCall("DrawPolygon", RECT{}, fill, width, slot);
        c.points.assign(points, points + count);
        Record(c);
        CRasterAdapter::DrawPolygon(channel, slot, count, points, outline, fill, width);
    }
    void DrawLine(POINT from, POINT to, uint32_t argb, int widthCode) override
    {
        Call c = MakeCall("DrawLine", RECT{}, argb, widthCode);
        c.points = {from, to};
        Record(c);
        CRasterAdapter::DrawLine(from, to, argb, widthCode);
    }
    void DrawText(int key, RECT* rect, const char* text, uint32_t flags, bool outline, bool lock) override
    {
        Call c = MakeCall("DrawText", *rect, 0, 0, key, flags, text);
        Record(c);
        CRasterAdapter::DrawText(key, rect, text, flags, outline, lock);
    }
    void DrawText2(int key, RECT* rect, const char* text, uint32_t flags, uint32_t textArgb, uint32_t outlineArgb,
                   bool outline, bool lock) override
    {
        Call c = MakeCall("DrawText2", *rect, textArgb, 0, key, flags, text);
        Record(c);
        CRasterAdapter::DrawText2(key, rect, text, flags, textArgb, outlineArgb, outline, lock);
    }
    void DrawTextLayout(D3D::CHANNEL* channel, int key, RECT* rect, const char* text, uint32_t flags, bool outline,
                        int ignored) override
    {
        Call c = MakeCall("DrawTextLayout", *rect, 0, 0, key, flags, text);
        Record(c);
        CRasterAdapter::DrawTextLayout(channel, key, rect, text, flags, outline, ignored);
    }
    void DrawEllipse(uint64_t centre, int radius, uint32_t argb, bool outline, bool fill) override
    {
        Call c = MakeCall("DrawEllipse", RECT{}, argb, radius);
        c.points = {UnpackPoint(centre)};
        Record(c);
        CRasterAdapter::DrawEllipse(centre, radius, argb, outline, fill);
    }
    void DrawHorizontalArrowhead(int x, int y, int size, bool right, uint32_t argb) override
    {
        Call c = MakeCall("DrawHorizontalArrowhead", RECT{}, argb, size, right ? 1 : 0);
        c.points = {POINT{x, y}};
        Record(c);
        CRasterAdapter::DrawHorizontalArrowhead(x, y, size, right, argb);
    }
    void DrawHairlineRectangle(const RECT& rect, uint32_t argb) override
    {
        Record(MakeCall("DrawHairlineRectangle", rect, argb));
        CRasterAdapter::DrawHairlineRectangle(rect, argb);
    }
    void DrawBGRAImage(const RECT& destination, int width, int height, const uint8_t* pixels, float opacity) override
    {
        Record(MakeCall("DrawBGRAImage", destination, static_cast<uint32_t>(opacity * 100), width, height));
        CRasterAdapter::DrawBGRAImage(destination, width, height, pixels, opacity);
    }
    void DrawLevelGauge(const int* gauge, const RECT& target, bool highlight) override
    {
        Call c = MakeCall("DrawLevelGauge", target, 0, highlight ? 1 : 0);
        c.points = {POINT{gauge[1], gauge[2]}, POINT{gauge[3], gauge[4]}};
        Record(c);
        CRasterAdapter::DrawLevelGauge(gauge, target, highlight);
    }
    void DrawBezier(POINT start, POINT control, POINT end, uint32_t argb, int widthCode) override
    {
        Call c = MakeCall("DrawBezier", RECT{}, argb, widthCode);
        c.points = {start, control, end};
        Record(c);
        CRasterAdapter::DrawBezier(start, control, end, argb, widthCode);
    }
    bool DrawVideo(D3D::CHANNEL* channel, const RECT& cell) override
    {
        Record(MakeCall("DrawVideo", cell, 0, 0, channel->index));
        return CRasterAdapter::DrawVideo(channel, cell);
    }
    bool DrawZoomedVideo(D3D::CHANNEL* channel, const RECT& source, const RECT& navigator, const RECT& cell) override
    {
        Call c = MakeCall("DrawZoomedVideo", cell, 0, 0, channel->index);
        c.points = {POINT{source.left, source.top}, POINT{source.right, source.bottom}, POINT{navigator.left, navigator.top},
                    POINT{navigator.right, navigator.bottom}};
        Record(c);
        return CRasterAdapter::DrawZoomedVideo(channel, source, navigator, cell);
    }

private:
    void Record(const Call& call)
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back(call);
    }
    std::mutex m_lock;
    std::vector<Call> m_calls;
};

// A layout list drawing through a recording raster adapter, cell tools included.
class CRecordingToolList : public CLayoutList {
public:
    int CreateD3D(const char* name) override
    {
        auto adapter = std::make_shared<CRecordingAdapter>();
        if (!adapter->CreateD3(m_window, m_background, name, -1)) {
            return 0;
        }
        m_recorder = adapter.get();
        m_d3 = adapter;
        return 1;
    }
    CRecordingAdapter* Recorder() const { return m_recorder; }
    using CLayoutList::DrawAnalyticsBoxes;
    using CLayoutList::DrawAnalyticsBoxes2;
    using CLayoutList::DrawRegionOverlay;
    using CLayoutList::DrawDeviceMetas;

private:
    CRecordingAdapter* m_recorder = nullptr;
};

// The same with the cell tools' drawings noted instead of drawn.
class CRecordingLayoutList : public CRecordingToolList {
public:
    // The cell drawings of the cell tools, as the render pass hands them over.
    std::vector<std::string> toolCalls;

protected:
    void DrawLineCross(int channel, int slot, POINT, POINT, const LineCrossAppearance&, bool) override
    {
        toolCalls.push_back("line " + std::to_string(channel) + "/" + std::to_string(slot));
    }
    void DrawRegionOverlay(int channel, int slot, bool) override
    {
        toolCalls.push_back("area " + std::to_string(channel) + "/" + std::to_string(slot));
    }
};

// A window of the given size with a recording layout list opened on it.
struct RecordingWall {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<CRecordingLayoutList> layout;
    CRecordingAdapter& adapter() { return *layout->Recorder(); }
};
inline RecordingWall OpenRecordingWall(int w, int h)
{
    RecordingWall wall;
    wall.window = std::make_unique<QWidget>();
    wall.window->resize(w, h);
    wall.layout = std::make_unique<CRecordingLayoutList>();
    EXPECT_EQ(wall.layout->Open(wall.window.get(), ""), 1);
    return wall;
}

// A layout file written by the local layout records: (name, rows, columns, stream, cells "left,top" ->
// "right,bottom").
struct LayoutSpec {
    std::string name;
    int rows;
    int columns;
    std::string stream;
    std::vector<std::pair<std::string, std::string>> cells;
};
inline bool WriteLayoutFile(const std::string& path, const std::vector<LayoutSpec>& layouts)
{
    CXmlCfg document;
    for (size_t k = 0; k < layouts.size(); ++k) {
        CLocalLayout layout;
        layout.SetLayoutID(static_cast<int32_t>(k + 1));
        layout.SetLayoutName(layouts[k].name);
        layout.SetRows(layouts[k].rows);
        layout.SetCols(layouts[k].columns);
        layout.SetDefaultStream(layouts[k].stream);
        int id = 1;
        for (const auto& [leftTop, rightBottom] : layouts[k].cells) {
            auto cell = std::make_shared<CLayoutCell>();
            cell->SetLayoutCellID(id++);
            cell->SetLayoutID(layout.GetLayoutID());
            cell->SetStream("High");
            cell->SetLeftTop(leftTop);
            cell->SetRightBottom(rightBottom);
            layout.AddCell(cell);
        }
        layout.SaveToCfg(document, "", static_cast<uint32_t>(k + 1));
    }
    return WriteCfgFile(document, path);
}

// A picture record for DrawFrame.
inline DisplayFrameInfo Frame(int w, int h, int fps = 30)
{
    DisplayFrameInfo frame;
    frame.width = w;
    frame.height = h;
    frame.frameRate = fps;
    frame.captureTime = GetLocalSystemTime();
    frame.captureTimeText = "2024-05-06 07:08:09";
    frame.codecText = "H264";
    return frame;
}

// A 2x2 wall on an opened list: "Gate" (channel 3) with colour bars and a labelled region of interest,
// selected; "Lobby" (5) connecting; "Yard" (7) with video loss; "Dock" (9) with video and an alert. Captions
// show the channel number, name, picture size and rate. The blinking follows *tick.
inline void BuildScene(CLayoutList& list, const uint64_t* tick)
{
    list.SetClock([tick] { return *tick; }, [] { return int64_t{2000000000}; });
    list.SetOptions(0x1 | 0x2 | 0x40 | 0x100);
    list.SetShowSelection(1);
    EXPECT_EQ(list.SelectLayout("#Fixed#_2x2", 0), 1);
    const char* names[] = {"Gate", "Lobby", "Yard", "Dock"};
    const int channels[] = {3, 5, 7, 9};
    const displaytest::Yv12 bars = displaytest::ColourBars(1920, 1080);
    for (int p = 0; p < 4; ++p) {
        const int c = channels[p];
        EXPECT_EQ(list.AssignChannel(c, p, std::string("CameraName=") + names[p]), 1);
        list.SetChannelName(c, names[p]);
        if (p != 1) {
            EXPECT_EQ(list.DrawFrame(c, false, bars.data.data(), names[p], Frame(1920, 1080, 30), "", 0), 1);
        }
    }
    list.StopChannelVideo(5);
    list.SetCameraStatus("Yard", 4, 4);
    list.SetAlert(9, 0);
    ROIAppearance look;
    look.width = 2;
    look.lineColour = 0x0000FF;  // red
    look.lineAlpha = 0xFF;
    look.visible = 1;
    look.style.labelFlag = 1;
    look.style.labelKind = 1;
    look.style.levelNames = {"Normal", "Notice", "Caution", "Warning", "Danger"};
    look.style.valueLineFormat = "%s m2  %s  %s";
    look.style.area = 12.5f;
    const POINT region[] = {{800, 500}, {1400, 500}, {1400, 900}, {800, 900}, {800, 500}};
    EXPECT_EQ(list.SetROI(3, 0, 5, region, SIZE{1920, 1080}, &look), 1);
}

// Processes events until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Everything the layout list reported to its owner, in order.
struct Notifications {
    std::mutex lock;
    std::vector<uint32_t> codes;
    std::vector<int64_t> firstArguments;
    static void Record(int, int, int, const std::string&, uint32_t code, int64_t a, int64_t, void* user)
    {
        auto* self = static_cast<Notifications*>(user);
        std::lock_guard guard(self->lock);
        self->codes.push_back(code);
        self->firstArguments.push_back(a);
    }
    // The codes other than the render pass's.
    std::vector<uint32_t> Events()
    {
        std::lock_guard guard(lock);
        std::vector<uint32_t> out;
        for (uint32_t c : codes) {
            if (c != kAfterRender && c != kAfterChannelRender) {
                out.push_back(c);
            }
        }
        return out;
    }
    void Clear()
    {
        std::lock_guard guard(lock);
        codes.clear();
        firstArguments.clear();
    }
};

}  // namespace walltest
