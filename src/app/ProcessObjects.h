#pragma once
// The process-wide objects the program builds before its start-up, in order: the installation's paths, the
// process logger, the last-error store, the entity registry (the configuration tables and the local layouts),
// the remote data adapter of the adapter factory, the audio devices of the device layer and the talk-back audio,
// the decoders and, once the application's user-interface object exists, the window-message hub that engine
// code posts through.

void BuildProcessWideObjects();
