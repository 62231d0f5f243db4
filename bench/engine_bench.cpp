// Cost of one headless frame of a busy scene and of one tap through many touch listeners.
#include "platform/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace velmora::engine;

namespace {

constexpr float kDt = 1.0f / 60;

// The static reference keeps the texture alive across resetEngine(), so all sprites of all runs
// share one. Its 32 x 48 pixels of 4 bytes make 6144 bytes.
Texture2D* cardTexture() {
    static RefPtr<Texture2D> tex = Texture2D::createWithRGBA(std::vector<std::uint8_t>(32 * 48 * 4, 200), 32, 48);
    return tex.get();
}

// 500 sprites in a few layers, 200 of them animated with the kinds of actions the table runs.
void BM_FrameUpdate500Sprites200Actions(benchmark::State& state) {
    // The library may call this function several times with different iteration counts; each call
    // has to start from an empty engine.
    resetEngine();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    std::vector<Node*> layers;
    for (int i = 0; i < 5; ++i) {
        Node* layer = Node::create();
        scene->addChild(layer, i);
        layers.push_back(layer);
    }
    for (int i = 0; i < 500; ++i) {
        Sprite* s = Sprite::createWithTexture(cardTexture());
        // Ten rows of 50: x runs from 20 to 1098 and y from 40 to 580.
        s->setPosition(static_cast<float>(20 + (i % 50) * 22), static_cast<float>(40 + (i / 50) * 60));
        layers[i % layers.size()]->addChild(s, i % 7);
        // Two of every five sprites make the 200, 50 for each case below. The layer index is i % 5
        // too, so all animated sprites sit in the first two layers.
        if (i % 5 < 2) {
            switch (i % 4) {
            case 0: s->runAction(RepeatForever::create(RotateBy::create(2, 360))); break;
            case 1:
                // The two moves cancel out, so a sprite is back in place after each second and
                // does not drift away during a long run.
                s->runAction(RepeatForever::create(Sequence::create(MoveBy::create(0.5f, Vec2(30, 0)),
                                                                    MoveBy::create(0.5f, Vec2(-30, 0)), nullptr)));
                break;
            case 2:
                s->runAction(RepeatForever::create(Sequence::create(FadeTo::create(0.4f, 90), FadeTo::create(0.4f, 255),
                                                                    DelayTime::create(0.2f), nullptr)));
                break;
            default:
                // The delay in the inner sequence lasts as long as the growing, so shrinking
                // starts when growing ends and a round takes 0.6 seconds.
                s->runAction(RepeatForever::create(Spawn::create(ScaleTo::create(0.3f, 1.2f),
                                                                 Sequence::create(DelayTime::create(0.3f),
                                                                                  ScaleTo::create(0.3f, 1.0f), nullptr),
                                                                 nullptr)));
            }
        }
    }
    d->runWithScene(scene);
    // One frame outside the timed loop takes the work that only the first frame has.
    d->stepFrame(kDt);
    for (auto _ : state) d->stepFrame(kDt);
    state.counters["actions"] = static_cast<double>(d->getActionManager()->getNumberOfRunningActions());
    resetEngine();
}
BENCHMARK(BM_FrameUpdate500Sprites200Actions);

// A tap that every one of 300 listeners is offered (none claims it): ordering by the scene graph
// plus the callbacks.
void BM_TouchDispatch300Listeners(benchmark::State& state) {
    resetEngine();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    int offered = 0;
    for (int i = 0; i < 300; ++i) {
        Node* panel = Node::create();
        // The panels' z-orders repeat every ten, so the drawing order differs from the order of
        // creation and the dispatcher has real sorting to do.
        scene->addChild(panel, i % 10);
        Node* n = Node::create();
        n->setContentSize(Size(40, 40));
        n->setPosition(static_cast<float>((i % 25) * 44), static_cast<float>((i / 25) * 44));
        panel->addChild(n);
        auto* l = EventListenerTouchOneByOne::create();
        // The callback refers to the local counter, so the listeners must be gone before this
        // function returns; the last resetEngine() sees to that.
        l->onTouchBegan = [n, &offered](Touch* t, Event*) {
            ++offered;
            // A bounding box is in the parent's coordinates, hence the conversion through the
            // parent.
            return n->getBoundingBox().containsPoint(n->getParent()->convertToNodeSpace(t->getLocation()));
        };
        l->setSwallowTouches(true);
        d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, n);
    }
    d->runWithScene(scene);
    d->stepFrame(kDt);
    // All nodes start at 0 or above, so this point misses each one. A hit would claim the touch,
    // and swallowing would keep it from the remaining listeners.
    for (auto _ : state) d->getEventDispatcher()->tap(Vec2(-100, -100));
    // Divided by the iterations, this should read 300; less means some listeners were not asked.
    state.counters["offered/tap"] = benchmark::Counter(offered, benchmark::Counter::kAvgIterations);
    resetEngine();
}
BENCHMARK(BM_TouchDispatch300Listeners);

}  // namespace

BENCHMARK_MAIN();
