/*
 * Keeps one set of process-wide objects behind a single owning pointer, builds them in a fixed
 * order and tears them down in the reverse one. A null pointer stands for "nothing created", and
 * create(), destroy() and exist() all decide by it. With the engine compiled in, the request
 * object gets two callbacks that lead to the HTTP client and the texture cache. The two
 * application functions at the end switch the frame loop and then pass the notice to an
 * EventHandler slot.
 */
#include "app/Singletons.h"

#include <memory>

#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "table/GameLogger.h"

#if VELMORA_WITH_ENGINE
#include "platform/engine/Director.h"
#include "platform/engine/HttpClient.h"
#include "platform/engine/Image.h"
#include "platform/engine/TextureCache.h"
#endif

#if VELMORA_WITH_SERVICES
#include "services/Tracker.h"
#include "services/Utils.h"
#endif

namespace {

struct Set {
    std::unique_ptr<SFSGEvent> pump;
    std::unique_ptr<SFSConnector> connector;
    std::unique_ptr<SFSRequest> request;
    std::unique_ptr<SFSResponse> response;
    std::unique_ptr<EventHandler> hub;
#if VELMORA_WITH_SERVICES
    std::unique_ptr<Utils> utils;
    std::unique_ptr<Tracker> tracker;
#else
    // Without the services the link keeps its session state here.
    std::unique_ptr<MemoryLinkState> linkState;
#endif
    std::unique_ptr<GameLogger> logger;
};

// The function-local static is built on first use, whatever order other files' statics start in.
// Callers get a reference, so they replace the pointer itself.
std::unique_ptr<Set>& current() {
    static std::unique_ptr<Set> set;
    return set;
}

#if VELMORA_WITH_ENGINE
void wireEngine(SFSRequest& request) {
    using namespace velmora::engine;
    request.setHttpSender([](HttpGet get) {
        HttpRequest r;
        r.url = std::move(get.url);
        r.headers = std::move(get.headers);
        r.tag = std::move(get.tag);
        r.maxBodyBytes = get.maxBodyBytes;
        // The completion moves into the callback and so lives as long as the request, not just
        // this call.
        r.callback = [done = std::move(get.done)](const HttpResponse& response) {
            if (!done) return;
            // The answer is a local passed by pointer: it is gone once done() returns.
            const HttpAnswer answer{response.tag, response.responseCode, response.body, response.succeeded};
            done(&answer);
        };
        HttpClient::getInstance()->send(std::move(r));
    });
    request.setTextureMaker([](const std::string& bytes, const std::string& key) -> Texture2D* {
        Image image;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // Bytes that do not decode give a null texture and put nothing in the cache.
        if (!image.initWithImageData(std::span<const std::uint8_t>(data, bytes.size()))) return nullptr;
        return TextureCache::getInstance()->addImage(image, key);
    });
}
#endif

}  // namespace

void Singletons::create(const LinkSettings& settings) {
    auto& set = current();
    // An existing set keeps its old settings; the ones passed here are ignored.
    if (set) return;
    set = std::make_unique<Set>();

    // 1-5: the server link.
    set->pump = std::make_unique<SFSGEvent>(settings.eventOverflowBound);
    set->connector = std::make_unique<SFSConnector>();
    set->request = std::make_unique<SFSRequest>();
    set->request->setRegisterTourPhone(settings.registerTourPhone);
#if VELMORA_WITH_ENGINE
    wireEngine(*set->request);
#endif
    set->response = std::make_unique<SFSResponse>();
    set->response->setDefaultLogHost(settings.logHost);
    set->hub = std::make_unique<EventHandler>();

    // 6-7: the services (Utils installs itself as the link's session state).
#if VELMORA_WITH_SERVICES
    set->utils = std::make_unique<Utils>();
    set->tracker = std::make_unique<Tracker>();
#else
    set->linkState = std::make_unique<MemoryLinkState>();
    LinkState::install(set->linkState.get());
#endif

    // 8: the table's action log.
    set->logger = std::make_unique<GameLogger>();
}

void Singletons::destroy() {
    auto& set = current();
    if (!set) return;
    set->logger.reset();
#if VELMORA_WITH_SERVICES
    set->tracker.reset();
    set->utils.reset();
#else
    // install() was given a raw pointer into the set, so it is withdrawn before the object is
    // freed.
    LinkState::install(nullptr);
    set->linkState.reset();
#endif
    set->hub.reset();
    set->response.reset();
    set->request.reset();
    set->connector.reset();
    set->pump.reset();
    // Held until here, so exist() stays true while the members are destroyed.
    set.reset();
}

void Singletons::reset(const LinkSettings& settings) {
    // Without this, create() would find the old set and return at once.
    destroy();
    create(settings);
}

bool Singletons::exist() { return current() != nullptr; }

void applicationDidEnterBackground() {
#if VELMORA_WITH_ENGINE
    velmora::engine::Director::getInstance()->stopAnimation();
#endif
    fireSlot(&EventHandler::onApplicationDidEnterBackground);
}

void applicationWillEnterForeground() {
#if VELMORA_WITH_ENGINE
    velmora::engine::Director::getInstance()->startAnimation();
#endif
    fireSlot(&EventHandler::onApplicationWillEnterForeground);
}
