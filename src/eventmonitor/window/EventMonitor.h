#pragma once
// The event monitor: one of the client's two operator windows. From top to bottom: the caption bar (with a clock
// drawn in its middle), the event monitor's tool bar and the client area with the event cells and the strip. The
// monitor controller creates, shows and destroys it.

#include "app/BaseMonitor.h"
#include "eventmonitor/clientarea/EventMonitorClientArea.h"
#include "eventmonitor/toolbar/EventMonitorToolBar.h"

#include <memory>
#include <string>

class CEventMonitorBase : public CBaseMonitor {
    Q_OBJECT
public:
    static constexpr int kTemplate = 102;
    static constexpr int kCreateFailedText = 137;

    // The store and clock of the client area (none: the program's main store and the local time).
    explicit CEventMonitorBase(IDataStore* store = nullptr, std::shared_ptr<IEventClock> clock = nullptr);
    ~CEventMonitorBase() override;

    bool OnInitDialog() override;

    CEventMonitorToolBar& ToolBar() { return m_toolBar; }
    CEventMonitorClientArea& ClientArea() { return m_clientArea; }
    // "<event monitor caption> - v<version> (<build date>)".
    std::string GetCaption() const;
    // Whether the client area could be made (when not, the program is asked to end).
    bool IsClientAreaCreated() const { return m_clientAreaCreated; }

protected:
    static void OnToolBarMessage(const PublishedMessage& message);

    CEventMonitorToolBar m_toolBar;
    CEventMonitorClientArea m_clientArea;
    bool m_clientAreaCreated = false;
};

class CEventMonitor : public CEventMonitorBase {
    Q_OBJECT
public:
    static constexpr int kClockBitmap = 256;
    static constexpr int kClockTimerMs = 1000;

    using CEventMonitorBase::CEventMonitorBase;
    ~CEventMonitor() override;

    bool OnInitDialog() override;
    // The clock in the caption bar's middle.
    void DrawTitleClock(QPainter& painter, int width, int height);

protected:
    void LayoutChildren() override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_clockTimer = 0;
};
