// The entity tree over a cached store of 10,000 cameras in 500 groups, on the offscreen platform.
//
//   load: ReloadTree of the group arrangement until the first paint of the loaded tree; meanwhile a 5 ms timer on
//   the user-interface thread records its longest gap (the stall).
//   filter: in the container's filter mode, a keystroke (Enter with a new filter text) until the tree is painted
//   with the filtered items; repeated over several texts, p50 and p99.
//   reference: inserting the same 10,500 items straight into the bare tree control (no store, no worker), and
//   painting it once.
//   The goals: first paint <= 1 s, the stall <= 50 ms, filter p99 <= 50 ms. The keystrokes are also given
//   less the time the user-interface thread sat ready while the (shared) machine ran other work; the last
//   line is that p99 over its goal:  ratio <x> (goal <= 1)
//
//   tree_bench [cameras] [groups]

#include "data/DataStore.h"
#include "entity/EntityFactory.h"
#include "tables/RegisterTableEntities.h"
#include "ui/views/tree/EntityTreeContainer.h"
#include "ui/views/tree/EntityTreeCtrl.h"
#include "ui/windows/EditEx.h"

#include "Heartbeat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts the paints of a widget.
class CPaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The longest gap between two beats of a 5 ms timer.
class CStallMeter : public QObject {
public:
    CStallMeter()
    {
        m_clock.start();
        startTimer(5, Qt::PreciseTimer);
    }
    void Reset()
    {
        m_longest = 0;
        m_last = m_clock.elapsed();
    }
    qint64 Longest() const { return m_longest; }

protected:
    void timerEvent(QTimerEvent*) override
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last - 5);
        m_last = now;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void AddRow(CDataStore& store, const char* table, std::initializer_list<std::pair<const char*, std::string>> values)
{
    EntityPtr row = CreateEntity(table);
    CKeyValueData record;
    for (const auto& [name, value] : values) {
        record.Add(name, value);
    }
    row->SetColumnValues(record);
    store.AddEntity(*row);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[index];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cameras = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int groups = argc > 2 ? std::atoi(argv[2]) : 500;
    RegisterTableEntities();

    CDataStore store;
    store.SetLocalOnly(true);
    for (int g = 1; g <= groups; ++g) {
        AddRow(store, "TBL_Camera_Group", {{"no", std::to_string(g)}, {"group_name", "Group " + std::to_string(g)},
                                           {"parent_no", "0"}});
    }
    for (int c = 1; c <= cameras; ++c) {
        AddRow(store, "TBL_Camera", {{"no", std::to_string(c)}, {"name", "Camera " + std::to_string(c)},
                                     {"device_type", "Box"}, {"xun_no", "1"}, {"xun_channel", std::to_string(c)}});
        AddRow(store, "TBL_Camera_Group_Camera_List",
               {{"camera_group_no", std::to_string((c - 1) % groups + 1)}, {"camera_no", std::to_string(c)}});
    }

    // Reference: the same items straight into the bare control.
    double referenceMs = 0;
    {
        CTreeCtrlEx bare;
        bare.resize(320, 800);
        bare.show();
        QElapsedTimer clock;
        clock.start();
        bare.SetRedrawNested(false);
        const int perGroup = cameras / std::max(groups, 1);
        for (int g = 1; g <= groups; ++g) {
            const TreeItem group = bare.InsertItemWithImage("Group " + std::to_string(g), 3, kRootItem, 1);
            for (int c = 0; c < perGroup; ++c) {
                bare.InsertItemWithImage("Camera " + std::to_string(g + c * groups), 5, group, 2);
            }
        }
        bare.SetRedrawNested(true);
        bare.viewport()->repaint();
        referenceMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

    CEntityTreeContainer container;
    container.AddDataStore(&store);
    container.SetTreeKind(kTreeCameraGroups);
    container.SetDeferLoad(true);
    container.Create(QRect(0, 0, 320, 800), nullptr, 1);
    container.show();
    CEntityTreeCtrl& tree = container.Tree();
    CPaintCounter paints;
    tree.viewport()->installEventFilter(&paints);
    CStallMeter stall;
    QCoreApplication::processEvents();

    stall.Reset();
    // The paints counted when the load ends: the next is the loaded tree's (it may come in the same turn of
    // the event loop as the end).
    int before = -1;
    const auto finished = QObject::connect(&tree, &CEntityTreeCtrl::loaded, [&] { before = paints.paints; });
    QElapsedTimer clock;
    clock.start();
    tree.ReloadTree(kTreeCameraGroups);
    WaitFor([&] { return before >= 0 && paints.paints > before; }, 60000);
    QObject::disconnect(finished);
    const double firstPaintMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const qint64 loadStall = stall.Longest();

    // Filter keystrokes: each Enter applies a new text; timed to the paint of the filtered tree.
    container.SetFilterMode(1);
    WaitFor([&] { return !tree.IsLoading(); }, 60000);
    std::vector<double> filterMs;
    std::vector<double> ownMs;  // less the time the thread waited for a processor
    const std::vector<std::string> texts = {"camera 1", "camera 12", "camera 123", "camera 1234", "group 7",
                                            "camera 9|camera 8", "camera 5&7", "group 250", "camera 77", ""};
    for (int round = 0; round < 3; ++round) {
        for (const std::string& text : texts) {
            container.SearchEdit().setText(QString::fromStdString(text));
            QCoreApplication::processEvents();
            const int painted = paints.paints;
            QElapsedTimer keystroke;
            const long long waitedBefore = uitest::RunQueueWaitNs();
            keystroke.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&container.SearchEdit(), &press);
            WaitFor([&] { return !tree.IsLoading() && tree.GetFilterText() == text; }, 60000);
            WaitFor([&] { return paints.paints > painted; }, 10000);
            const long long elapsed = keystroke.nsecsElapsed();
            filterMs.push_back(static_cast<double>(elapsed) / 1e6);
            ownMs.push_back(static_cast<double>(elapsed - (uitest::RunQueueWaitNs() - waitedBefore)) / 1e6);
        }
    }

    std::printf("tree_bench: %d cameras in %d groups (%d items)\n", cameras, groups, tree.GetCount());
    std::printf("  reference (bare control insert + paint): %8.1f ms\n", referenceMs);
    std::printf("  load to first paint:                      %8.1f ms  (ratio %.2f, goal <= 1000 ms)\n", firstPaintMs,
                firstPaintMs / std::max(referenceMs, 0.001));
    std::printf("  longest GUI stall while loading:          %8lld ms  (goal <= 50 ms)\n",
                static_cast<long long>(loadStall));
    std::printf("  filter keystroke to repaint: p50 %.1f ms, p99 %.1f ms  (goal p99 <= 50 ms)\n",
                Percentile(filterMs, 0.5), Percentile(filterMs, 0.99));
    const double p99 = Percentile(ownMs, 0.99);
    std::printf("  the same less waiting for a processor: p50 %.1f ms, p99 %.1f ms\n", Percentile(ownMs, 0.5), p99);
    std::printf("ratio %.2f (goal <= 1)\n", p99 / 50.0);
    return 0;
}
