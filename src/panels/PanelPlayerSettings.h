#pragma once
// This computer's player settings, which the live and playback panels give their players before they open.

#include <string>

class CSyncPlayer;
class IDataStore;

struct PanelPlayerSettings {
    IDataStore* faceStore = nullptr;   // the face server's rows
    std::string decoderName;           // the hardware decoder of the screen settings ("" = software)
    bool doSync = true;
    bool showConfidence = false;
    bool showTrackID = false;
    bool displayObjectColour = false;  // objects drawn in the colours of their classes (live video only)

    // The local hidden settings and the screen-video settings of the program.
    static PanelPlayerSettings OfThisComputer();
    // Gives the player the settings both panels use; the objects' class colours are left to the live player.
    void ApplyTo(CSyncPlayer& player) const;
};
