#pragma once
// The computer's CPU load, memory use and network throughput as three labelled bars with their values,
// refreshed by the system usage sampler once a second. The bars turn to the warning colour from 70 % CPU
// and 80 % memory; the network bar is full at 1,024,000 kbit/s.

#include "core/SystemUsage.h"
#include "ui/controls/FontSpec.h"

#include <QSize>
#include <QWidget>

#include <mutex>
#include <string>

class CSystemUsageGraph : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCpuWarning = 70;
    static constexpr int kMemoryWarning = 80;

    // The pieces the graph is drawn from, in logical pixels: the background sets the whole layout.
    struct Pieces {
        QSize background{200, 66};
        QSize track{0, 10};       // middle of a track: stretched horizontally
        QSize trackEnd{3, 10};    // left and right ends
        int barHeight = 10;
    };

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

    // Widths of the three bars' fills for a sample (CPU, memory, network) and whether each is a warning.
    struct Bars {
        int width[3];
        bool warning[3];
    };
    Bars ComputeBars(const UsageSample& sample) const;
    const Pieces& GetPieces() const { return m_pieces; }
    int TrackMiddleWidth() const;
    int RowHeight() const { return (m_pieces.background.height() - 6) / 3; }

    std::string cpuLabel = "CPU";
    std::string memoryLabel = "Memory";
    std::string networkLabel = "Network";
    CFontSpec font;
    QColor barColour{64, 196, 96};
    QColor warningColour{232, 64, 52};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CSystemUsage m_usage;
    mutable std::mutex m_sampleLock;  // the sampler's thread writes, the user-interface thread reads
    UsageSample m_sample;
    Pieces m_pieces;
};
