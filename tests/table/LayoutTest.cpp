// The table's layout with the real pictures and fonts: a full table of four long names, full
// rows and the buttons that show together; no two parts cover each other and none leaves the
// window, at the design size and in windows of two other shapes.

#include <cmath>
#include <memory>

#include "platform/engine/FileUtils.h"
#include "platform/engine/Label.h"
#include "platform/engine/View.h"
#include "table/TableFixture.h"
#include "tests/LayoutCheck.h"

using namespace velmora::engine;

namespace {

struct Part {
    std::string name;
    Rect box;  // in window (design) coordinates
};

using velmora::testing::layout_detail::worldBox;

bool overlap(const Rect& a, const Rect& b) {
    // Touching edges are fine; a shared area is not.
    return a.getMinX() < b.getMaxX() - 0.5f && b.getMinX() < a.getMaxX() - 0.5f && a.getMinY() < b.getMaxY() - 0.5f &&
           b.getMinY() < a.getMaxY() - 0.5f;
}

std::string text(const Rect& r) {
    return "(" + std::to_string(static_cast<int>(r.getMinX())) + ".." + std::to_string(static_cast<int>(r.getMaxX())) +
           ", " + std::to_string(static_cast<int>(r.getMinY())) + ".." + std::to_string(static_cast<int>(r.getMaxY())) +
           ")";
}

class LayoutTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        FileUtils::getInstance()->addSearchPath(VELMORA_ASSET_DIR);
        ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("imgs/game.plist"));
        ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("imgs/buttons.plist"));
    }

    // The table in a window of that size, with everything a full table shows at once.
    void fullTableIn(float width, float height) {
        auto view = std::make_unique<View>("layout", Size(width, height));
        view->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
        Director::getInstance()->setView(std::move(view));
        utils->dynamicConfig.kich = true;
        game = enterReal<GameScene>();

        const char* names[] = {"Nguyễn Phương Thảo", "Trần Hoàng Long Vũ", "Lê Thị Ngọc Hạnh", "Phạm Minh Khôi Nguyên"};
        RoomData room;
        room.countdown = 15;
        for (int s = 0; s < 4; ++s) {
            PlayerData p = seated(kMe + s, kMySfs + s, static_cast<uint8_t>(s), names[s], true);
            p.money = 123456789;
            room.players.push_back(p);
        }
        hub->onRoomDataResponse(room);
        GameTableData settings;
        settings.bet = 500000;
        settings.turnSeconds = 20;
        hub->onTableResponse(settings);
        hub->onRoomDataGaResponse(true, 123456789);

        // A match in full swing: long discard rows, every row of taken groups full, a chíu among them.
        PlayingTableData snapshot;
        snapshot.turnSfsId = kMySfs;
        snapshot.tableByte = 5;
        snapshot.players = room.players;
        for (int s = 0; s < 4; ++s) {
            auto& p = snapshot.players[s];
            for (int k = 0; k < 9; ++k) p.playedCards.push_back(static_cast<int8_t>((k % 2 ? -1 : 1) * (1 + 3 * k)));
            for (int g = 0; g < 6; ++g) {
                const auto c = static_cast<int8_t>(2 + 4 * g + (s % 2));
                p.takenGroups.push_back(g == 5 ? std::vector<int8_t>{c, c, c, c} : std::vector<int8_t>{c, c});
            }
        }
        hub->onGamePlayingDataResponse(snapshot);
        GameReconnectData mine;
        mine.stiltChosen = 1;
        mine.hand = singles(20);
        hub->onGameMyReconnectDataResponse(mine);
        touchFan(GameScene::fanAngle(20, 10));  // a raised card reaches higher
        game->showMenuButtons();
        advance(1);
        // The markers of the waiting table have their places too.
        for (int s = 0; s < 4; ++s) {
            game->getReadyMarker(s)->setVisible(true);
            if (s > 0) game->getKickButton(s)->setVisible(true);
        }
    }

    // The seats' own parts and the corners' (information box, signal icon, ga pot, menu).
    std::vector<Part> seatAndCornerParts() const {
        std::vector<Part> out;
        for (int s = 0; s < 4; ++s) {
            UserNode* seat = game->getSeat(s);
            out.push_back({"name " + std::to_string(s), worldBox(seat->getNameLabel())});
            out.push_back({"balance " + std::to_string(s), worldBox(seat->getMoneyLabel())});
            out.push_back({"ready " + std::to_string(s), worldBox(game->getReadyMarker(s))});
            if (s > 0) out.push_back({"kick " + std::to_string(s), worldBox(game->getKickButton(s))});
        }
        out.push_back({"info box", worldBox(game->getTableInfo())});
        out.push_back({"signal icon", worldBox(game->getSignalIcon())});
        out.push_back({"ga badge", worldBox(game->getGaButton())});
        out.push_back({"ga pot", worldBox(game->getGaLabel())});
        for (const char* menu : {"btnsettings", "btnchat", "btnup", "btnback"}) out.push_back({menu, worldBox(find(game, menu))});
        return out;
    }

    std::vector<Part> parts() const {
        std::vector<Part> out = seatAndCornerParts();
        for (int row = 0; row < 8; ++row) {
            Rect box;
            bool any = false;
            for (Sprite* c : game->getCardPool()) {
                if (!c->isVisible() || c->getTag() != GameScene::kRowTagBase + row) continue;
                box = any ? box.unionWith(worldBox(c)) : worldBox(c);
                any = true;
            }
            if (any) out.push_back({"row " + std::to_string(row), box});
        }
        Rect fan = worldBox(game->getHandFan().front());
        for (Sprite* c : game->getHandFan()) fan = fan.unionWith(worldBox(c));
        out.push_back({"fan", fan});
        return out;
    }

    // Every pair of parts apart, every part inside the window.
    void expectApartAndInside(const std::vector<Part>& all, const std::string& shape) {
        const Vec2 origin = Director::getInstance()->getVisibleOrigin();
        const Size size = Director::getInstance()->getVisibleSize();
        const Rect window(origin, size);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Rect& b = all[i].box;
            EXPECT_TRUE(b.getMinX() >= window.getMinX() - 0.5f && b.getMaxX() <= window.getMaxX() + 0.5f &&
                        b.getMinY() >= window.getMinY() - 0.5f && b.getMaxY() <= window.getMaxY() + 0.5f)
                << shape << ": " << all[i].name << " " << text(b) << " leaves the window " << text(window);
            for (std::size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE(overlap(b, all[j].box))
                    << shape << ": " << all[i].name << " " << text(b) << " covers " << all[j].name << " "
                    << text(all[j].box);
        }
    }
};

// The design's own 16:10, 4:3, 16:9, 21:9, a very wide window, and the window at 150 %.
const std::pair<float, float> kShapes[] = {{1120, 700}, {800, 600}, {1280, 720}, {1920, 800}, {2000, 700}, {1680, 1050}};

}  // namespace

TEST_F(LayoutTest, NothingCoversAnythingAtEveryWindowShape) {
    // The buttons that can show together, one set at a time.
    const std::vector<std::vector<std::string>> sets = {
        {"btnbash"}, {"btnbashback"}, {"btnhold", "btnpick", "btnforward"}, {"btnpenet", "btndroppenet"},
        {"btnwin", "btndropwin"}};
    for (const auto& [w, h] : kShapes)
    for (float k : {1.0f, 1.15f, 1.3f, -1.3f}) {  // and each text size, the last chosen during the match
        const bool live = k < 0;
        k = std::fabs(k);
        Label::setTextScale(live ? 1 : k);
        std::string shape = std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h));
        shape += " text ";
        shape += std::to_string(static_cast<int>(k * 100 + 0.5f));
        shape += live ? "% live" : "%";
        fullTableIn(w, h);
        if (live) {
            Label::setTextScale(k);
            advance(0.1);
        }
        for (const auto& set : sets) {
            std::vector<Part> all = parts();
            for (const std::string& name : set) {
                Node* b = find(game, name);
                ASSERT_NE(b, nullptr) << name;
                b->setVisible(true);
                all.push_back({name, worldBox(b)});
            }
            expectApartAndInside(all, shape);
            for (const std::string& name : set) find(game, name)->setVisible(false);
        }
    }
}

TEST_F(LayoutTest, TheFivePilesOfTheStiltChoiceCoverNoSeat) {
    for (const auto& [w, h] : kShapes) {
        const std::string shape = std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h));
        auto view = std::make_unique<View>("layout", Size(w, h));
        view->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
        Director::getInstance()->setView(std::move(view));
        game = enterReal<GameScene>();
        fourAtTable();
        StartGameData start;
        start.chooserSfsId = kMySfs;
        start.firstTurnSfsId = kMySfs;
        start.hand = singles(20);
        hub->onStartGameDataResponse(start);
        advance(9);  // the deal has landed and been gathered into the five piles
        std::vector<Part> all;
        for (int s = 0; s < 4; ++s) {
            UserNode* seat = game->getSeat(s);
            all.push_back({"seat " + std::to_string(s), worldBox(seat->getAvatar())});
            all.push_back({"name " + std::to_string(s), worldBox(seat->getNameLabel())});
            all.push_back({"balance " + std::to_string(s), worldBox(seat->getMoneyLabel())});
        }
        for (int p = 0; p < 5; ++p) {
            Node* pile = game->getPile(p);
            ASSERT_TRUE(pile->isVisible()) << shape << ": pile " << p;
            ASSERT_FALSE(pile->getChildren().empty()) << shape << ": pile " << p;
            Rect box = worldBox(pile->getChildren().front());
            for (Node* card : pile->getChildren()) box = box.unionWith(worldBox(card));
            all.push_back({"pile " + std::to_string(p), box});
        }
        expectApartAndInside(all, shape);
    }
}

TEST_F(LayoutTest, TheSettlementsMoneyStaysClearOfTheSeatsTheVerdictAndTheMenu) {
    for (const auto& [w, h] : kShapes) {
        const std::string shape = std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h));
        fullTableIn(w, h);
        CrestResponseData verdict;
        verdict.winnerSfsId = kMySfs;
        verdict.points = 9;
        hub->onCrestResponse(verdict);
        EndMatchMoneyData money;
        money.sfsIds = {kMySfs, kMySfs + 1, kMySfs + 2, kMySfs + 3};
        money.amounts = {-123456789, 370370367, -123456789, -123456789};  // the widest amounts
        hub->onEndMatchMoney(money);
        advance(1);
        std::vector<Part> all = seatAndCornerParts();
        all.push_back({"verdict", worldBox(game->getResultPanel()->getChildren().front())});
        for (int s = 0; s < 4; ++s) {
            ASSERT_TRUE(game->getMoneyChangeLabel(s)->isVisible()) << s;
            all.push_back({"money " + std::to_string(s), worldBox(game->getMoneyChangeLabel(s))});
        }
        expectApartAndInside(all, shape);
    }
}

// A tournament prompt during a match comes in the compact form: it covers no seat and not the
// player's hand, and its text keeps off its buttons.
TEST_F(LayoutTest, TheCompactTournamentPromptCoversNoSeatNorTheHand) {
    fullTableIn(1120, 700);
    hub->onErrorResponse(34, "Giải đấu \"Lôi Đài Chiến\" đang mở đăng ký, phí 1.000 Quan. Đăng ký ngay?");
    advance(1);
    Node* prompt = nullptr;
    for (Node* child : game->getRootLayer()->getChildren())
        if (child->isVisible() && child->getChildByName("lbcontent")) prompt = child;
    ASSERT_NE(prompt, nullptr);
    std::vector<Part> all{{"prompt", worldBox(prompt->getChildByName("spbg"))}};
    for (int s = 0; s < 4; ++s) {
        UserNode* seat = game->getSeat(s);
        all.push_back({"seat " + std::to_string(s), worldBox(seat->getAvatar())});
        all.push_back({"name " + std::to_string(s), worldBox(seat->getNameLabel())});
        all.push_back({"balance " + std::to_string(s), worldBox(seat->getMoneyLabel())});
    }
    Rect fan = worldBox(game->getHandFan().front());
    for (Sprite* c : game->getHandFan()) fan = fan.unionWith(worldBox(c));
    all.push_back({"fan", fan});
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_FALSE(overlap(all[0].box, all[i].box)) << "the prompt " << text(all[0].box) << " covers " << all[i].name
                                                      << " " << text(all[i].box);
    EXPECT_EQ(velmora::testing::checkLayout(prompt), std::vector<std::string>{});
}
