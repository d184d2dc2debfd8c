// The report list with 100,000 rows of nine columns, one of each value kind, on the offscreen platform.
//
//   For each kind: a header click sorts by the column (its values are read from the texts the first time),
//   further clicks turn the direction (the kept values are sorted again), then pages are scrolled and
//   painted, frame by frame.
//   reference: std::stable_sort of the same read values, as (value, row) pairs in the order the list showed
//   them, in the same direction. Sort times are medians of several clicks, in CPU time of the thread (the
//   machines that run it are often busy); frames are given in wall time and CPU time.
//   The goals: paint p99 <= 16 ms a frame; the turned sorts together / the references <= 1.5.
//
//   list_bench [rows]

#include "common/MachineInfo.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/ListSortKeys.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread: on a busy machine wall time also counts the time other programs ran.
double ThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

constexpr int kPagesPerKind = 40;
constexpr int kSortRepeats = 7;

// One text of each kind for row i.
std::vector<std::string> MakeRow(int i, std::mt19937& random)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    char buffer[64];
    std::vector<std::string> cells;
    cells.push_back(std::to_string(i + 1));
    std::snprintf(buffer, sizeof buffer, "Camera %05d", pick(100000));
    cells.emplace_back(buffer);
    cells.push_back(std::to_string(pick(2000000) - 1000000));
    std::snprintf(buffer, sizeof buffer, "%.3f", pick(10000000) / 1000.0);
    cells.emplace_back(buffer);
    std::snprintf(buffer, sizeof buffer, "%.1f%%", pick(1001) / 10.0);
    cells.emplace_back(buffer);
    static const char* const sizes[] = {"640x480", "1280x720", "1920x1080", "2560x1440", "3840x2160", "704x576"};
    cells.emplace_back(sizes[pick(6)]);
    static const char* const rates[] = {"%dbps", "%dKbps", "%dMbps"};
    std::snprintf(buffer, sizeof buffer, rates[pick(3)], pick(4096) + 1);
    cells.emplace_back(buffer);
    static const char* const bytes[] = {"%d Bytes", "%d.5 KB", "%d.0 MB", "%d GB"};
    std::snprintf(buffer, sizeof buffer, bytes[pick(4)], pick(2048));
    cells.emplace_back(buffer);
    static const char* const times[] = {"%dus", "%dms", "%ds", "X"};
    std::snprintf(buffer, sizeof buffer, times[pick(4)], pick(1000));
    cells.emplace_back(buffer);
    return cells;
}

// The reference: the same values, already read, sorted as (value, row) pairs.
template <class Key>
double ReferenceSort(const std::vector<Key>& keys, bool ascending)
{
    std::vector<std::pair<Key, int32_t>> pairs(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        pairs[i] = {keys[i], static_cast<int32_t>(i)};
    }
    const double start = ThreadCpuMilliseconds();
    if (ascending) {
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    }
    return ThreadCpuMilliseconds() - start;
}

double ReferenceFor(const CListCtrlEx& list, int column, int32_t kind, bool ascending)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(list.GetItemCount()));
    for (int row = 0; row < list.GetItemCount(); ++row) {
        texts.push_back(list.GetItemText(row, column));
    }
    std::vector<std::string_view> cells(texts.begin(), texts.end());
    CListColumnKeys keys;
    keys.Assign(kind, cells);
    if (kind == listkind::kText) {
        return ReferenceSort(cells, ascending);  // views of the texts, kept together as the list keeps them
    }
    return listkind::IsReal(kind) ? ReferenceSort(keys.reals, ascending) : ReferenceSort(keys.integers, ascending);
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;

    CListCtrlEx list;
    list.resize(1200, 800);
    const char* titles[] = {"No.", "Camera", "Count", "Score", "Load", "Resolution", "Bit rate", "Size", "Duration"};
    std::vector<LISTCTRL_COLUMN> columns;
    for (int kind = 1; kind <= 9; ++kind) {
        LISTCTRL_COLUMN column;
        column.title = titles[kind - 1];
        column.width = 125;
        column.kind = kind;
        column.sortable = 1;
        column.ascending = 1;
        columns.push_back(column);
    }
    list.SetRowHeight();
    list.SetupColumns(nullptr, columns, 0, -1);
    list.show();
    QApplication::processEvents();

    std::mt19937 random(20240314);
    auto start = Clock::now();
    list.BeginUpdate();
    for (int i = 0; i < rows; ++i) {
        const std::vector<std::string> cells = MakeRow(i, random);
        const int row = list.SetCellText(i, 0, cells[0], i);
        for (size_t c = 1; c < cells.size(); ++c) {
            list.SetCellText(row, static_cast<int>(c), cells[c]);
        }
    }
    list.EndUpdate();
    std::printf("filled %d rows of 9 columns in %.0f ms\n", rows, MillisecondsSince(start));

    QHeaderView* header = list.horizontalHeader();
    std::vector<double> frames;
    std::vector<double> frameCpu;
    double sorted = 0;
    double reference = 0;
    for (int kind = 1; kind <= 9; ++kind) {
        const int column = kind - 1;
        double cpu = ThreadCpuMilliseconds();
        emit header->sectionClicked(column);  // reads the column's values, sorts in its direction
        const double first = ThreadCpuMilliseconds() - cpu;
        // Each further click turns the direction and sorts the kept values again; the reference sorts the
        // same values in the order the list showed them before that click.
        std::vector<double> ours, bare;
        for (int repeat = 0; repeat < kSortRepeats; ++repeat) {
            const bool ascending = list.GetColumns()[static_cast<size_t>(column)].ascending == 0;
            bare.push_back(ReferenceFor(list, column, kind, ascending));
            cpu = ThreadCpuMilliseconds();
            emit header->sectionClicked(column);
            ours.push_back(ThreadCpuMilliseconds() - cpu);
        }
        const double again = Percentile(ours, 0.5);
        const double base = Percentile(bare, 0.5);
        sorted += again;
        reference += base;
        QScrollBar* bar = list.verticalScrollBar();
        bar->setValue(0);
        for (int page = 0; page < kPagesPerKind; ++page) {
            bar->setValue(bar->value() + bar->pageStep());
            start = Clock::now();
            cpu = ThreadCpuMilliseconds();
            list.viewport()->repaint();
            frameCpu.push_back(ThreadCpuMilliseconds() - cpu);
            frames.push_back(MillisecondsSince(start));
        }
        std::printf("kind %d: first sort %.1f ms, sort %.1f ms, reference %.1f ms (medians of %d)\n", kind, first, again,
                    base, kSortRepeats);
    }
    std::printf("paint: %zu frames of %d rows; wall p50 %.2f ms, p99 %.2f ms; CPU p50 %.2f ms, p99 %.2f ms (goal "
                "p99 <= 16)\n",
                frames.size(), list.viewport()->height() / 16, Percentile(frames, 0.5), Percentile(frames, 0.99),
                Percentile(frameCpu, 0.5), Percentile(frameCpu, 0.99));
    std::printf("sorts %.1f ms, reference %.1f ms (CPU time)\n", sorted, reference);
    // Where it ran beside the figure: the ratio depends on how fast memory is against the cores.
    std::printf("on %s: ratio %.3f (goal <= 1.5)\n", benchmachine::MachineText().c_str(), sorted / reference);
    return 0;
}
