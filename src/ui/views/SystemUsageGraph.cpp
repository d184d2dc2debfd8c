#include "ui/views/SystemUsageGraph.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>

CSystemUsageGraph::CSystemUsageGraph(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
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

int CSystemUsageGraph::TrackMiddleWidth() const
{
    return m_pieces.background.width() - 102 - 2 * m_pieces.trackEnd.width();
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int wb = m_pieces.background.width();
    const int hb = m_pieces.background.height();
    // The background: a dark panel with a faint frame.
    painter.fillRect(rect(), palette().window());
    QLinearGradient panel(0, 0, 0, hb);
    panel.setColorAt(0, QColor(58, 58, 58));
    panel.setColorAt(1, QColor(38, 38, 38));
    painter.fillRect(QRect(0, 0, wb, hb), panel);
    painter.setPen(QColor(20, 20, 20));
    painter.drawRect(QRectF(0.5, 0.5, wb - 1, hb - 1));

    const int r = RowHeight();
    const int m = TrackMiddleWidth();
    const int end = m_pieces.trackEnd.width();
    const int t0 = (r - m_pieces.track.height()) / 2 + 3;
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
        // The track: rounded ends around a stretched middle, x 51 to wb - 51.
        const int top = t0 + i * r;
        QPainterPath track;
        track.addRoundedRect(QRectF(51, top, 2 * end + m, m_pieces.track.height()), end, end);
        painter.fillPath(track, QColor(22, 22, 22));
        painter.setPen(QPen(QColor(74, 74, 74), 1));
        painter.drawPath(track);
        if (bars.width[i] > 0) {
            QLinearGradient fill(0, top, 0, top + m_pieces.barHeight);
            const QColor colour = bars.warning[i] ? warningColour : barColour;
            fill.setColorAt(0, colour.lighter(130));
            fill.setColorAt(1, colour.darker(120));
            painter.fillRect(QRect(51 + end, top, bars.width[i], m_pieces.barHeight), fill);
        }
    }
    font.Unselect(painter);
}
