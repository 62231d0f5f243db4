// Pictures downloaded by address, and the two menu sprite sheets.

#include <cstdio>

#include "net/EventHandler.h"
#include "net/SFSRequest.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/TextureCache.h"
#include "services/Utils.h"

namespace {

using velmora::engine::PixelFormat;
using velmora::engine::SpriteFrameCache;
using velmora::engine::Texture2D;
using velmora::engine::TextureCache;

// HTTP tags of the sheets' frame files; far from the screens' own tags.
constexpr int32_t kSheetTagBase = 9100;

std::string sheetName(int32_t sheet) { return "menu" + std::to_string(sheet); }

}  // namespace

// The callbacks capture this object, so unbindRequestCallbacks() has to run before it goes away
// while the request object lives on.
void Utils::bindRequestCallbacks() {
    SFSRequest* request = SFSRequest::getSingletonPtr();
    if (!request) return;
    request->onTextureLoaded = [this](const std::string& url, Texture2D* texture) { onLoadTextureResponse(url, texture); };
    request->onTextureFailed = [this](const std::string& url) { onLoadTextureFailed(url); };
    request->httpListeners["utils"] = [this](int32_t tag, const std::string& body) { onHttpResponse(tag, body); };
    request->httpFailureListeners["utils"] = [this](int32_t tag) { onHttpResponseFailed(tag); };
}

void Utils::unbindRequestCallbacks() {
    SFSRequest* request = SFSRequest::getSingletonPtr();
    if (!request) return;
    request->onTextureLoaded = nullptr;
    request->onTextureFailed = nullptr;
    request->httpListeners.erase("utils");
    request->httpFailureListeners.erase("utils");
}

void Utils::LoadTextureFromURL(const std::string& url, TextureCallback callback, const std::string& /*unused*/) {
    // A cached picture is handed over before this call returns, so callers must be ready for their
    // callback at once.
    if (const auto cached = textureCache_.find(url); cached != textureCache_.end()) {
        if (callback) callback(cached->second.get());
        return;
    }
    // A non-empty list marks a download in progress. Even an empty callback is queued, because the
    // list size decides who starts the download.
    auto& waiting = waitingLists_[url];
    waiting.push_back(std::move(callback));
    // Only the first caller starts the download; the others wait for the same answer.
    if (waiting.size() == 1 && SFSRequest::getSingletonPtr()) SFSRequest::getSingleton().LoadTextureFromURL(url, "");
}

void Utils::onLoadTextureResponse(const std::string& url, Texture2D* texture) {
    if (!texture) return;
    // The picture is cached even if nobody waits any more, for example after replaceScene()
    // cleared the lists, so the next request needs no download.
    textureCache_[url] = texture;
    if (auto waiting = waitingLists_.find(url); waiting != waitingLists_.end()) {
        // Callbacks may ask for more pictures; run a detached list.
        auto callbacks = std::move(waiting->second);
        waitingLists_.erase(waiting);
        for (auto& callback : callbacks)
            if (callback) callback(texture);
    }
    // Sheets are requested directly from SFSRequest and have no waiting list, so they are
    // recognised by their address.
    if (sheetLoading_ != 0 && url == sheetUrl(sheetLoading_)) {
        sheetTexture_ = texture;
        finishSheetIfComplete();
    }
}

void Utils::onLoadTextureFailed(const std::string& url) {
    // The waiting callbacks are dropped without being called. With the list gone, the next request
    // for this address starts a new download.
    waitingLists_.erase(url);
    // A sheet whose picture fails falls back like one whose frame file fails.
    if (sheetLoading_ != 0 && url == sheetUrl(sheetLoading_)) loadPackagedSheet(sheetLoading_);
}

bool Utils::isTextureCached(const std::string& url) const { return textureCache_.count(url) != 0; }

std::size_t Utils::waitingCallbackCount(const std::string& url) const {
    const auto it = waitingLists_.find(url);
    return it == waitingLists_.end() ? 0 : it->second.size();
}

void Utils::onHttpResponse(int32_t tag, const std::string& body) {
    // The tag carries the sheet number, 9102 for sheet 2, so a late answer for another sheet is
    // ignored.
    if (sheetLoading_ != 0 && tag == kSheetTagBase + sheetLoading_) {
        sheetFrames_ = body;
        // A separate flag is needed because an empty body also counts as an answer.
        sheetFramesArrived_ = true;
        finishSheetIfComplete();
    }
}

void Utils::onHttpResponseFailed(int32_t tag) {
    // The content server has no sheet: fall back to the packaged one, if any.
    if (sheetLoading_ != 0 && tag == kSheetTagBase + sheetLoading_) loadPackagedSheet(sheetLoading_);
}

// Must produce the same address that startSheet() requests, since picture answers are matched by
// comparing the two strings.
std::string Utils::sheetUrl(int32_t sheet) const { return contentBaseUrl + sheetName(sheet) + ".png"; }

void Utils::downloadPlistTextures() {
    // sheetLoading_ is 0 when idle and sheetState_ is the last finished sheet. After sheet 1
    // succeeded and sheet 2 failed, this resumes with sheet 2.
    if (sheetLoading_ != 0 || sheetState_ >= 2) return;
    startSheet(sheetState_ + 1);
}

void Utils::startSheet(int32_t sheet) {
    // The first sheet keeps full colour; the second trades depth for memory.
    Texture2D::setDefaultAlphaPixelFormat(sheet == 1 ? PixelFormat::RGBA8888 : PixelFormat::RGBA4444);
    // Set before anything is requested, because every answer is checked against it. What an
    // earlier attempt left is cleared so that halves of two sheets cannot be combined.
    sheetLoading_ = sheet;
    sheetTexture_.reset();
    sheetFrames_.clear();
    sheetFramesArrived_ = false;
    SFSRequest* request = SFSRequest::getSingletonPtr();
    if (!request) {
        loadPackagedSheet(sheet);
        return;
    }
    const std::string base = contentBaseUrl + sheetName(sheet);
    request->LoadTextureFromURL(base + ".png", sheetName(sheet) + ".png");
    request->RequestHttpGet(base + ".plist", kSheetTagBase + sheet);
}

void Utils::finishSheetIfComplete() {
    // Picture and frame file may arrive in either order; each arrival calls this, and the second
    // one gets past the test.
    if (!sheetTexture_ || !sheetFramesArrived_) return;
    const int32_t sheet = sheetLoading_;
    if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFileContent(sheetFrames_, sheetTexture_.get())) {
        // Frame data that the cache rejects is treated like a failed download.
        loadPackagedSheet(sheet);
        return;
    }
    sheetReady(sheet);
}

void Utils::loadPackagedSheet(int32_t sheet) {
    const std::string name = sheetName(sheet);
    TextureCache::getInstance()->addImageAsync(name + ".png", [this, sheet, name](Texture2D* texture) {
        // Picture and frame file can both fail and each start this fallback. The first result
        // changes sheetLoading_, so the second is ignored here.
        if (sheetLoading_ != sheet) return;
        if (texture && SpriteFrameCache::getInstance()->addSpriteFramesWithFile(name + ".plist", texture)) {
            sheetReady(sheet);
            return;
        }
        // Nothing to show: a later downloadPlistTextures() starts over.
        std::fprintf(stderr, "velmora: menu sheet %s is neither on the server nor in the package\n", name.c_str());
        // sheetState_ stays as it was, so the retry begins with this same sheet.
        sheetLoading_ = 0;
    });
}

void Utils::sheetReady(int32_t sheet) {
    // The loading state is settled before the listener runs, so it sees the sheet as finished.
    sheetLoading_ = 0;
    sheetTexture_.reset();
    sheetFrames_.clear();
    sheetState_ = sheet;
    if (EventHandler* hub = EventHandler::getSingletonPtr(); hub && hub->onDownloadedPlistTexture)
        hub->onDownloadedPlistTexture(sheet);
    // Sheet 1 leads straight on to sheet 2, and sheet 2 ends the chain.
    if (sheet == 1) startSheet(2);
}
