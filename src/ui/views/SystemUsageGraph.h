#pragma once
// The computer's CPU load, memory use and network throughput as three labelled bars drawn from six bitmaps, with
// their values,
// refreshed by the system usage sampler once a second. The bars turn to the warning colour from 70 % CPU
// and 80 % memory; the network bar is full at 1,024,000 kbit/s.

#include "core/SystemUsage.h"
#include "ui/controls/FontSpec.h"
#include "ui/windows/UiThreadRunner.h"
#include "ui/controls/Skin.h"
#include "ui/controls/SkinIds.h"

#include <QSize>
#include <QWidget>

#include <mutex>
#include <string>

class CSystemUsageGraph : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCpuWarning = 70;
    static constexpr int kMemoryWarning = 80;

    explicit CSystemUsageGraph(QWidget* parent = nullptr);
    ~CSystemUsageGraph() override;

    // Places the graph in the parent and starts sampling (one sample a second).
    bool Create(QWidget* parent, const QRect& rect);
    // Ends sampling (waits for the sampler).
    void Close();
    void SetUsage(const UsageSample& sample);
    UsageSample GetUsage() const;
    void Refresh() { update(); }
    static void OnUsageSample(const UsageSample& sample, void* graph);

    // The six bitmaps the graph is drawn from, loaded from their resource ids (empty, 0 by 0, when one does not
    // load): the background sets the whole layout.
    struct Bitmaps {
        ui_util::CBitmapDC background;
        ui_util::CBitmapDC track;       // middle of a track: stretched horizontally
        ui_util::CBitmapDC trackLeft;
        ui_util::CBitmapDC trackRight;
        ui_util::CBitmapDC bar;         // the filled part in the normal range
        ui_util::CBitmapDC warningBar;  // in the high range
    };
    Bitmaps LoadBitmaps() const;
    // Widths of the three bars' fills for a sample (CPU, memory, network) and whether each is a warning.
    struct Bars {
        int width[3];
        bool warning[3];
    };
    Bars ComputeBars(const UsageSample& sample) const;
    int TrackMiddleWidth() const;
    int RowHeight() const;

    int backgroundBitmapId = skin::kUsageBackground;
    int trackBitmapId = skin::kUsageTrack;
    int trackLeftBitmapId = skin::kUsageTrackLeft;
    int trackRightBitmapId = skin::kUsageTrackRight;
    int barBitmapId = skin::kUsageBar;
    int warningBarBitmapId = skin::kUsageWarningBar;
    std::string cpuLabel = "CPU";
    std::string memoryLabel = "Memory";
    std::string networkLabel = "Network";
    CFontSpec font;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static int TrackMiddleWidth(const Bitmaps& bitmaps);

    CSystemUsage m_usage;
    mutable std::mutex m_sampleLock;  // the sampler's thread writes, the user-interface thread reads
    UsageSample m_sample;
    // The way back from the sampler's thread: its calls run here while the graph is there.
    COffUiWork m_back;
    const COffUiWork::CWayBack m_wayBack = m_back.WayBack();
};
