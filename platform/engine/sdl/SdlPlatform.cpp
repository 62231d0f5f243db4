/*
 * Builds the SDL parts, connects them to the engine's director, audio and texture loading, and
 * drives the frames. Events travel from SDL through SdlInput into handlers_, and from there to the
 * director's dispatcher, the focused edit box or the application. Both run and renderFor pump
 * events before they step the director, and quit_ carries the window's closing from a handler to
 * the loop. Order matters at both ends: the context comes before the canvas and the canvas before
 * its users, while the destructor first takes back the engine's hooks and then releases the users
 * before the canvas.
 */
#include "platform/engine/sdl/SdlPlatform.h"

#include "platform/engine/Application.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/Director.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/sdl/SdlAudioBackend.h"
#include "platform/engine/sdl/SdlTexture.h"

#include <algorithm>

namespace velmora::engine::sdl {

SdlView::SdlView(SdlPlatform& platform, const std::string& title, Size frameSize)
    : View(title, frameSize), platform_(platform) {}

// Lets the director drain input through its view; the result turns false after a quit event.
bool SdlView::pollEvents() { return platform_.pumpEvents(); }

std::unique_ptr<SdlPlatform> SdlPlatform::create(const Options& options, std::string* error) {
    // The constructor is private, so std::make_unique cannot be used. A failed step below returns
    // null, and p destroys whatever was already built.
    std::unique_ptr<SdlPlatform> p(new SdlPlatform());
    // SDL has to be initialised before a window or renderer can be made. Being the first member,
    // the context is also destroyed last.
    p->context_ = std::make_unique<SdlContext>(options.offscreen);
    if (!p->context_->ok()) {
        if (error) *error = "SDL: " + p->context_->error();
        return nullptr;
    }
    p->canvas_ = SdlCanvas::create({.offscreen = options.offscreen,
                                    .width = options.width,
                                    .height = options.height,
                                    .title = options.title,
                                    .vsync = false},
                                   error);
    if (!p->canvas_) return nullptr;
    p->renderer_ = std::make_unique<SdlRenderer>(*p->canvas_);
    p->input_ = std::make_unique<SdlInput>(*p->canvas_);
    if (options.audio) {
        p->audio_ = std::make_unique<SdlAudio>();
        // Without a device audio_ goes back to null, the engine keeps the backend it had, and the
        // handlers below skip their audio calls.
        if (p->audio_->available()) AudioEngine::setBackend(std::make_unique<SdlAudioBackend>(*p->audio_));
        else p->audio_.reset();
    }

    Director* director = Director::getInstance();
    // The view carries the pixel size; the design resolution is the application's to set.
    director->setView(std::make_unique<SdlView>(
        *p, options.title, Size(static_cast<float>(p->canvas_->pixelWidth()), static_cast<float>(p->canvas_->pixelHeight()))));
    // The director gets a plain pointer while the platform keeps ownership, so the destructor has
    // to clear it.
    director->setRenderer(p->renderer_.get());
    // Pictures are decoded off the main thread as soon as they are loaded, not at their first draw,
    // and converted there for their upload too.
    Texture2D::setUploadPreparer([](std::vector<std::uint8_t>& pixels, int width, int height, PixelFormat) {
        // Captures nothing, so it does not depend on this platform or its canvas.
        SdlTexture::toUploadLayout(pixels.data(), width, height);
    });
    Texture2D::setDecodeAhead(true);

    // The handlers capture the object's address, not p, which is moved out on return. They are
    // stored in the object itself.
    SdlPlatform* self = p.get();
    auto& h = p->handlers_;
    h.touchBegan = [](int id, float x, float y) { Director::getInstance()->getEventDispatcher()->touchBegan(id, {x, y}); };
    h.touchMoved = [](int id, float x, float y) { Director::getInstance()->getEventDispatcher()->touchMoved(id, {x, y}); };
    h.touchEnded = [](int id, float x, float y) { Director::getInstance()->getEventDispatcher()->touchEnded(id, {x, y}); };
    h.wheel = [](float x, float y, float amount) {
        Director::getInstance()->getEventDispatcher()->scroll({x, y}, amount);
    };
    h.backKey = [] { Director::getInstance()->getEventDispatcher()->key(KeyCode::BACK); };
    h.homeKey = [] { Director::getInstance()->getEventDispatcher()->key(KeyCode::HOME); };
    h.key = [](KeyCode key, char character) { Director::getInstance()->getEventDispatcher()->key(key, character); };
    // The application stops and restarts the frame loop itself; without one, the platform does.
    h.enterBackground = [self] {
        if (self->audio_) self->audio_->pauseAll();
        // Looked up when the event comes, so setBackgroundHandlers also works after create. Sound
        // is paused before this, whichever branch follows.
        if (self->enteredBackground_) self->enteredBackground_();
        else if (Application* app = Application::getInstance()) app->enterBackground();
        else Director::getInstance()->stopAnimation();
    };
    h.enterForeground = [self] {
        if (self->audio_) self->audio_->resumeAll();
        if (self->willEnterForeground_) self->willEnterForeground_();
        else if (Application* app = Application::getInstance()) app->enterForeground();
        else Director::getInstance()->startAnimation();
    };
    h.textInput = [](std::string_view text) {
        // The text view points into the SDL event, so the box is given a string of its own.
        // Without a focused box the text is dropped.
        if (EditBox* box = EditBox::getFocused()) box->insertText(std::string(text));
    };
    h.textBackspace = [] {
        if (EditBox* box = EditBox::getFocused()) box->deleteBackward();
    };
    h.textReturn = [] {
        if (EditBox* box = EditBox::getFocused()) box->pressReturn();
    };
    // Only marks the end; the remaining events in the queue are still handled before run sees the
    // flag.
    h.quit = [self] { self->quit_ = true; };
    return p;
}

SdlPlatform::~SdlPlatform() {
    Texture2D::setDecodeAhead(false);
    Texture2D::setUploadPreparer(nullptr);
    Director* director = Director::getInstance();
    // Cleared only while it is still this platform's renderer, so one installed later by someone
    // else stays.
    if (director->getRenderer() == renderer_.get()) director->setRenderer(nullptr);
    // Uploaded textures are abandoned, not destroyed, once the canvas is gone (see SdlRenderer).
    renderer_.reset();
    // SdlInput refers to the canvas, so it goes first.
    input_.reset();
    canvas_.reset();
    // SdlAudioBackend refers to this SdlAudio, so the engine gets another backend before audio_ is
    // destroyed.
    if (audio_) AudioEngine::setBackend(std::make_unique<SilentAudioBackend>());
    audio_.reset();
}

void SdlPlatform::setBackgroundHandlers(std::function<void()> enteredBackground,
                                        std::function<void()> willEnterForeground) {
    // An empty function brings back the default behaviour for its direction.
    enteredBackground_ = std::move(enteredBackground);
    willEnterForeground_ = std::move(willEnterForeground);
}

void SdlView::requestWindowSize(int width, int height) { platform_.setWindowSize(width, height); }

void SdlPlatform::setWindowSize(int width, int height) {
    SDL_Window* window = canvas_->window();
    if (!window || width <= 0 || height <= 0) return;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // One factor for both sides keeps the shape, and the 1 prevents enlarging. A request of
        // 2000x1000 on a usable 1000x800 gives k = min(1, 0.5, 0.8) = 0.5, so 1000x500. If the
        // bounds cannot be read, the requested size is used as it is.
        const float k = std::min({1.0f, static_cast<float>(usable.w) / static_cast<float>(width),
                                  static_cast<float>(usable.h) / static_cast<float>(height)});
        width = static_cast<int>(static_cast<float>(width) * k);
        height = static_cast<int>(static_cast<float>(height) * k);
    }
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    // Refreshing here means pumpEvents may later find no difference in size, so the view is told
    // directly below.
    canvas_->refreshOutputSize();
    if (View* view = Director::getInstance()->getView())
        view->setFrameSize(static_cast<float>(canvas_->pixelWidth()), static_cast<float>(canvas_->pixelHeight()));
}

void SdlPlatform::syncTextInput() {
    // SDL's text input follows the focused edit box, so typing reaches it and nothing else.
    EditBox* box = EditBox::getFocused();
    // A box that has focus but is not editing does not count. SDL is then called only when the
    // wanted state differs from the current one.
    const bool want = box && box->isEditing();
    if (want && !input_->textInputActive()) input_->startTextInput();
    else if (!want && input_->textInputActive()) input_->stopTextInput();
}

bool SdlPlatform::pumpEvents() {
    // Called before polling to catch focus changed by the game since the last pump, and again
    // afterwards because a click or key just handled may have moved it.
    syncTextInput();
    // Remembered so that several resize events in one poll lead to one update of the view.
    const int w = canvas_->pixelWidth(), h = canvas_->pixelHeight();
    input_->poll(handlers_);
    syncTextInput();
    if (canvas_->pixelWidth() != w || canvas_->pixelHeight() != h) {
        if (View* view = Director::getInstance()->getView())
            view->setFrameSize(static_cast<float>(canvas_->pixelWidth()), static_cast<float>(canvas_->pixelHeight()));
    }
    return !quit_;
}

int SdlPlatform::run() {
    Director* director = Director::getInstance();
    while (!quit_ && !director->isEnded()) {
        pumpEvents();
        // When not animating, the wait below is given no event to fill, so SDL leaves the event in
        // the queue for the next pumpEvents.
        if (director->isAnimating()) {
            if (!director->mainLoop()) {
                // Sleep most of the wait, so the frame interval is kept without spinning.
                const double wait = director->timeUntilNextFrame();
                // Waking about 1 ms early leaves room for a late timer: a wait of 0.0105 s sleeps
                // 9 ms. Waits up to 2 ms are spent looping.
                if (wait > 0.002) SDL_Delay(static_cast<Uint32>((wait - 0.001) * 1000));
            }
        } else {
            // In the background nothing runs; wake for the key that brings it back.
            SDL_WaitEventTimeout(nullptr, 100);
        }
    }
    // One more frame tears the running scene down when the director was ended.
    if (director->isEnded()) director->stepFrame(0);
    return 0;
}

void SdlPlatform::renderFor(double seconds) {
    Director* director = Director::getInstance();
    // Frames advance by the fixed interval instead of measured time, so drawing speed does not
    // change what they show.
    const double step = director->getAnimationInterval();
    const double start = director->getTotalTime();
    // The 1e-9 absorbs rounding in the summed clock, which could otherwise add a frame. If the
    // clock advances 0.25 per step, 1 second ends after four frames.
    do {
        pumpEvents();
        if (!director->stepFrame(static_cast<float>(step))) break;  // stopped: no frames to run
    } while (director->getTotalTime() - start + 1e-9 < seconds);
}

}  // namespace velmora::engine::sdl
