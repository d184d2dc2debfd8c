#include "device/PlaybackDev.h"

#include <cstdlib>

PlaybackChannel ParsePlaybackChannel(const std::string& query, const std::string& text)
{
    const CTokenList tokens = ParseDeviceQuery(query);
    const auto number = [&tokens](const char* name) { return std::atoi(tokens.GetValue(name).c_str()); };
    const auto display = static_cast<uint32_t>(number("disp_ch"));
    PlaybackChannel channel;
    channel.displayHigh = static_cast<int32_t>(display >> 24);
    channel.displayLow = static_cast<int32_t>(display & 0xFFFFFF);
    channel.deviceChannel = number("dev_ch");
    channel.streamChannel = number("stream_ch");
    channel.text = text;
    return channel;
}

bool CPlaybackDev::FindChannel(int32_t deviceChannel, PlaybackChannel& out)
{
    CScopedLock lock(m_channelLock);
    auto it = m_channels.find(deviceChannel);
    if (it == m_channels.end()) {
        return false;
    }
    out = it->second;
    return true;
}

std::vector<PlaybackChannel> CPlaybackDev::GetChannels()
{
    CScopedLock lock(m_channelLock);
    std::vector<PlaybackChannel> out;
    out.reserve(m_channels.size());
    for (const auto& entry : m_channels) {
        out.push_back(entry.second);
    }
    return out;
}

std::vector<int> CPlaybackDev::GetChannelNumbers()
{
    CScopedLock lock(m_channelLock);
    std::vector<int> numbers;
    for (const auto& entry : m_channels) {
        numbers.push_back(entry.first + 1);
    }
    return numbers;
}

int32_t CPlaybackDev::AddChannel(PlaybackChannel channel)
{
    CScopedLock lock(m_channelLock);
    const int32_t key = channel.deviceChannel;
    return m_channels.emplace(key, std::move(channel)).second ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CPlaybackDev::RemoveChannel(int64_t deviceChannel)
{
    CScopedLock lock(m_channelLock);
    auto it = m_channels.find(static_cast<int32_t>(deviceChannel));
    // A number beyond 32 bits names no channel, even where its low bits would.
    if (it == m_channels.end() || it->first != deviceChannel) {
        return VDL_RESULT_FAILED;
    }
    m_channels.erase(it);
    return VDL_RESULT_OK;
}

void CPlaybackDev::StartThreads(const char* name, const std::function<void()>& startWorker)
{
    if (!IsRunning()) {
        Start(name, kPriorityNormal);
    }
    startWorker();
}

void CPlaybackDev::StopThreads(const std::function<void()>& closeWorker, bool onDeviceThread)
{
    closeWorker();
    Stop();  // also wakes the device thread where it waits for a command
    if (!onDeviceThread) {
        Wait(2);
    }
    CScopedLock lock(m_channelLock);
    m_channels.clear();
}
