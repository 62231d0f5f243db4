/*
 * Gives each started effect an id and remembers its mixer channel with that channel's start count,
 * so a stop reaches the channel only while the same start is still the latest on it.
 */
#include "platform/engine/sdl/SdlAudioBackend.h"

namespace velmora::engine::sdl {

int SdlAudioBackend::play(const std::string& fullPath, bool loop, float volume) {
    const int channel = audio_.playEffect(fullPath, loop, volume);
    if (channel < 0) return -1;
    // Forget sounds whose channel has since been taken by another.
    for (auto it = playing_.begin(); it != playing_.end();)
        it = audio_.channelStamp(it->second.first) != it->second.second ? playing_.erase(it) : std::next(it);
    const int id = next_++;
    // Read after playEffect has counted this start, so the pair matches this sound and no earlier
    // one.
    playing_[id] = {channel, audio_.channelStamp(channel)};
    return id;
}

void SdlAudioBackend::stop(int id) {
    auto it = playing_.find(id);
    if (it == playing_.end()) return;
    if (audio_.channelStamp(it->second.first) == it->second.second) audio_.stopEffect(it->second.first);
    playing_.erase(it);
}

void SdlAudioBackend::stopAll() {
    audio_.stopAllEffects();
    playing_.clear();
}

}  // namespace velmora::engine::sdl
