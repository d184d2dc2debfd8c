// The parts of the program that the monitor controller is given at start-up: the event monitor, whose library
// comes after the controller's, with the dialogs its tool bar opens.

#include "MonitorParts.h"

#include "app/CenterMonitorController.h"
#include "app/DlgEventPausedDeviceList.h"
#include "eventmonitor/services/CompletedEventPublisher.h"
#include "eventmonitor/services/EventMonitorServices.h"
#include "eventmonitor/window/EventMonitor.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "panels/DlgVideoPopups.h"
#include "panels/LiveVideoPanel.h"
#include "panels/PBVideoPanel.h"
#include "settings/DlgSetting.h"
#ifdef ZEM_HAS_CORRECTIVE_AREAS
#include "workareas/correct/CorrectiveMeasureAreas.h"
#include "workareas/dialogs/ActionItemsHook.h"
#endif
#include "workareas/dialogs/ExportDialogHook.h"

#include <QRect>

#include <algorithm>

void InstallMonitorParts()
{
    InstallEventMonitorServices();
    // The playback panels' export command opens the export dialog; the live panels' broadcast button plays the
    // event's clip as the event monitor's cells do.
    InstallExportDialogHook();
    // The event monitor's cell command opens the pop-up live video dialog, which holds a live panel.
    InstallVideoPopups();
    SetLivePanelBroadcast([](CLayoutOutputArea& output, int32_t qelDeviceID, int32_t eventID) {
        return output.RequestAutoBroadcast(qelDeviceID, eventID);
    });
#ifdef ZEM_HAS_CORRECTIVE_AREAS
    // The detail monitor's work areas: the corrective-measure input and search areas; the third stays empty here.
    // The detail monitor's work areas: the corrective-measure input and search areas (the third is the
    // intelligent search, installed after these). Their alarm panels edit the action items in their dialog.
    CDetailMonitorBase::SetAreaFactory([](int index) -> std::unique_ptr<CDetailMonitorClientAreaBase> {
        std::unique_ptr<CCorrectiveMeasureAreaBase> area;
        if (index == 0) {
            // Events this operator finishes are handed to the other clients, as the event monitor's are.
            auto input = std::make_unique<CInputCorrectiveMeasureArea>();
            input->m_publishCompleted = [](const std::vector<_EVENT_KEY>& keys) {
                CCompletedEventPublisher::GetInstance().AddCompletedEvents(keys);
            };
            area = std::move(input);
        } else if (index == 1) {
            area = std::make_unique<CSearchCorrectiveMeasureArea>();
        }
        if (area) {
            InstallActionItemsDialog(area->AlarmPanel());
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
            // Placed over the event monitor that opened it: the window in front may be the other monitor, or none
            // where no window manager gives the focus, and the screen's middle is then the edge between monitors.
            if (opener != nullptr) {
                const QRect over = opener->window()->frameGeometry();
                list.SetPosition(std::max(0, over.center().x() - list.width() / 2),
                                 std::max(0, over.center().y() - list.height() / 2));
            }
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
