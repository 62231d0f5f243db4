#include "platform/engine/sdl/SdlAudio.h"
#include "platform/engine/sdl/SdlAudioBackend.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace velmora::engine::sdl;

namespace {

// A second of silence as a 16-bit mono WAV file.
std::string writeWav() {
    const auto path = std::filesystem::temp_directory_path() / ("velmora-sdl-" + std::to_string(::getpid()) + ".wav");
    const std::uint32_t rate = 22050, samples = rate, bytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate),
        u32(rate * 2), u16(2), u16(16), out.write("data", 4), u32(bytes);
    std::vector<char> silence(bytes, 0);
    out.write(silence.data(), silence.size());
    return path.string();
}

}  // namespace

// An id names one playing of a sound: once its channel has gone to another sound, stopping the
// old id leaves the new sound alone.
TEST(SdlAudio, StoppingAnEndedSoundSparesTheNextOnItsChannel) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio;
    ASSERT_TRUE(audio.available()) << SDL_GetError();
    SdlAudioBackend backend(audio);
    const std::string wav = writeWav();

    const int first = backend.play(wav, false, 1);
    ASSERT_GE(first, 0);
    Mix_HaltChannel(-1);  // as if it had ended by itself
    const int second = backend.play(wav, true, 1);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    backend.stop(first);
    EXPECT_EQ(Mix_Playing(-1), 1);
    backend.stop(second);
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(backend.play("/nonexistent/click.mp3", false, 1), -1);
    std::filesystem::remove(wav);
}
