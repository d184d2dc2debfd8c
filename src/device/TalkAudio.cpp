#include "device/TalkAudio.h"

#include <mutex>

namespace {

std::mutex g_talkAudioLock;
std::shared_ptr<ITalkAudio> g_talkAudio;

}  // namespace

void SetTalkAudio(std::shared_ptr<ITalkAudio> audio)
{
    std::lock_guard lock(g_talkAudioLock);
    g_talkAudio = std::move(audio);
}

std::shared_ptr<ITalkAudio> GetTalkAudio()
{
    std::lock_guard lock(g_talkAudioLock);
    return g_talkAudio;
}
