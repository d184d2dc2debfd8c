// The parts of the program that the monitor controller is given at start-up: the event monitor, whose library
// comes after the controller's, with the dialogs its tool bar opens.

#include "MonitorParts.h"

#include "app/CenterMonitorController.h"
#include "app/DlgEventPausedDeviceList.h"
#include "eventmonitor/services/CompletedEventPublisher.h"
#include "eventmonitor/services/EventMonitorServices.h"
#include "eventmonitor/window/EventMonitor.h"
#include "settings/DlgSetting.h"
#ifdef ZEM_HAS_CORRECTIVE_AREAS
#include "panels/LiveVideoPanel.h"
#include "panels/PBVideoPanel.h"
#include "workareas/correct/CorrectiveMeasureAreas.h"
#endif

void InstallMonitorParts()
{
    InstallEventMonitorServices();
#ifdef ZEM_HAS_CORRECTIVE_AREAS
    // The detail monitor's work areas: the corrective-measure input and search areas; the third stays empty here.
    CDetailMonitorBase::SetAreaFactory([](int index) -> std::unique_ptr<CDetailMonitorClientAreaBase> {
        if (index == 0) {
            // Events this operator finishes are handed to the other clients, as the event monitor's are.
            auto input = std::make_unique<CInputCorrectiveMeasureArea>();
            input->m_publishCompleted = [](const std::vector<_EVENT_KEY>& keys) {
                CCompletedEventPublisher::GetInstance().AddCompletedEvents(keys);
            };
            return input;
        }
        if (std::unique_ptr<CDetailMonitorClientAreaBase> area = MakeCorrectiveMeasureArea(index)) {
            return area;
        }
        return std::make_unique<CEmptyWorkArea>();
    });
#endif
    CCenterMonitorController::SetEventMonitorFactory([] {
        CCenterMonitorController::EventMonitorParts parts;
        auto monitor = std::make_unique<CEventMonitor>();
        CEventMonitorClientArea* area = &monitor->ClientArea();
        monitor->ToolBar().SetPausedListDialog([](QWidget* opener) {
            CDlgEventPausedDeviceList list;
            const QPoint corner = opener != nullptr ? opener->mapToGlobal(QPoint(0, opener->height())) : QPoint(-1, -1);
            list.SetPosition(corner.x(), corner.y());
            list.exec();
        });
        monitor->ToolBar().SetSettingsDialog([](QWidget* opener) {
            CDlgSetting settings(opener);
            settings.exec();
        });
        area->Engine().SetCompletedEventSink([](const std::vector<_EVENT_KEY>& keys) {
            CCompletedEventPublisher::GetInstance().AddCompletedEvents(keys);
        });
        parts.deliver = [area](const std::shared_ptr<CVAR>& record) { return area->OnAnalyticsReceived(record); };
        parts.window = std::move(monitor);
        return parts;
    });
}
