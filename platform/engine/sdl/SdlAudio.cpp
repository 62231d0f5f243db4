#include "platform/engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora::engine::sdl {

namespace {

extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// While SDL looks for a sound device, alsa-lib prints its own diagnostics to stderr: a page of
// noise on a machine without a sound card. Hand them to a handler that drops them; SDL's error
// says what failed. SDL loads alsa-lib by name, so loading the same name reaches its instance;
// the library stays loaded so that the handler stays valid.
void quietenAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(ignoreAlsaMessage);
}

void sayNoSound(const char* why) { std::fprintf(stderr, "engine: no sound device (%s); the game plays silently\n", why); }

}  // namespace

SdlAudio::SdlAudio() {
    quietenAlsa();
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            sayNoSound(SDL_GetError());
            return;
        }
        ownsSubsystem_ = true;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    open_ = Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
    if (!open_) {
        sayNoSound(Mix_GetError());
        return;
    }
    Mix_AllocateChannels(16);
}

SdlAudio::~SdlAudio() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        for (auto& [path, c] : chunks_)
            if (c) Mix_FreeChunk(c);
        Mix_CloseAudio();
    }
    Mix_Quit();
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());  // any format the mixer decodes, despite the name
    chunks_.emplace(path, c);
    return c;
}

int SdlAudio::playEffect(const std::string& path, bool loop, float volume) {
    if (!open_) return -1;
    Mix_Chunk* c = chunk(path);
    if (!c) return -1;
    const int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel >= 0) {
        Mix_Volume(channel, static_cast<int>(std::lround(effectsVolume_ * std::clamp(volume, 0.f, 1.f))));
        ++stamps_[channel];
    }
    return channel;
}

int SdlAudio::channelStamp(int channel) const {
    auto it = stamps_.find(channel);
    return it == stamps_.end() ? 0 : it->second;
}

void SdlAudio::stopEffect(int channel) {
    if (open_ && channel >= 0) Mix_HaltChannel(channel);
}

void SdlAudio::stopAllEffects() {
    if (open_) Mix_HaltChannel(-1);
}

void SdlAudio::preloadEffect(const std::string& path) {
    if (open_) chunk(path);
}

void SdlAudio::unloadEffect(const std::string& path) {
    auto it = chunks_.find(path);
    if (it == chunks_.end()) return;
    if (it->second) {
        // A chunk must not be freed while a channel still plays it.
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
            if (Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
        Mix_FreeChunk(it->second);
    }
    chunks_.erase(it);
}

void SdlAudio::setEffectsVolume(float volume) {
    effectsVolume_ = static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
    if (open_) Mix_Volume(-1, effectsVolume_);
}

void SdlAudio::playMusic(const std::string& path, bool loop) {
    if (!open_) return;
    stopMusic();
    music_ = Mix_LoadMUS(path.c_str());
    if (music_) Mix_PlayMusic(music_, loop ? -1 : 1);
}

void SdlAudio::stopMusic() {
    if (!open_) return;
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
}

void SdlAudio::setMusicVolume(float volume) {
    if (open_) Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
}

void SdlAudio::pauseAll() {
    if (!open_) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void SdlAudio::resumeAll() {
    if (!open_) return;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

}  // namespace velmora::engine::sdl
