/*
 * Gives screen tests a screen that notes what reaches it and a fixture that shows such screens,
 * moves time and plays the server's part. SetUp registers a factory for four scene tags, so
 * changes asked for by the frame land in screensAsked, while enterScreen goes to replaceScene
 * directly and leaves no entry. The journal belongs to the fixture and screens only point to it;
 * those made by the factories have none. Helpers that read the screen pointer need enterScreen
 * first, or a test that sets it.
 */
#pragma once
// A small screen on the headless engine, over the real hub, pump and dispatcher, with the
// screen factories recording which screen the frame asked for.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame/BaseScene.h"
#include "frame/CoverLayer.h"
#include "services/ServicesFixture.h"

// Notes each call and still passes it to BaseScene, so the real behaviour stays under test.
class TestScreen : public BaseScene {
public:
    std::vector<std::string>* journal = nullptr;
    std::vector<std::pair<int, std::string>> errors;
    bool handleLostLinkByBase = true;

    void onInit() override {
        if (journal) journal->push_back("init");
    }
    void registerEventListenner() override {
        // The base goes first, so "bound" appears only after its listeners are registered.
        BaseScene::registerEventListenner();
        if (journal) journal->push_back("bound");
    }
    bool onErrorResponse(uint8_t code, const std::string& message) override {
        if (journal) journal->push_back("error " + std::to_string(code));
        errors.emplace_back(code, message);
        return BaseScene::onErrorResponse(code, message);
    }
    bool onConnectionLost(const std::string& reason) override {
        // The base may deal with the loss itself. Otherwise the flag decides whether the reason is
        // handled or the loss is swallowed, as a test needs when it cuts the link on purpose.
        if (BaseScene::onConnectionLost(reason)) return true;
        if (handleLostLinkByBase) handleClientDisconnectionReason(reason);
        return true;
    }
};

class FrameFixture : public ServicesFixture {
protected:
    std::vector<std::string> journal;
    std::vector<SceneTag> screensAsked;
    TestScreen* screen = nullptr;

    void SetUp() override {
        ServicesFixture::SetUp();
        addFrame("btn_submit.png", 120, 50);
        addFrame("btn_dong.png", 50, 50);
        addFrame("btn.png", 150, 50);
        addFrame("popup_bg.png", 700, 450);
        addFrame("box5.png", 40, 40);
        for (SceneTag tag : {SceneTag::Login, SceneTag::Main, SceneTag::Lobby, SceneTag::Game}) {
            utils->setSceneFactory(tag, [this, tag]() -> BaseScene* {
                screensAsked.push_back(tag);
                auto* next = BaseScene::createScene<TestScreen>();
                next->setTag(static_cast<int>(tag));
                return next;
            });
        }
    }

    static void addFrame(const std::string& name, float w, float h) {
        using namespace velmora::engine;
        // One white pixel is enough: only the frame's size matters, for layout and for where taps
        // land.
        auto* tex = Texture2D::createWithRGBA(std::vector<std::uint8_t>(4, 255), 1, 1);
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(tex, Rect(0, 0, w, h)), name);
    }

    // Shows a fresh test screen the way every screen change does.
    TestScreen* enterScreen(SceneTag tag = SceneTag::Main) {
        auto* next = BaseScene::createScene<TestScreen>();
        next->setTag(static_cast<int>(tag));
        next->journal = &journal;
        utils->replaceScene(next);
        // Runs init and binding, so the returned screen is ready for events.
        step(1);
        screen = next;
        return next;
    }

    void step(int frames) { velmora::engine::Director::getInstance()->stepFrames(frames); }

    // Frames until the condition holds or the wall time is up, for screens on a live link.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Each round moves engine time by 1/60 s but sleeps only 2 ms, which gives the network
            // thread room to work. Engine timers can therefore run well ahead of the wall-clock
            // limit.
            velmora::engine::Director::getInstance()->stepFrame(1.0f / 60);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool journalHas(const std::string& entry, std::size_t from = 0) const {
        // A start beyond the end is cut to the journal's size, which gives an empty range and
        // false.
        return std::find(journal.begin() + static_cast<std::ptrdiff_t>(std::min(from, journal.size())), journal.end(),
                         entry) != journal.end();
    }
    void advance(double seconds) { velmora::engine::Director::getInstance()->advance(seconds); }

    void tapNode(velmora::engine::Node* node) {
        const auto& size = node->getContentSize();
        // Taps the node's centre through the dispatcher, so whatever lies on top can take the
        // touch instead.
        const auto world = node->convertToWorldSpace(velmora::engine::Vec2(size.width / 2, size.height / 2));
        velmora::engine::Director::getInstance()->getEventDispatcher()->tap(world);
    }

    // As the network thread would deliver them.
    void emit(const std::string& type, velmora::sfs2x::SFSEvent::Params params = {}) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(client(), nullptr);
        client()->emit(velmora::sfs2x::SFSEvent(type, std::move(params)));
    }
    void connectClient() {
        connector->Connect("h", 1);
        client()->connected = true;
    }
    void serverError(uint8_t code, const std::string& message) {
        velmora::sfs2x::ByteArray bytes;
        // The message goes before the code, the order in which the bytes are read back.
        bytes.WriteUTF(message);
        bytes.WriteByte(code);
        auto params = velmora::sfs2x::SFSObject::NewInstance();
        params->PutByteArray("d", bytes);
        response->onExtensionResponse("err", params);
    }

    // The visible notices and confirmations, oldest first.
    std::vector<velmora::engine::Node*> openNotices() const {
        std::vector<velmora::engine::Node*> out;
        for (auto* child : screen->getRootLayer()->getChildren())
            if (child->isVisible() && child->getChildByName("lbcontent")) out.push_back(child);
        return out;
    }
    static std::string noticeText(velmora::engine::Node* notice) {
        return notice->getChildByName<velmora::engine::Label*>("lbcontent")->getString();
    }
};
