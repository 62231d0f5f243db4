#include "platform/engine/Engine.h"

namespace velmora::engine {

namespace {
// Every engine singleton, built on first use and torn down in a fixed order at exit: the
// network and loader threads stop before the scene goes, the scene before the caches.
struct Globals {
    FileUtils files;
    UserDefault settings;
    TextureCache textures;
    SpriteFrameCache frames;
    Director director;
    HttpClient http;

    ~Globals() {
        http.shutdown();
        textures.reset();
        director.reset();
        frames.reset();
    }
};

Globals& globals() {
    static Globals g;
    return g;
}
}  // namespace

Director* Director::getInstance() { return &globals().director; }
FileUtils* FileUtils::getInstance() { return &globals().files; }
UserDefault* UserDefault::getInstance() { return &globals().settings; }
TextureCache* TextureCache::getInstance() { return &globals().textures; }
SpriteFrameCache* SpriteFrameCache::getInstance() { return &globals().frames; }
HttpClient* HttpClient::getInstance() { return &globals().http; }

void resetEngine() {
    Globals& g = globals();
    g.http.reset();
    g.textures.reset();
    if (EditBox* e = EditBox::getFocused()) e->closeKeyboard();
    g.director.reset();
    g.frames.reset();
    g.textures.reset();
    g.files.reset();
    g.settings.reset();
    AudioEngine::reset();
    WebView::setLoadHandler(nullptr);
    Application::setUrlOpener(nullptr);
    Application::setVersionOverride({});
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    Label::setTextScale(1);
    drainReleasePool();
}

}  // namespace velmora::engine
