#pragma once
// The alarm sound of new alarm events: a wave file of PCM samples played on the default sound device (or the
// one named in ZEM_AUDIO_PLAYBACK_DEVICE) by one player thread, so the caller never waits, neither for the file
// nor for the sound device. The file is read once and read again only when it has changed (another file put in
// its place, or the same one rewritten); it must be a regular file within a size bound, so a FIFO or a device in
// its place is refused with a log line instead of being waited on. A new alarm starts the sound again from its
// beginning.

#include <chrono>
#include <cstddef>
#include <string>

// The largest alarm sound file taken: about a minute and a half of 44.1 kHz 16-bit stereo.
constexpr size_t kMaxAlarmSoundFileBytes = 16u * 1024 * 1024;

// Asks the player thread to play the file; returns at once.
void PlayAlarmFile(const std::string& path);
// Stops a sound that plays and ends the player thread (the next alarm starts it again).
void StopAlarmSound();
// Waits until the player thread has taken on every alarm asked so far and read (or refused) its file; false
// when that did not happen within the time (tests).
bool WaitAlarmSoundTaken(std::chrono::milliseconds timeout);
