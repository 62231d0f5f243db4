#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velmora::engine {

// Where sound goes. The default is silent and remembers what it was asked to play.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Returns an id for the sound, or -1 when it cannot play.
    virtual int play(const std::string& fullPath, bool loop, float volume) = 0;
    virtual void stop(int id) = 0;
    virtual void stopAll() = 0;
    virtual void pauseAll() {}
    virtual void resumeAll() {}
};

class SilentAudioBackend : public AudioBackend {
public:
    int play(const std::string& fullPath, bool loop, float volume) override;
    void stop(int id) override { (void)id; }
    void stopAll() override {}

private:
    int next_ = 1;
};

// 2D sound effects.
class AudioEngine {
public:
    static constexpr int INVALID_AUDIO_ID = -1;

    struct Played {
        std::string file;  // as asked for
        float volume;
        bool loop;
    };

    // Looked up through the search paths; INVALID_AUDIO_ID when the file is missing.
    static int play2d(const std::string& file, bool loop = false, float volume = 1.0f);
    static void stop(int id);
    static void stopAll();
    static void pauseAll();
    static void resumeAll();
    static void uncacheAll() {}
    static void end();

    static void setBackend(std::unique_ptr<AudioBackend> backend);
    // Every play2d call since the last reset, missing files included (for tests).
    static const std::vector<Played>& history();
    static void reset();
};

}  // namespace velmora::engine
