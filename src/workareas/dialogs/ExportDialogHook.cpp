#include "workareas/dialogs/ExportDialogHook.h"

#include "core/DateTime.h"
#include "management/DBStore.h"
#include "panels/PBVideoPanel.h"
#include "tables/devices/TBLCamera.h"
#include "workareas/dialogs/DlgDownload.h"

void InstallExportDialogHook()
{
    CPBVideoPanel::DownloadVideoHook() = [](QWidget* opener, int32_t cameraNo, const SystemTime& from,
                                           const SystemTime& to) {
        auto camera = std::dynamic_pointer_cast<CTBLCamera>(
            CDBStore::GetInstance().GetClientDataStore().GetEntity("TBL_Camera", cameraNo));
        if (!camera) {
            return;
        }
        // Over the window of the panel that opens it, as its pickers and messages then are.
        CDlgDownload dialog(ExportContext::FromProgram(), opener);
        dialog.SetCamera({camera->GetNo(), camera->GetNameColumn(), camera->GetXunNo(), camera->GetXunChannel()});
        dialog.SetTimeRange(static_cast<time_t>(SystemTimeToTime(from)), static_cast<time_t>(SystemTimeToTime(to)));
        dialog.exec();
    };
}
