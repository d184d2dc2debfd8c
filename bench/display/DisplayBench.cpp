// A 4x4 video wall of 1080p pictures, tick by tick: 16 pictures handed to Draw, then one render pass of
// a 1920x1080 frame (video of every cell, a caption per cell, Present).
//
//   raster: the raster adapter; reference: libswscale alone converting the same 16 pictures to the same
//   cell sizes with the same filter. The goal: raster / reference <= 1.25.
//   OpenGL: the OpenGL adapter under an Xvfb server the program starts (Mesa's software renderer, so the
//   figure says little about a real GPU); its frames per second against the raster adapter's, reported.
//
//   display_bench [ticks]

#include "TestServices.h"
#include "common/MachineInfo.h"
#include "display/qt/adapters/OpenGLAdapter.h"
#include "display/qt/adapters/RasterAdapter.h"
#include "display/qt/adapters/Yv12Picture.h"

#include <QApplication>
#include <QWidget>

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 16;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCellWidth = kWidth / 4;
constexpr int kCellHeight = kHeight / 4;

using Clock = std::chrono::steady_clock;

// Pictures with structure in every plane, different per channel.
std::vector<std::vector<uint8_t>> MakePictures()
{
    std::vector<std::vector<uint8_t>> pictures(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        std::vector<uint8_t>& p = pictures[c];
        p.resize(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
        uint32_t state = 12345u + static_cast<uint32_t>(c);
        for (size_t i = 0; i < p.size(); ++i) {
            state = state * 1103515245u + 12345u;
            p[i] = static_cast<uint8_t>(((i % kWidth) + c * 7 + (state >> 28)) & 0xFF);
        }
    }
    return pictures;
}

RECT Cell(int c)
{
    const int x = (c % 4) * kCellWidth;
    const int y = (c / 4) * kCellHeight;
    return RECT{x, y, x + kCellWidth, y + kCellHeight};
}

// Seconds per tick of the adapter drawing the wall.
double RunAdapter(CQtDisplayAdapter& adapter, const std::vector<std::vector<uint8_t>>& pictures, int ticks)
{
    adapter.CreateFonts("Arial", 15);
    adapter.SetOsdFont("Arial", 15, 0xFFFFFF, 0x000000, 1);
    std::vector<D3D::CHANNEL*> channels;
    for (int c = 0; c < kChannels; ++c) {
        channels.push_back(adapter.CreateChannel(c));
        adapter.ResetChannelOutput(channels[c], Cell(c));
    }
    auto tick = [&] {
        for (int c = 0; c < kChannels; ++c) {
            adapter.Draw(channels[c], false, pictures[c].data(), kWidth, kHeight, 0);
        }
        adapter.Clear(0xFF000000);
        adapter.BeginVideo();
        for (int c = 0; c < kChannels; ++c) {
            adapter.DrawVideo(channels[c], Cell(c));
        }
        adapter.EndVideo();
        if (adapter.BeginDraw()) {
            for (int c = 0; c < kChannels; ++c) {
                RECT caption = Cell(c);
                caption.bottom = caption.top + 24;
                char text[32];
                std::snprintf(text, sizeof text, "%02dCH Camera", c + 1);
                adapter.DrawTextLayout(channels[c], 1, &caption, text, 0, true, 0);
            }
            adapter.EndDraw();
        }
        adapter.Present(RECT{0, 0, kWidth, kHeight});
    };
    tick();  // first use: buffers, fonts, contexts
    const auto start = Clock::now();
    for (int t = 0; t < ticks; ++t) {
        tick();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / ticks;
}

// Seconds per tick of bare libswscale converting the same pictures to the same cells.
double RunReference(const std::vector<std::vector<uint8_t>>& pictures, int ticks, bool sharp)
{
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kCellWidth, kCellHeight,
                                         AV_PIX_FMT_BGRA, Yv12ScaleFlags(sharp, kWidth, kHeight, kCellWidth, kCellHeight),
                                         nullptr, nullptr, nullptr);
    std::vector<std::vector<uint8_t>> outputs(kChannels, std::vector<uint8_t>(static_cast<size_t>(kCellWidth) * kCellHeight * 4));
    auto tick = [&] {
        for (int c = 0; c < kChannels; ++c) {
            const uint8_t* y = pictures[c].data();
            const uint8_t* v = y + static_cast<size_t>(kWidth) * kHeight;
            const uint8_t* u = v + static_cast<size_t>(kWidth) * kHeight / 4;
            const uint8_t* src[4] = {y, u, v, nullptr};
            const int srcStride[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
            uint8_t* dst[4] = {outputs[c].data(), nullptr, nullptr, nullptr};
            const int dstStride[4] = {kCellWidth * 4, 0, 0, 0};
            sws_scale(context, src, srcStride, 0, kHeight, dst, dstStride);
        }
    };
    tick();
    const auto start = Clock::now();
    for (int t = 0; t < ticks; ++t) {
        tick();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / ticks;
    sws_freeContext(context);
    return seconds;
}

template <class Adapter>
double RunOnWindow(const std::vector<std::vector<uint8_t>>& pictures, int ticks)
{
    QWidget window;
    window.resize(kWidth, kHeight);
    Adapter adapter;
    if (!adapter.CreateD3(&window, 0xFF000000, "", -1)) {
        return -1;
    }
    return RunAdapter(adapter, pictures, ticks);
}

}  // namespace

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    // OpenGL needs an X server: one of our own when it can be started, else the offscreen platform.
    zemtest::XvfbServer display;
    const bool x11 = display.Start();
    if (x11) {
        setenv("DISPLAY", display.Display().c_str(), 1);
    }
    qputenv("QT_QPA_PLATFORM", x11 ? "xcb" : "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    const auto pictures = MakePictures();
    // Best of three rounds each, so that a busy moment of the machine does not decide.
    double raster = 1e9;
    double reference = 1e9;
    for (int round = 0; round < 3; ++round) {
        reference = std::min(reference, RunReference(pictures, ticks, true));
        raster = std::min(raster, RunOnWindow<CRasterAdapter>(pictures, ticks));
    }
    if (x11) {
        const double gl = RunOnWindow<COpenGLAdapter>(pictures, ticks);
        if (gl > 0) {
            std::printf("opengl (Mesa, software) %.1f fps, raster %.1f fps: opengl/raster %.2f (reported)\n", 1 / gl,
                        1 / raster, raster / gl);
        } else {
            std::printf("opengl: the adapter could not be created\n");
        }
    } else {
        std::printf("opengl: no X server could be started\n");
    }
    std::printf("raster %.2f ms per tick, libswscale alone %.2f ms (16 x 1080p -> 480x270, plus a 1920x1080 pass)\n",
                raster * 1000, reference * 1000);
    // Where it ran beside the figure: the ratio depends on how fast memory is against the cores.
    std::printf("on %s: ratio %.3f (goal <= 1.25)\n", benchmachine::MachineText().c_str(), raster / reference);
    return 0;
}
