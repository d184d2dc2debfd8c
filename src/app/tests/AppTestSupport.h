#pragma once
// What the client's window tests share: the language texts and buyer settings every test runs with, a
// recorder of hub messages, and helpers that act inside a modal loop.

#include "app/BaseMonitor.h"
#include "core/SystemTime.h"
#include "local/MonitorRectInfo.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QWidget>

#include <cstdint>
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

// Points the settings' monitor rectangles at the file and sets the saved rectangles (the file is not
// written).
void UseMonitorRects(const std::string& path, const MonitorRect& eventMonitor, const MonitorRect& detailMonitor);
// The file's entry of the monitor kind, read afresh.
MonitorRect ReadMonitorRect(const std::string& path, int kind);

// The heartbeat of the user-interface thread: a 10 ms timer that keeps the longest time the thread went
// without handling it. Time the thread spent ready but waiting for a processor (a busy machine) is not
// counted: what is left is time the thread itself was kept from its events.
class CHeartbeat : public QObject {
public:
    CHeartbeat();
    ~CHeartbeat() override;
    qint64 LongestStallMs() const { return m_longest / 1000000; }
    // When the longest stall ended, in ms since the heartbeat started.
    qint64 LongestStallEndMs() const { return m_longestEnd; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timer = 0;
    QElapsedTimer m_clock;
    qint64 m_lastBeat = 0;      // ns since start
    qint64 m_lastWaiting = 0;   // ns the thread had waited for a processor, at the last beat
    qint64 m_longest = 0;       // ns
    qint64 m_longestEnd = 0;    // ms
};

// Nanoseconds the thread (an id of this process; 0: the calling thread) has spent ready to run but waiting
// for a processor; 0 where the kernel does not tell.
qint64 RunQueueWaitNs(int threadId = 0);
// The calling thread's id, for RunQueueWaitNs from another thread.
int CurrentThreadId();

// Runs the action once the event loop has been running for the time (a modal loop the test opened).
void Later(int milliseconds, std::function<void()> action);
// Runs the dialog modally (exec) and returns its result; the action runs inside its loop once the dialog is
// shown (with `keyboard`, once it is the active window with a focused control).
int RunModal(QDialog& dialog, std::function<void()> action, bool keyboard = false);
// A local date (no time).
SystemTime MakeDate(int year, int month, int day);

}  // namespace apptest
