#include "ui/views/SystemUsageGraph.h"

#include <QPainter>

#include <cstdint>

CSystemUsageGraph::CSystemUsageGraph(QWidget* parent) : QWidget(parent)
{
    font.Set(0, 10, 400, 0xDDDDDD, "DejaVu Sans", 0);
}

CSystemUsageGraph::~CSystemUsageGraph()
{
    Close();
}

bool CSystemUsageGraph::Create(QWidget* parent, const QRect& rect)
{
    setParent(parent);
    setGeometry(rect);
    show();
    return m_usage.Open(&CSystemUsageGraph::OnUsageSample, this);
}

void CSystemUsageGraph::Close()
{
    m_usage.Close();
}

void CSystemUsageGraph::OnUsageSample(const UsageSample& sample, void* graph)
{
    // On the sampler's thread; the sampler is closed before the graph goes, so the graph is alive here.
    auto* self = static_cast<CSystemUsageGraph*>(graph);
    {
        std::lock_guard<std::mutex> lock(self->m_sampleLock);
        self->m_sample = sample;
    }
    self->m_wayBack.Post([self] { self->update(); });
}

void CSystemUsageGraph::SetUsage(const UsageSample& sample)
{
    {
        std::lock_guard<std::mutex> lock(m_sampleLock);
        m_sample = sample;
    }
    update();
}

UsageSample CSystemUsageGraph::GetUsage() const
{
    std::lock_guard<std::mutex> lock(m_sampleLock);
    return m_sample;
}

CSystemUsageGraph::Bitmaps CSystemUsageGraph::LoadBitmaps() const
{
    Bitmaps bitmaps;
    bitmaps.background.LoadFromResource(backgroundBitmapId);
    bitmaps.track.LoadFromResource(trackBitmapId);
    bitmaps.trackLeft.LoadFromResource(trackLeftBitmapId);
    bitmaps.trackRight.LoadFromResource(trackRightBitmapId);
    bitmaps.bar.LoadFromResource(barBitmapId);
    bitmaps.warningBar.LoadFromResource(warningBarBitmapId);
    return bitmaps;
}

int CSystemUsageGraph::TrackMiddleWidth(const Bitmaps& bitmaps)
{
    return bitmaps.background.Width() - 102 - bitmaps.trackLeft.Width() - bitmaps.trackRight.Width();
}

int CSystemUsageGraph::TrackMiddleWidth() const
{
    return TrackMiddleWidth(LoadBitmaps());
}

int CSystemUsageGraph::RowHeight() const
{
    return (LoadBitmaps().background.Height() - 6) / 3;
}

CSystemUsageGraph::Bars CSystemUsageGraph::ComputeBars(const UsageSample& sample) const
{
    const int m = TrackMiddleWidth();
    Bars bars{};
    bars.width[0] = sample.cpuPercent * m / 100;
    bars.warning[0] = sample.cpuPercent >= kCpuWarning;
    // No memory figure yet (total 0) counts as nothing used.
    const int memory = sample.totalMemoryGB > 0 ? static_cast<int>(sample.usedMemoryGB * 100.0F / sample.totalMemoryGB)
                                                : 0;
    bars.width[1] = memory * m / 100;
    bars.warning[1] = memory >= kMemoryWarning;
    const uint64_t network = static_cast<uint64_t>(static_cast<uint32_t>(sample.networkKbps));
    bars.width[2] = static_cast<int>(((static_cast<uint64_t>(m) * network) >> 10) / 1000);
    bars.warning[2] = false;
    return bars;
}

void CSystemUsageGraph::paintEvent(QPaintEvent*)
{
    const UsageSample sample = GetUsage();
    const Bitmaps bitmaps = LoadBitmaps();
    QPainter painter(this);
    // The background at the origin, in its own size: beyond it the graph paints nothing.
    const int wb = bitmaps.background.Width();
    const int hb = bitmaps.background.Height();
    bitmaps.background.Draw(painter, 0, 0);

    const int r = (hb - 6) / 3;
    const int m = TrackMiddleWidth(bitmaps);
    const int left = bitmaps.trackLeft.Width();
    const int t0 = (r - bitmaps.track.Height()) / 2 + 3;
    const Bars bars = ComputeBars(sample);
    const float usedGB = sample.totalMemoryGB > 0 ? sample.usedMemoryGB : 0.0F;
    const QString values[3] = {QString("%1%").arg(sample.cpuPercent), QString::asprintf("%.1fGB", usedGB),
                               QString("%1Mbps").arg(static_cast<uint32_t>(sample.networkKbps) >> 10)};
    const std::string* labels[3] = {&cpuLabel, &memoryLabel, &networkLabel};
    font.Select(painter);
    for (int i = 0; i < 3; ++i) {
        const int rowTop = 3 + i * r;
        painter.setPen(font.Color());
        painter.drawText(QRect(3, rowTop, 45, r), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::fromStdString(*labels[i]));
        painter.drawText(QRect(wb - 48, rowTop, 45, r), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         values[i]);
        // The track, x 51 to wb - 51: its middle stretched between its two ends.
        const int top = t0 + i * r;
        bitmaps.track.Stretch(painter, QRect(51 + left, top, m, bitmaps.track.Height()));
        bitmaps.trackLeft.Draw(painter, 51, top);
        bitmaps.trackRight.Draw(painter, 51 + left + m, top);
        const ui_util::CBitmapDC& fill = bars.warning[i] ? bitmaps.warningBar : bitmaps.bar;
        if (bars.width[i] > 0) {
            fill.Stretch(painter, QRect(51 + left, top, bars.width[i], fill.Height()));
        }
    }
    font.Unselect(painter);
}
