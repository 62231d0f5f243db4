#pragma once

#include "platform/engine/Image.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Texture2D.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::engine {

// Textures by key (the full path for files). Background loads read and check the file on a
// worker thread and complete on the main thread, in the next frame.
class TextureCache {
public:
    static TextureCache* getInstance();
    ~TextureCache();

    // Null when the file is missing or not a picture.
    Texture2D* addImage(const std::string& filename);
    // The callback gets null when the load failed. Same file twice: both callbacks run.
    void addImageAsync(const std::string& filename, std::function<void(Texture2D*)> callback);
    // A picture made elsewhere (downloaded bytes, say) filed under key; replaces an older one.
    Texture2D* addImage(const Image& image, const std::string& key);

    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    std::size_t getTextureCount() const { return textures_.size(); }

    // Drops callbacks of loads still running (their results are discarded).
    void unbindAllImageAsync();
    // Blocks until the worker has finished every queued load (results still wait for a frame).
    void waitForAsyncLoads();

    void reset();

    // Pixels a unit the screen shows pictures at (1 or 2): at 2, a file "x.png" is read from
    // "x@2x.png" where there is one, under the name "x.png". Set before the pictures load.
    void setArtDensity(int density) { artDensity_ = density >= 2 ? 2 : 1; }
    int getArtDensity() const { return artDensity_; }
    // The density for a screen showing this many pixels a unit: the denser pictures from 1.5 on,
    // where stretching the plain ones would blur them.
    static int artDensityFor(float pixelsPerUnit) { return pixelsPerUnit >= 1.5f ? 2 : 1; }

private:
    struct Job {
        std::uint64_t id;
        std::string fullPath;
        std::string source;  // the file read: fullPath or its denser sibling
    };
    // The denser sibling of a full path, or empty.
    std::string denserFile(const std::string& fullPath) const;
    void workerLoop();
    void stopWorker();

    std::map<std::string, RefPtr<Texture2D>> textures_;
    std::map<std::uint64_t, std::function<void(Texture2D*)>> callbacks_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool quit_ = false;
    std::uint64_t nextJob_ = 1;
    std::thread worker_;
    int artDensity_ = 1;
};

}  // namespace velmora::engine
