#pragma once
// What the recorders' playback devices share: the channels the player opened on them (each from its
// "disp_ch=%d&dev_ch=%d&stream_ch=%d" text and the text its records carry as their name), and their two
// threads, the device's own and the playback worker that reads the recorder, started by the open and ended by
// the close. The channel lock guards the channels; the worker finds them while it reads.

#include "core/Lock.h"
#include "device/BaseDev.h"
#include "device/PlaybackChannel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The channel a player's open text names.
PlaybackChannel ParsePlaybackChannel(const std::string& query, const std::string& text);

class CPlaybackDev : public CBaseDev {
public:
    using CBaseDev::CBaseDev;

    bool FindChannel(int32_t deviceChannel, PlaybackChannel& out);
    // In device channel order.
    std::vector<PlaybackChannel> GetChannels();
    // The device channels plus one, ascending.
    std::vector<int> GetChannelNumbers();

protected:
    // 0 added; 2 when its device channel is open already.
    int32_t AddChannel(PlaybackChannel channel);
    // 0 removed; 2 when it is not open.
    int32_t RemoveChannel(int64_t deviceChannel);
    // Starts the device thread under `name` unless it runs, then the worker.
    void StartThreads(const char* name, const std::function<void()>& startWorker);
    // Closes the worker, ends the device thread (waiting up to 2 s, unless this runs on it) and forgets the
    // channels.
    void StopThreads(const std::function<void()>& closeWorker, bool onDeviceThread);

private:
    CLock m_channelLock;
    std::map<int32_t, PlaybackChannel> m_channels;
};
