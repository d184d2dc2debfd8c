#pragma once
// Puts the audio subsystem into the device layer: the audio servers (type 41000) and broadcast groups
// (type 50000) become devices the layer can make, and the RTSP cameras' talk-back gets its capture,
// wave reader and codec. Called once at start-up, before the first device-layer front opens.

void RegisterAudioDevices();
