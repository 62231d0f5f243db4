// Pictures downloaded by address, and the two menu sprite sheets.

#include <cstdio>

#include "net/EventHandler.h"
#include "net/SFSRequest.h"
#include "platform/engine/Director.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/TextureCache.h"
#include "services/Utils.h"

namespace {

using velmora::engine::Director;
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
    textureCache_[url] = texture;
    if (auto waiting = waitingLists_.find(url); waiting != waitingLists_.end()) {
        // Callbacks may ask for more pictures; run a detached list.
        auto callbacks = std::move(waiting->second);
        waitingLists_.erase(waiting);
        for (auto& callback : callbacks)
            if (callback) callback(texture);
    }
    for (int32_t sheet = 1; sheet <= 2; ++sheet)
        if (downloads_[sheet - 1].active && url == sheetUrl(sheet)) {
            downloads_[sheet - 1].texture = texture;
            finishSheetIfComplete(sheet);
        }
}

void Utils::onLoadTextureFailed(const std::string& url) {
    waitingLists_.erase(url);
    // A sheet whose picture fails falls back like one whose frame file fails.
    for (int32_t sheet = 1; sheet <= 2; ++sheet)
        if (downloads_[sheet - 1].active && url == sheetUrl(sheet)) sheetDownloadFailed(sheet);
}

bool Utils::isTextureCached(const std::string& url) const { return textureCache_.count(url) != 0; }

std::size_t Utils::waitingCallbackCount(const std::string& url) const {
    const auto it = waitingLists_.find(url);
    return it == waitingLists_.end() ? 0 : it->second.size();
}

void Utils::onHttpResponse(int32_t tag, const std::string& body) {
    for (int32_t sheet = 1; sheet <= 2; ++sheet)
        if (downloads_[sheet - 1].active && tag == kSheetTagBase + sheet) {
            downloads_[sheet - 1].frames = body;
            downloads_[sheet - 1].framesArrived = true;
            finishSheetIfComplete(sheet);
        }
}

void Utils::onHttpResponseFailed(int32_t tag) {
    for (int32_t sheet = 1; sheet <= 2; ++sheet)
        if (downloads_[sheet - 1].active && tag == kSheetTagBase + sheet) sheetDownloadFailed(sheet);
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
    sheetLoading_ = sheet;
    SheetDownload& d = downloads_[sheet - 1];
    SFSRequest* request = SFSRequest::getSingletonPtr();
    if (!request) {
        loadPackagedSheet(sheet);
        return;
    }
    // A download still on its way from a stand-in before is asked for again.
    d = SheetDownload{};
    d.active = true;
    const std::string base = contentBaseUrl + sheetName(sheet);
    request->LoadTextureFromURL(base + ".png", sheetName(sheet) + ".png");
    request->RequestHttpGet(base + ".plist", kSheetTagBase + sheet);
    if (!d.active) return;  // answered at once
    // A slow server does not keep the player waiting: the packaged sheet stands in after a few
    // seconds, and the server's replaces it when it comes.
    Director::getInstance()->getScheduler()->schedule(
        [this, sheet](float) {
            SheetDownload& late = downloads_[sheet - 1];
            if (!late.active || late.standIn || sheetLoading_ != sheet) return;
            late.standIn = true;
            loadPackagedSheet(sheet);
        },
        this, 0, 0, kSheetPatienceSeconds, false, sheetName(sheet) + "-patience");
}

void Utils::sheetDownloadFailed(int32_t sheet) {
    SheetDownload& d = downloads_[sheet - 1];
    const bool standIn = d.standIn;
    d = SheetDownload{};
    Director::getInstance()->getScheduler()->unschedule(sheetName(sheet) + "-patience", this);
    if (!standIn && sheetLoading_ == sheet) loadPackagedSheet(sheet);
}

void Utils::finishSheetIfComplete(int32_t sheet) {
    SheetDownload& d = downloads_[sheet - 1];
    if (!d.texture || !d.framesArrived) return;
    const SheetDownload done = std::move(d);
    d = SheetDownload{};
    Director::getInstance()->getScheduler()->unschedule(sheetName(sheet) + "-patience", this);
    // Same frame names: the server's frames replace the packaged stand-in's for what is made next.
    if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFileContent(done.frames, done.texture.get())) {
        if (!done.standIn && sheetLoading_ == sheet) loadPackagedSheet(sheet);
        return;
    }
    if (sheetLoading_ == sheet) sheetReady(sheet);
}

void Utils::loadPackagedSheet(int32_t sheet) {
    const std::string name = sheetName(sheet);
    TextureCache::getInstance()->addImageAsync(name + ".png", [this, sheet, name](Texture2D* texture) {
        if (sheetLoading_ != sheet) return;  // the server's came first
        if (texture && SpriteFrameCache::getInstance()->addSpriteFramesWithFile(name + ".plist", texture)) {
            sheetReady(sheet);
            return;
        }
        // Nothing to show: a later downloadPlistTextures() starts over.
        std::fprintf(stderr, "velmora: menu sheet %s is neither on the server nor in the package\n", name.c_str());
        if (!downloads_[sheet - 1].active) sheetLoading_ = 0;
    });
}

void Utils::sheetReady(int32_t sheet) {
    sheetLoading_ = 0;
    sheetState_ = sheet;
    if (EventHandler* hub = EventHandler::getSingletonPtr(); hub && hub->onDownloadedPlistTexture)
        hub->onDownloadedPlistTexture(sheet);
    if (sheet == 1) startSheet(2);
}
