#pragma once
// What the client's window tests share: the language texts and buyer settings every test runs with, a
// recorder of hub messages, and helpers that act inside a modal loop.

#include "app/BaseMonitor.h"
#include "core/SystemTime.h"
#include "local/MonitorRectInfo.h"

#include "Heartbeat.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace apptest {

// The texts of the tests' language file, by number (loaded for every test).
const std::map<int, std::string>& ClientTexts();
// Writes them as the language file "ZEM_ENG.txt" of the folder.
void WriteClientTexts(const std::string& folder);

// Receives the hub messages of the numbers it registers for and keeps them in order of arrival.
class CHubRecorder : public QObject {
public:
    explicit CHubRecorder(std::vector<uint32_t> messages);
    ~CHubRecorder() override;
    const std::vector<uint32_t>& Seen() const { return m_seen; }
    void Clear() { m_seen.clear(); }

protected:
    bool event(QEvent* event) override;

private:
    std::vector<uint32_t> m_seen;
};

// Saves a screenshot of the window as "<name>_dpr<ratio>.png" into ZEM_UI_SCREENSHOT_DIR (or /tmp/zem-shots),
// to be looked at; nothing is compared.
void SaveShot(QWidget& window, const std::string& name);

// The visible top-level widget of the type, or none.
template <class T>
T* FindVisible()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<T*>(widget); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// A monitor with nothing but its caption bar.
class CTestMonitor : public CBaseMonitor {
public:
    using CBaseMonitor::CBaseMonitor;
    int layouts = 0;

protected:
    void LayoutChildren() override;
};

// What the test event monitor's client area was handed: every record once, by its time text.
struct EventMonitorRecords {
    std::mutex lock;
    std::map<std::string, int> seen;
    std::atomic<int> count{0};
};
// The controller's event monitor in the tests: a test monitor whose client area counts the records it is given.
// The records go to the returned object while it lives.
std::shared_ptr<EventMonitorRecords> UseTestEventMonitor();

// Points the settings' monitor rectangles at the file and sets the saved rectangles (the file is not
// written).
void UseMonitorRects(const std::string& path, const MonitorRect& eventMonitor, const MonitorRect& detailMonitor);
// The file's entry of the monitor kind, read afresh.
MonitorRect ReadMonitorRect(const std::string& path, int kind);

// The user-interface thread's heartbeat, shared with the widget tests.
using uitest::CHeartbeat;
using uitest::CurrentThreadId;
using uitest::RunQueueWaitNs;

// Runs the action once the event loop has been running for the time (a modal loop the test opened); an action
// still pending when the test ends is dropped.
void Later(int milliseconds, std::function<void()> action);
// Runs the dialog modally (exec) and returns its result; the action runs inside its loop once the dialog is
// shown (with `keyboard`, once it is the active window with a focused control).
int RunModal(QDialog& dialog, std::function<void()> action, bool keyboard = false);
// A local date (no time).
SystemTime MakeDate(int year, int month, int day);

}  // namespace apptest
