#include "panels/PanelPlayerSettings.h"

#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "player/SyncPlayer.h"

PanelPlayerSettings PanelPlayerSettings::OfThisComputer()
{
    PanelPlayerSettings settings;
    settings.faceStore = &CDBStore::GetInstance().GetFRClientDataStore();
    settings.decoderName = CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetHWCodecName();
    if (const auto values = CGlobalLocalInfo::GetInstance().Values()) {
        settings.doSync = values->DoSync;
        settings.showConfidence = values->ShowConfidence;
        settings.showTrackID = values->ShowTrackID;
        settings.displayObjectColour = values->DisplayVAObjectColor;
    }
    return settings;
}

void PanelPlayerSettings::ApplyTo(CSyncPlayer& player) const
{
    player.SetFaceDataStore(faceStore);
    player.SetDecoderName(decoderName);
    player.SetDoSync(doSync);
    player.SetShowConfidence(showConfidence);
    player.SetShowTrackID(showTrackID);
}
