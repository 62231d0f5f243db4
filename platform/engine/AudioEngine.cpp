/*
 * Plays sounds by resolving the file name and passing the full path to a replaceable backend. One
 * shared State holds the backend and the history of requests, and the static methods all work on
 * it.
 */
#include "platform/engine/AudioEngine.h"

#include "platform/engine/FileUtils.h"

namespace velmora::engine {

namespace {
struct State {
    std::unique_ptr<AudioBackend> backend = std::make_unique<SilentAudioBackend>();
    std::vector<AudioEngine::Played> history;
};
// Built on first use, so it is ready whenever the first call comes.
State& state() {
    static State s;
    return s;
}
}  // namespace

int SilentAudioBackend::play(const std::string&, bool, float) { return next_++; }

int AudioEngine::play2d(const std::string& file, bool loop, float volume) {
    State& s = state();
    // Recorded before the lookup, so the name is kept even when no file is found.
    s.history.push_back(Played{file, volume, loop});
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) return INVALID_AUDIO_ID;
    return s.backend->play(path, loop, volume);
}

void AudioEngine::stop(int id) { state().backend->stop(id); }
void AudioEngine::stopAll() { state().backend->stopAll(); }
void AudioEngine::pauseAll() { state().backend->pauseAll(); }
void AudioEngine::resumeAll() { state().backend->resumeAll(); }
void AudioEngine::end() { state().backend->stopAll(); }

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    // The backend is never left null, which is why the other methods call it without a check.
    if (!backend) backend = std::make_unique<SilentAudioBackend>();
    state().backend->stopAll();
    state().backend = std::move(backend);
}

const std::vector<AudioEngine::Played>& AudioEngine::history() { return state().history; }

void AudioEngine::reset() {
    state().backend->stopAll();
    // A new silent backend also starts its ids at 1 again.
    state().backend = std::make_unique<SilentAudioBackend>();
    state().history.clear();
}

}  // namespace velmora::engine
