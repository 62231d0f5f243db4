// Off-screen frames per second of the engine on SDL, next to bare SDL loops that draw the same
// textures. The ratio of the two is the engine's overhead.
#include "app/Gallery.h"
#include "app/Singletons.h"

#include "platform/engine/Director.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/sdl/SdlPlatform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace velmora::engine;
using velmora::engine::sdl::SdlCanvas;
using velmora::engine::sdl::SdlPlatform;

namespace {

constexpr int kCards = 300;
constexpr float kDt = 1.0f / 60;

sdl::SdlPlatform& platform() {
    static std::unique_ptr<SdlPlatform> p = [] {
        std::string error;
        auto made = SdlPlatform::create({.offscreen = true, .width = 1120, .height = 700, .title = "bench", .audio = false},
                                        &error);
        if (!made) {
            std::fprintf(stderr, "render_bench: %s\n", error.c_str());
            std::exit(1);
        }
        Director* d = Director::getInstance();
        d->getView()->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
        const char* env = std::getenv("VELMORA_ASSET_DIR");
        FileUtils::getInstance()->addSearchPath(env && *env ? env : VELMORA_ASSET_DIR);
        Singletons::create();  // the gallery is a screen of the client
        for (const char* sheet : {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist"})
            if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet)) {
                std::fprintf(stderr, "render_bench: no %s; build velmora_assets first\n", sheet);
                std::exit(1);
            }
        return made;
    }();
    return *p;
}

// Card i's place at frame f: bouncing across the screen and turning, the same for both loops.
struct CardPose {
    float x, y, degrees;
};
CardPose pose(int i, long frame) {
    const float t = frame * kDt;
    const float vx = 60 + (i * 37) % 200, vy = 40 + (i * 53) % 160;
    auto bounce = [](float p, float span) {
        const float m = std::fmod(p, 2 * span);
        return m < span ? m : 2 * span - m;
    };
    return {bounce(i * 13.f + vx * t, 1120), bounce(i * 29.f + vy * t, 700), std::fmod(i * 11.f + 90 * t, 360.f)};
}

// Frames per second of each loop, for the ratio printed at the end.
struct Tally {
    double frames = 0, seconds = 0;
    double fps() const { return seconds > 0 ? frames / seconds : 0; }
};
std::map<std::string, Tally>& rates() {
    static std::map<std::string, Tally> r;
    return r;
}

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, const char* name, Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());  // one item is one frame
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    rates()[name].frames += static_cast<double>(state.iterations());
    rates()[name].seconds += seconds;
}

std::string cardFrame(int i) {
    const int m = i % 30;
    return m == 0 ? "0.png" : std::to_string(10 * (m / 3 + 1) + m % 3 + 1) + ".png";
}

// 300 card sprites the scene moves every frame.
class CardsScene : public Scene {
public:
    static CardsScene* create() {
        return detail::createObject<CardsScene>([](CardsScene* s) { return s->init(); });
    }
    bool init() override {
        if (!Scene::init()) return false;
        for (int i = 0; i < kCards; ++i) {
            Sprite* s = Sprite::createWithSpriteFrameName(cardFrame(i));
            if (!s) return false;
            addChild(s, i);
            cards_.push_back(s);
        }
        scheduleUpdate();
        return true;
    }
    void update(float) override {
        ++frame_;
        for (int i = 0; i < kCards; ++i) {
            const CardPose p = pose(i, frame_);
            cards_[i]->setPosition(p.x, p.y);
            cards_[i]->setRotation(p.degrees);
        }
    }

private:
    std::vector<Sprite*> cards_;
    long frame_ = 0;
};

void runScene(benchmark::State& state, Scene* scene, const char* name) {
    Director* d = Director::getInstance();
    d->replaceScene(scene);
    d->stepFrame(kDt);  // the switch and the first uploads
    const auto start = Clock::now();
    for (auto _ : state) d->stepFrame(kDt);
    report(state, name, start);
    state.counters["draw_calls"] = platform().canvas().drawCallsLastFrame();
}

void BM_EngineGallery(benchmark::State& state) {
    platform();
    runScene(state, Gallery::create(), "engine gallery");
}

void BM_EngineCards(benchmark::State& state) {
    platform();
    runScene(state, CardsScene::create(), "engine cards");
}

// The gallery's own frame, recorded at the canvas once and replayed straight to SDL: the same
// textures and triangles without the scene graph, the draw pass or the batching.
void BM_BareGallery(benchmark::State& state) {
    SdlCanvas& canvas = platform().canvas();
    Director* d = Director::getInstance();
    d->replaceScene(Gallery::create());
    d->stepFrame(kDt);
    std::vector<SdlCanvas::Batch> frame;
    canvas.setRecorder(&frame);
    d->stepFrame(kDt);
    canvas.setRecorder(nullptr);
    SDL_Renderer* r = canvas.renderer();
    const auto start = Clock::now();
    for (auto _ : state) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const auto& b : frame)
            SDL_RenderGeometry(r, b.texture, b.vertices.data(), static_cast<int>(b.vertices.size()), b.indices.data(),
                               static_cast<int>(b.indices.size()));
        SDL_RenderFlush(r);
    }
    report(state, "bare gallery", start);
    state.counters["draw_calls"] = static_cast<double>(frame.size());
}

// 300 moving cards by hand: the sheet texture, one quad per card computed each frame, one call.
void BM_BareCards(benchmark::State& state) {
    SdlPlatform& p = platform();
    SDL_Renderer* r = p.canvas().renderer();
    struct Card {
        SDL_Texture* texture;
        float u0, v0, u1, v1, w, h;
    };
    std::vector<Card> cards;
    SDL_Texture* sheet = nullptr;
    for (int i = 0; i < kCards; ++i) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(cardFrame(i));
        auto* t = p.renderer().upload(f->getTexture());
        const Rect& rc = f->getRect();
        const float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
        sheet = t->handle();
        cards.push_back({t->handle(), rc.origin.x / tw, rc.origin.y / th, rc.getMaxX() / tw, rc.getMaxY() / th,
                         rc.size.width, rc.size.height});
    }
    std::vector<SDL_Vertex> v(kCards * 4);
    std::vector<int> idx;
    for (int i = 0; i < kCards; ++i)
        for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(i * 4 + k);
    long frame = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < kCards; ++i) {
            const CardPose q = pose(i, frame);
            const Card& c = cards[i];
            const float rad = q.degrees * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
            const float hx = c.w / 2, hy = c.h / 2;
            const float cx[4] = {-hx, hx, hx, -hx}, cy[4] = {-hy, -hy, hy, hy};
            const float us[4] = {c.u0, c.u1, c.u1, c.u0}, vs[4] = {c.v1, c.v1, c.v0, c.v0};
            for (int k = 0; k < 4; ++k) {
                // Clockwise turn, y up, then to pixels (y down).
                const float x = q.x + cx[k] * cs + cy[k] * sn, y = q.y - cx[k] * sn + cy[k] * cs;
                v[i * 4 + k] = {{x, 700 - y}, {255, 255, 255, 255}, {us[k], vs[k]}};
            }
        }
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderGeometry(r, sheet, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
        SDL_RenderFlush(r);
    }
    report(state, "bare cards", start);
}

}  // namespace

BENCHMARK(BM_EngineGallery)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_BareGallery)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_EngineCards)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_BareCards)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engine's overhead: its frame rate over the bare loop's for the same pictures, over
    // every frame each ran (the repetitions even out a busy machine).
    auto& r = rates();
    for (const char* what : {"gallery", "cards"}) {
        const double engine = r[std::string("engine ") + what].fps(), bare = r[std::string("bare ") + what].fps();
        if (engine > 0 && bare > 0)
            std::fprintf(stderr, "render_bench: %-8s engine %7.1f fps, bare SDL %7.1f fps, engine/bare %.2f\n", what,
                         engine, bare, engine / bare);
    }
    // The screens go before the singletons they are bound to.
    resetEngine();
    Singletons::destroy();
    return 0;
}
