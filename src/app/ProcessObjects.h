#pragma once
// The process-wide objects the program builds before its start-up, in order: the installation's paths, the
// process logger, the last-error store, the table entity registry, the decoders and, once the application's
// user-interface object exists, the window-message hub that engine code posts through.

void BuildProcessWideObjects();
