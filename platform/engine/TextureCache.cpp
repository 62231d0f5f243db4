/*
 * Keeps one map of textures by key and fills it in two ways. A direct load reads the picture on
 * the calling thread, while a background load queues a job for one worker thread, which reads and
 * checks the file, then posts a closure that makes the texture and runs the callback on the main
 * thread. The mutex guards the job queue and the busy and quit flags. The texture and callback
 * maps are used without it, so they belong to the main thread.
 */
#include "platform/engine/TextureCache.h"

#include "platform/engine/Director.h"
#include "platform/engine/FileUtils.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace velmora::engine {

TextureCache::~TextureCache() { stopWorker(); }

Texture2D* TextureCache::addImage(const std::string& filename) {
    // A picture filed under a key (a download, say) is found by that key like a file.
    if (auto it = textures_.find(filename); it != textures_.end()) return it->second.get();
    std::string path = FileUtils::getInstance()->fullPathForFilename(filename);
    if (path.empty()) {
        std::fprintf(stderr, "engine: texture %s not found\n", filename.c_str());
        return nullptr;
    }
    // Second lookup, by full path, so a short name and the full path of one file share a texture.
    if (auto it = textures_.find(path); it != textures_.end()) return it->second.get();
    const std::string dense = denserFile(path);
    Image image;
    if (!image.initWithImageFile(dense.empty() ? path : dense)) {
        std::fprintf(stderr, "engine: %s\n", image.error().c_str());
        return nullptr;
    }
    // Filed under the plain path even when the denser file was read, so later lookups by the usual
    // name find it.
    Texture2D* texture = addImage(image, path);
    if (texture && !dense.empty()) texture->setDensity(2);
    return texture;
}

std::string TextureCache::denserFile(const std::string& fullPath) const {
    if (artDensity_ < 2) return {};
    const std::size_t dot = fullPath.rfind('.');
    const std::size_t slash = fullPath.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    const std::string dense = fullPath.substr(0, dot) + "@2x" + fullPath.substr(dot);
    return FileUtils::getInstance()->isFileExist(dense) ? dense : std::string();
}

Texture2D* TextureCache::addImage(const Image& image, const std::string& key) {
    Texture2D* texture = Texture2D::createWithImage(image, key);
    if (!texture) return nullptr;
    if (Texture2D::getDecodeAhead()) texture->decodeInBackground();
    textures_[key] = texture;
    return texture;
}

void TextureCache::addImageAsync(const std::string& filename, std::function<void(Texture2D*)> callback) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(filename);
    std::uint64_t id = nextJob_++;
    // The callback waits here under its id, not in the job, so it can be dropped while the load is
    // still running.
    callbacks_[id] = std::move(callback);
    if (path.empty() || textures_.count(path)) {
        // Nothing to read: complete in the next frame like any other load.
        Director::getInstance()->runOnMainThread([this, id, path, filename] {
            auto it = callbacks_.find(id);
            if (it == callbacks_.end()) return;
            auto cb = std::move(it->second);
            // Erased before the call, so the callback may itself start or unbind loads without
            // upsetting this iterator.
            callbacks_.erase(it);
            Texture2D* t = path.empty() ? nullptr : getTextureForKey(path);
            if (!t) std::fprintf(stderr, "engine: texture %s not found\n", filename.c_str());
            if (cb) cb(t);
        });
        return;
    }
    std::lock_guard lock(mutex_);
    // Started on the first load, and again after a reset has joined the old thread.
    if (!worker_.joinable()) {
        quit_ = false;
        worker_ = std::thread([this] { workerLoop(); });
    }
    std::string dense = denserFile(path);
    jobs_.push_back(Job{id, path, dense.empty() ? path : std::move(dense)});
    wake_.notify_one();
}

void TextureCache::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
            if (quit_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock as the pop, so a waiter cannot see an empty queue while this
            // job is still in hand.
            busy_ = true;
        }
        // Read and check the picture here; the texture itself is made on the main thread.
        auto image = std::make_shared<Image>();
        std::ifstream in(job.source, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened leaves the stream failed but not at its end, so ok becomes
        // false and the picture check is skipped.
        bool ok = in.good() || in.eof();
        ok = ok && image->initWithImageData(bytes);
        const bool dense = job.source != job.fullPath;
        Director::getInstance()->runOnMainThread([this, id = job.id, path = job.fullPath, image, ok, dense] {
            auto it = callbacks_.find(id);
            if (it == callbacks_.end()) return;
            auto cb = std::move(it->second);
            callbacks_.erase(it);
            Texture2D* t = nullptr;
            if (ok) {
                // Two loads of one file may both be queued before either completes; the second
                // then reuses the texture the first one made.
                t = getTextureForKey(path);
                if (!t) {
                    t = addImage(*image, path);
                    if (t && dense) t->setDensity(2);
                }
            } else {
                std::fprintf(stderr, "engine: cannot load texture %s\n", path.c_str());
            }
            if (cb) cb(t);
        });
        {
            std::lock_guard lock(mutex_);
            // Cleared only after the completion is posted, so whoever waits for idle knows the
            // result is already queued for the main thread.
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
    }
}

void TextureCache::waitForAsyncLoads() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return (jobs_.empty() && !busy_) || !worker_.joinable(); });
}

// Drops queued jobs but lets the one being read finish. The lock is released before the join
// because the worker needs it to end its round.
void TextureCache::stopWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(mutex_);
    quit_ = false;
    busy_ = false;
    idle_.notify_all();
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second.get();
    // Callers may name a file rather than its full path.
    std::string path = FileUtils::getInstance()->fullPathForFilename(key);
    if (path.empty()) return nullptr;
    it = textures_.find(path);
    return it == textures_.end() ? nullptr : it->second.get();
}

// Matches by pointer, so a newer texture filed under the same key stays.
void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.get() == texture) {
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    if (textures_.erase(key)) return;
    std::string path = FileUtils::getInstance()->fullPathForFilename(key);
    if (!path.empty()) textures_.erase(path);
}

void TextureCache::removeAllTextures() { textures_.clear(); }

void TextureCache::unbindAllImageAsync() { callbacks_.clear(); }

// The worker stops first, so no more completions are posted; those already posted find no callback
// and do nothing. Job ids keep counting, so a late completion of load 5 cannot take the callback
// of load 6.
void TextureCache::reset() {
    stopWorker();
    callbacks_.clear();
    textures_.clear();
    artDensity_ = 1;
}

}  // namespace velmora::engine
