#pragma once

#include "platform/engine/AudioEngine.h"
#include "platform/engine/sdl/SdlAudio.h"

#include <map>
#include <utility>

namespace velmora::engine::sdl {

// The engine's 2D sound on SDL_mixer. Ids are never reused, so stopping a sound that already
// ended cannot cut off a newer one that got its mixer channel.
class SdlAudioBackend final : public AudioBackend {
public:
    explicit SdlAudioBackend(SdlAudio& audio) : audio_(audio) {}

    int play(const std::string& fullPath, bool loop, float volume) override;
    void stop(int id) override;
    void stopAll() override;
    void pauseAll() override { audio_.pauseAll(); }
    void resumeAll() override { audio_.resumeAll(); }

private:
    SdlAudio& audio_;
    int next_ = 1;
    std::map<int, std::pair<int, int>> playing_;  // id -> (channel, start stamp of the channel)
};

}  // namespace velmora::engine::sdl
