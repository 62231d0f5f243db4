// A small scene that exercises the engine headless: sprites turning and fading, labels updated
// by timers, a progress ring, a button pressed by injected taps.

#include "platform/engine/Engine.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

using namespace velmora::engine;

namespace {

// Sixteen by sixteen pixels at four bytes each make 1024 bytes; alpha is fixed at 255, so the
// colour is opaque.
Texture2D* solidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px(16 * 16 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    return Texture2D::createWithRGBA(px, 16, 16, "demo-solid");
}

class DemoApp : public Application {
public:
    int clicks = 0;

    bool applicationDidFinishLaunching() override {
        Director* d = Director::getInstance();
        // A view set earlier is kept; the 1280 x 720 one is made only when there is none.
        if (!d->getView()) d->setView(std::make_unique<View>("Velmora", Size(1280, 720)));
        d->setAnimationInterval(1.0 / 60);
        d->getView()->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);

        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(20, 60, 30, 255)), -1);

        // Held for the whole function: the sixty sprites and, further down, the ring are made from
        // it.
        RefPtr<Texture2D> tex = solidTexture(200, 180, 60);
        for (int i = 0; i < 60; ++i) {
            Sprite* s = Sprite::createWithTexture(tex.get());
            // Twelve columns 90 apart and five rows 100 apart: i = 13 is column 1 of row 1, at
            // (150, 220).
            s->setPosition(60 + (i % 12) * 90, 120 + (i / 12) * 100);
            s->setScale(2);
            scene->addChild(s, i % 3);
            s->runAction(RepeatForever::create(RotateBy::create(1.0f + i % 4, 360)));
            // Fading down and up takes one second, then the scale changes: from 2 it shrinks to
            // 1.5 and, being below 2, grows back to 2 the next time round. That 0.2 s action runs
            // on its own beside this sequence.
            s->runAction(RepeatForever::create(Sequence::create(
                FadeTo::create(0.5f, 80), FadeTo::create(0.5f, 255),
                CallFunc::create([s] { s->runAction(ScaleTo::create(0.2f, 1.5f + 0.5f * (s->getScale() < 2))); }))));
        }

        Label* title = Label::createWithSystemFont("Velmora engine", "Arial", 40);
        title->setPosition(560, 650);
        scene->addChild(title, 10);

        Label* clock = Label::createWithSystemFont("0 s", "Arial", 24);
        clock->setPosition(560, 600);
        scene->addChild(clock, 10);
        // The cast cuts off the fraction, so 1.9 still reads "1 s"; ticking twice a second keeps
        // the text from lagging the time by much more than half a second.
        clock->schedule([clock](float) {
            clock->setString(std::to_string(static_cast<int>(Director::getInstance()->getTotalTime())) + " s");
        }, 0.5f, "clock");

        ProgressTimer* ring = ProgressTimer::create(Sprite::createWithTexture(tex.get()));
        ring->setScale(4);
        ring->setReverseDirection(true);
        ring->setPosition(1040, 620);
        scene->addChild(ring, 10);
        ring->runAction(RepeatForever::create(ProgressFromTo::create(2, 100, 0)));

        Button* button = Button::create();
        button->setScale9Enabled(true);
        button->setContentSize(Size(200, 60));
        button->setTitleText("Press");
        button->setPosition(Vec2(560, 60));
        // Captures the app by pointer, so the app has to outlive the button; main resets the
        // engine before the app goes out of scope.
        button->addClickEventListener([this](Ref*) { ++clicks; });
        scene->addChild(button, 10);
        // Someone taps the button once a second.
        button->schedule([](float) { Director::getInstance()->getEventDispatcher()->tap(Vec2(560, 60)); }, 1.0f, "tapper");

        d->runWithScene(scene);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    bool headless = false;
    CLI::App cli{"The engine's demo scene: sprites, labels, actions and a button, run for a while"};
    cli.option_defaults()->always_capture_default();
    cli.add_option("--seconds", seconds, "how long to run")->check(CLI::PositiveNumber);
    cli.add_flag("--headless", headless, "no window (the only backend this program has)");
    CLI11_PARSE(cli, argc, argv);
    (void)headless;  // the only backend this program has
    // Declared outside the block so that the results outlive the app and the engine and can be
    // printed last.
    int rc = 0;
    std::uint64_t frames = 0, actions = 0;
    int clicks = 0;
    {
        DemoApp app;
        rc = app.run(seconds);
        // The counters are read before resetEngine(), while the Director and its action manager
        // still hold this run's values.
        frames = Director::getInstance()->getTotalFrames();
        actions = Director::getInstance()->getActionManager()->getActionsStarted();
        clicks = app.clicks;
        resetEngine();
    }
    std::printf("frames drawn: %llu\nactions run: %llu\nbutton clicks: %d\n",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(actions), clicks);
    return rc;
}
