#pragma once

#include <SDL_mixer.h>

#include <map>
#include <string>

namespace velmora::engine::sdl {

// Sound effects and background music through SDL_mixer. Without an audio device the game runs
// silent: every call then does nothing.
class SdlAudio {
public:
    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool available() const { return open_; }

    // Channel of the started effect, -1 when it could not play. volume is 0..1 of the effects
    // volume.
    int playEffect(const std::string& path, bool loop = false, float volume = 1);
    // Counts the starts on a channel, so a caller can tell whether it still plays its sound.
    int channelStamp(int channel) const;
    void stopEffect(int channel);
    void stopAllEffects();
    void preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);
    void setEffectsVolume(float volume);  // 0..1

    void playMusic(const std::string& path, bool loop = true);
    void stopMusic();
    void setMusicVolume(float volume);

    // Going to the background silences everything; coming back resumes it.
    void pauseAll();
    void resumeAll();

private:
    Mix_Chunk* chunk(const std::string& path);

    bool open_ = false;
    bool ownsSubsystem_ = false;
    int effectsVolume_ = MIX_MAX_VOLUME;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<int, int> stamps_;
    Mix_Music* music_ = nullptr;
};

}  // namespace velmora::engine::sdl
