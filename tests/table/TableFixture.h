#pragma once
// The real table screen on the headless engine: records fired through the hub, requests kept by
// the capturing client, frames stepped with the test clock.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "screens/ScreensFixture.h"
#include "table/GameScene.h"

inline PlayerData seated(int32_t userId, int32_t sfsId, uint8_t seat, const std::string& name, bool ready = false) {
    PlayerData p;
    p.userId = userId;
    p.sfsId = sfsId;
    p.seat = seat;
    p.userName = name;
    p.displayName = name;
    p.money = 1000;
    p.ready = ready;
    return p;
}

// A hand of n single cards 0, 1, 2, ...
inline CardHandData singles(int n) {
    CardHandData h;
    for (int i = 0; i < n; ++i) h.que.push_back(static_cast<uint8_t>(i));
    return h;
}

// Sizes for the table's pictures, so that buttons can be touched on the headless engine.
inline void addTableFrames() {
    auto add = [](const std::string& name, float w, float h) {
        auto* tex = velmora::engine::Texture2D::createWithRGBA(std::vector<std::uint8_t>(4, 255), 1, 1);
        velmora::engine::SpriteFrameCache::getInstance()->addSpriteFrame(
            velmora::engine::SpriteFrame::create(tex, velmora::engine::Rect(0, 0, w, h)), name);
    };
    for (const char* name : {"btn_ready.png", "btn_unready.png", "btn_danh.png", "btn_an.png", "btn_boc.png",
                             "btn_duoi.png", "btn_chiu.png", "btn_bo_chiu.png", "btn_u.png", "btn_bou.png",
                             "bg_napnoc.png"})
        add(name, 150, 64);
    add("100.png", 44, 136);
    add("0.png", 44, 136);
    for (int m = 1; m < 30; ++m) add(GameScene::cardFrameName(m), 44, 136);
}

// Also keeps the texts of public messages, which travel outside the extension.
class ChatCapturingClient : public CapturingClient {
public:
    std::vector<std::string>* chats = nullptr;
    void Send(const std::shared_ptr<velmora::sfs2x::IRequest>& request) override {
        using namespace velmora::sfs2x;
        CapturingClient::Send(request);
        const Message m = request->Build(RequestContext{"", 1, 1});
        if (m.controller == controller::kSystem && m.action == action::kGenericMessage)
            chats->emplace_back(m.params->GetUtfString("m"));
    }
};

class TableFixture : public ScreensFixture {
protected:
    GameScene* game = nullptr;
    std::vector<std::string> chats;
    static constexpr int32_t kMe = 42;  // the logged-in user's id
    static constexpr int32_t kMySfs = 7;

    void SetUp() override {
        ScreensFixture::SetUp();
        addTableFrames();
        setMe("me", "Me");
        utils->setCurrentZoneName("NhaTranh");
        utils->setCurrentRoom(3, "g1b4");
        utils->setLobbyRoomName("cho1");
        connector->setClientFactory([this] {
            auto c = std::make_shared<ChatCapturingClient>();
            c->log = &log;
            c->sent = &sent;
            c->zoneLogins = &zoneLogins;
            c->chats = &chats;
            clients.push_back(c);
            return std::shared_ptr<RecordingClient>(c);
        });
        connectClient();
        game = enterReal<GameScene>();
        velmora::engine::AudioEngine::reset();
    }

    // Four players, this player at absolute seat 0 with sfs id 7; the others 8, 9, 10.
    void fourAtTable(uint8_t countdown = 0) {
        RoomData r;
        r.countdown = countdown;
        r.turnSeconds = 15;
        r.players = {seated(kMe, kMySfs, 0, "me"), seated(43, 8, 1, "p1"), seated(44, 9, 2, "p2"),
                     seated(45, 10, 3, "p3")};
        hub->onRoomDataResponse(r);
        GameTableData t;
        t.bet = 500;
        t.turnSeconds = 20;
        t.rule411 = true;
        hub->onTableResponse(t);
    }

    // A match already being played, the fan holding the given hand.
    void playing(const CardHandData& hand) {
        fourAtTable();
        PlayingTableData snapshot;
        snapshot.turnSfsId = 10;  // the left seat, whose records hand the turn to this player
        snapshot.tableByte = 20;
        snapshot.players = {seated(kMe, kMySfs, 0, "me"), seated(43, 8, 1, "p1"), seated(44, 9, 2, "p2"),
                            seated(45, 10, 3, "p3")};
        hub->onGamePlayingDataResponse(snapshot);
        GameReconnectData mine;
        mine.stiltChosen = 1;
        mine.hand = hand;
        hub->onGameMyReconnectDataResponse(mine);
    }

    velmora::engine::Button* button(const std::string& name) const {
        return dynamic_cast<velmora::engine::Button*>(find(game, name));
    }
    bool shown(const std::string& name) const {
        auto* b = find(game, name);
        return b && b->isVisible();
    }
    std::vector<std::string> shownButtons() const {
        std::vector<std::string> out;
        for (const char* n : {"btnbash", "btnbashback", "btnhold", "btnpick", "btnforward", "btnpenet", "btndroppenet",
                              "btnwin", "btndropwin"})
            if (shown(n)) out.push_back(n);
        return out;
    }

    // Touches the fan's cards at angle degrees; a reach past the cards misses the fan.
    void touchFan(float angle, float reach = GameScene::kFanRadius + 110) {
        const float r = angle * static_cast<float>(std::numbers::pi) / 180;
        const velmora::engine::Vec2 at = GameScene::kFanPivot + velmora::engine::Vec2(std::sin(r), std::cos(r)) * reach;
        velmora::engine::Director::getInstance()->getEventDispatcher()->tap(game->getMainLayer()->convertToWorldSpace(at));
    }
    void touchAt(velmora::engine::Vec2 at) {
        velmora::engine::Director::getInstance()->getEventDispatcher()->tap(game->getMainLayer()->convertToWorldSpace(at));
    }

    std::size_t sentCount(const std::string& command) const {
        std::size_t n = 0;
        for (const auto& s : sent)
            if (s.first == command) ++n;
        return n;
    }
};
