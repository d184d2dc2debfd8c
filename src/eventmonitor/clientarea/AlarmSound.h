#pragma once
// The alarm sound of a new alarm event: a wave file of PCM samples played on the default sound device (or the
// one named in ZEM_AUDIO_PLAYBACK_DEVICE) by a thread of its own, so the caller never waits. A new sound
// replaces one still playing.

#include <string>

// Starts playing the file; false when it cannot be read as PCM wave data (logged).
bool PlayAlarmFile(const std::string& path);
// Stops a sound that plays and waits for its thread (at exit).
void StopAlarmSound();
