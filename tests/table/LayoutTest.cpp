// The table's layout with the real pictures and fonts: a full table of four long names, full
// rows and the buttons that show together; no two parts cover each other and none leaves the
// window, at the design size and in windows of two other shapes.

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/engine/FileUtils.h"
#include "platform/engine/Label.h"
#include "platform/engine/View.h"
#include "table/TableFixture.h"
#include "tests/LayoutCheck.h"

using namespace velmora::engine;

namespace {

// The name serves only the failure messages, so they can say which two parts clash.
struct Part {
    std::string name;
    Rect box;  // in window (design) coordinates
};

using velmora::testing::layout_detail::worldBox;

// Two boxes overlap only when they share more than half a unit both across and up. If one ends at
// x = 100, a neighbour starting at 99.5 passes and one starting at 99.4 does not.
bool overlap(const Rect& a, const Rect& b) {
    // Touching edges are fine; a shared area is not.
    return a.getMinX() < b.getMaxX() - 0.5f && b.getMinX() < a.getMaxX() - 0.5f && a.getMinY() < b.getMaxY() - 0.5f &&
           b.getMinY() < a.getMaxY() - 0.5f;
}

// Fractions are cut off, so a clash of less than one unit can print as two edges that seem to
// touch.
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
        // The real texts: their length is part of the layout.
        utils->addViLangFromData(FileUtils::getInstance()->getStringFromFile(std::string(VELMORA_ASSET_DIR) + "/lang/vi.xml"));
        ASSERT_FALSE(utils->getStringForKey("declare_countdown").empty());
    }

    // The table in a window of that size, with everything a full table shows at once: each row
    // of discards `discards` long and each row of taken groups `groups` long, a chíu among them.
    void fullTableIn(float width, float height, int discards = 9, int groups = 6) {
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
            for (int k = 0; k < discards; ++k)
                p.playedCards.push_back(static_cast<int8_t>((k % 2 ? -1 : 1) * (1 + (3 * k + s) % 25)));
            for (int g = 0; g < groups; ++g) {
                const auto c = static_cast<int8_t>(1 + (3 * g + s) % 25);
                p.takenGroups.push_back(g == groups - 1 ? std::vector<int8_t>{c, c, c, c} : std::vector<int8_t>{c, c});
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
        for (int s = 1; s < 4; ++s) game->getKickButton(s)->setVisible(true);
    }

    // The cards of one row as the player sees them, in drawing order.
    std::vector<velmora::testing::RowCard> rowCards(int row) const {
        std::vector<velmora::testing::RowCard> out;
        for (Sprite* c : game->getCardPool())
            if (c->isVisible() && c->getTag() == GameScene::kRowTagBase + row)
                out.push_back({c->getName(), worldBox(c), c->getLocalZOrder()});
        return out;
    }

    // The seats' own parts and the corners' (information box, signal icon, ga pot, menu); the
    // ready markers only where the table waits for the next match.
    std::vector<Part> seatAndCornerParts(bool waiting = false) const {
        std::vector<Part> out;
        for (int s = 0; s < 4; ++s) {
            UserNode* seat = game->getSeat(s);
            out.push_back({"name " + std::to_string(s), worldBox(seat->getNameLabel())});
            out.push_back({"balance " + std::to_string(s), worldBox(seat->getMoneyLabel())});
            if (waiting) out.push_back({"ready " + std::to_string(s), worldBox(game->getReadyMarker(s))});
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
        // Four seats with a discard row and a taken row each make eight. A row with no visible
        // card adds no part.
        for (int row = 0; row < 8; ++row) {
            Rect box;
            bool any = false;
            for (Sprite* c : game->getCardPool()) {
                if (!c->isVisible() || c->getTag() != GameScene::kRowTagBase + row) continue;
                // The first card starts the box. Joining it to a default rectangle instead could
                // stretch the row to a place where no card lies.
                box = any ? box.unionWith(worldBox(c)) : worldBox(c);
                any = true;
            }
            if (any) out.push_back({"row " + std::to_string(row), box});
        }
        // Needs at least one card in the hand, because the box starts from the first one.
        Rect fan = worldBox(game->getHandFan().front());
        for (Sprite* c : game->getHandFan()) fan = fan.unionWith(worldBox(c));
        out.push_back({"fan", fan});
        return out;
    }

    // Every pair of parts apart, every part inside the window.
    void expectApartAndInside(const std::vector<Part>& all, const std::string& shape) {
        // The window is read from the Director, not taken as 1120 by 700, because the visible part
        // of the design area depends on the window's shape.
        const Vec2 origin = Director::getInstance()->getVisibleOrigin();
        const Size size = Director::getInstance()->getVisibleSize();
        const Rect window(origin, size);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Rect& b = all[i].box;
            EXPECT_TRUE(b.getMinX() >= window.getMinX() - 0.5f && b.getMaxX() <= window.getMaxX() + 0.5f &&
                        b.getMinY() >= window.getMinY() - 0.5f && b.getMaxY() <= window.getMaxY() + 0.5f)
                << shape << ": " << all[i].name << " " << text(b) << " leaves the window " << text(window);
            // Starting at i + 1 compares each pair once and no part with itself. The checks do not
            // stop the test, so one run lists all the clashes.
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
        std::vector<Part> all = seatAndCornerParts(true);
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

namespace {

// The window shapes a cluttered table was seen at: the design's, 4:3 and very wide.
const std::pair<float, float> kClutterShapes[] = {{1120, 700}, {800, 600}, {2000, 700}};

std::string shapeName(float w, float h) {
    return std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h));
}

// A control the player taps keeps this much felt around it on the screen: a row may not crowd it.
constexpr float kControlClearancePixels = 20;

Rect grown(const Rect& box, float by) {
    return Rect(box.getMinX() - by, box.getMinY() - by, box.size.width + 2 * by, box.size.height + 2 * by);
}

}  // namespace

// Every row at its longest (twelve discards, eight taken groups with a chíu): each card still
// shows the corner that names it, no row runs into another, a seat or the fan, and the unfolded
// menu keeps its felt.
TEST_F(LayoutTest, RowsAtTheirLongestShowEveryCardsCorner) {
    for (const auto& [w, h] : kClutterShapes) {
        const std::string shape = shapeName(w, h);
        fullTableIn(w, h, 12, 8);
        const std::vector<Part> all = parts();
        expectApartAndInside(all, shape);
        const float clearance = kControlClearancePixels / Director::getInstance()->getView()->getScaleX();
        for (const Part& row : all) {
            if (row.name.rfind("row ", 0) != 0) continue;
            for (const Part& control : all) {
                if (control.name.rfind("btn", 0) != 0) continue;
                EXPECT_FALSE(overlap(row.box, grown(control.box, clearance)))
                        << shape << ": " << row.name << " " << text(row.box) << " crowds " << control.name << " "
                        << text(control.box);
            }
        }
        for (int row = 0; row < 8; ++row) {
            const auto cards = rowCards(row);
            ASSERT_FALSE(cards.empty()) << shape << ": row " << row;
            // The rank is written down the card's top-left: the left 60 % of its top quarter.
            const Size card = cards.front().box.size;
            for (const std::string& fault : velmora::testing::checkRowCorners(
                     cards, shape + " row " + std::to_string(row), 0.6f * card.width, 0.25f * card.height))
                ADD_FAILURE() << fault;
        }
    }
}

// The labels of the seats stay off the faces and off each other: "Sẵn sàng" and "Chọn cái" beside
// the avatar, never on the face or the timer's digits; a three-digit count stays on the face.
TEST_F(LayoutTest, EveryLabelOfTheSeatsKeepsOffTheFacesAndTheDigits) {
    const char* names[] = {"Nguyễn Phương Thảo", "Trần Hoàng Long Vũ", "Lê Thị Ngọc Hạnh", "Phạm Minh Khôi Nguyên"};
    auto seatParts = [&](std::vector<Part>& labels, std::vector<Part>& faces) {
        for (int s = 0; s < 4; ++s) {
            UserNode* seat = game->getSeat(s);
            const std::string n = std::to_string(s);
            faces.push_back({"face " + n, worldBox(seat->getAvatar())});
            labels.push_back({"name " + n, worldBox(seat->getNameLabel())});
            labels.push_back({"balance " + n, worldBox(seat->getMoneyLabel())});
        }
    };
    auto offTheFaces = [&](const std::vector<Part>& labels, const std::vector<Part>& faces, const std::string& at) {
        expectApartAndInside(labels, at);
        for (const Part& l : labels) {
            if (l.name == "timer digits") continue;
            for (const Part& f : faces)
                EXPECT_FALSE(overlap(l.box, f.box))
                    << at << ": " << l.name << " " << text(l.box) << " covers " << f.name << " " << text(f.box);
        }
    };
    for (const auto& [w, h] : kClutterShapes) {
        const std::string shape = shapeName(w, h);
        auto view = std::make_unique<View>("layout", Size(w, h));
        view->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
        Director::getInstance()->setView(std::move(view));
        utils->dynamicConfig.kich = true;
        game = enterReal<GameScene>();
        RoomData room;
        room.countdown = 15;
        for (int s = 0; s < 4; ++s) {
            room.players.push_back(seated(kMe + s, kMySfs + s, static_cast<uint8_t>(s), names[s], s > 0));
            room.players.back().money = 123456789;
        }

        // The waiting table: the others ready, the owner's kick crosses.
        hub->onRoomDataResponse(room);
        hub->onUserReadyResponse(kMe, true);
        advance(1);
        {
            std::vector<Part> labels, faces;
            seatParts(labels, faces);
            for (int s = 0; s < 4; ++s) {
                ASSERT_TRUE(game->getReadyMarker(s)->isVisible()) << shape << " " << s;
                labels.push_back({"ready " + std::to_string(s), worldBox(game->getReadyMarker(s))});
            }
            offTheFaces(labels, faces, shape + ", waiting");
        }

        // Each seat as the chooser, with a three-digit count on it.
        for (int chooser = 1; chooser < 4; ++chooser) {
            hub->onRoomDataResponse(room);
            StartGameData start;
            start.chooserSfsId = kMySfs + chooser;
            start.firstTurnSfsId = kMySfs;
            start.hand = singles(19);
            hub->onStartGameDataResponse(start);
            advance(9);
            game->runTimeWaiting(kMySfs + chooser, 120);
            const std::string at = shape + ", seat " + std::to_string(chooser) + " chooses";
            Node* marker = find(game, "choosermarker");
            ASSERT_TRUE(marker && marker->isVisible()) << at;
            std::vector<Part> labels, faces;
            seatParts(labels, faces);
            labels.push_back({"chooser marker", worldBox(marker)});
            const Rect digits = worldBox(game->getTimerLabel());
            labels.push_back({"timer digits", digits});
            offTheFaces(labels, faces, at);
            const Rect& face = faces[chooser].box;
            EXPECT_TRUE(digits.getMinX() >= face.getMinX() && digits.getMaxX() <= face.getMaxX())
                << at << ": the digits " << text(digits) << " leave the face " << text(face);
        }
    }
}

// The declaration's count is the winner's time to declare: it says so, above the shade of the end.
TEST_F(LayoutTest, TheDeclarationCountSaysWhatItCounts) {
    for (const auto& [w, h] : kClutterShapes) {
        const std::string shape = shapeName(w, h);
        fullTableIn(w, h);
        EndMatchData end;
        end.winnerSfsId = kMySfs + 1;
        end.winnerHand = singles(20);
        hub->onEndMatch(end);
        advance(1.5);
        auto* count = dynamic_cast<Label*>(find(game, "lbcountdown"));
        ASSERT_NE(count, nullptr);
        ASSERT_TRUE(count->isVisible()) << shape;
        const std::string shown = count->getString();
        EXPECT_NE(shown.find_first_not_of("0123456789 "), std::string::npos)
            << shape << ": a bare number \"" << shown << "\" stands above the winner's cards";
        EXPECT_GT(count->getLocalZOrder(), game->getDimLayer()->getLocalZOrder()) << shape << ": the count is under the shade";
        EXPECT_EQ(velmora::testing::checkLayout(count), std::vector<std::string>{}) << shape;
    }
}

namespace {

std::shared_ptr<const MatchRecord> keptMatch() {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/table/data/kept-match.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::string why;
    auto parsed = MatchRecord::parse(text, &why);
    EXPECT_TRUE(parsed) << why;
    return parsed ? std::make_shared<const MatchRecord>(std::move(*parsed)) : nullptr;
}

Rect unionOf(const Node* node) {
    Rect box;
    bool any = false;
    for (const Node* c : node->getChildren()) {
        box = any ? box.unionWith(worldBox(c)) : worldBox(c);
        any = true;
    }
    return box;
}

}  // namespace

// A kept match watched again, at its first move, its middle and its verdict: the bar, the open
// hands, the seats, the rows, the fan, the verdict and the money all apart and inside the window.
TEST_F(LayoutTest, AReplayLaysEveryHandAndTheBarClearOfTheTable) {
    const auto record = keptMatch();
    ASSERT_TRUE(record);
    const std::size_t n = record->moves.size();
    for (const auto& [w, h] : kShapes)
    for (const float k : {1.0f, 1.3f}) {  // and the largest text size
        Label::setTextScale(k);
        auto view = std::make_unique<View>("layout", Size(w, h));
        view->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
        Director::getInstance()->setView(std::move(view));
        game = enterReal<GameScene>();
        game->startReplay(record, [] {});
        advance(0.1);
        for (const std::size_t at : {std::size_t{1}, n / 2, n}) {
            const std::string shape = shapeName(w, h) + " text " + std::to_string(static_cast<int>(k * 100)) +
                                      "% step " + std::to_string(at);
            game->showReplayStep(at);
            advance(1);
            std::vector<Part> all;
            for (int s = 0; s < 4; ++s) {
                UserNode* seat = game->getSeat(s);
                ASSERT_TRUE(seat->isVisible()) << shape << " seat " << s;
                all.push_back({"seat " + std::to_string(s), worldBox(seat->getAvatar())});
                all.push_back({"name " + std::to_string(s), worldBox(seat->getNameLabel())});
                all.push_back({"balance " + std::to_string(s), worldBox(seat->getMoneyLabel())});
            }
            for (int row = 0; row < 8; ++row) {
                const auto cards = rowCards(row);
                if (cards.empty()) continue;
                Rect box = cards.front().box;
                for (const auto& c : cards) box = box.unionWith(c.box);
                all.push_back({"row " + std::to_string(row), box});
            }
            std::vector<Rect> fan;
            for (Sprite* c : game->getHandFan())
                if (c->isVisible()) fan.push_back(worldBox(c));
            if (!fan.empty()) {
                for (const Rect& c : fan) fan.front() = fan.front().unionWith(c);
                all.push_back({"fan", fan.front()});
            }
            for (int s = 1; s < 4; ++s) {
                Node* hand = find(game, "openhand" + std::to_string(s));
                ASSERT_TRUE(hand && hand->isVisible() && !hand->getChildren().empty()) << shape << " hand " << s;
                all.push_back({"open hand " + std::to_string(s), unionOf(hand)});
                // Each card of an open hand shows the corner it is read by: its rank and suit.
                std::vector<velmora::testing::RowCard> cards;
                int z = 0;
                for (Node* c : hand->getChildren()) cards.push_back({c->getName(), worldBox(c), z++});
                const Size card = cards.front().box.size;
                for (const std::string& fault : velmora::testing::checkRowCorners(
                         cards, shape + " open hand " + std::to_string(s), 0.6f * card.width, 0.4f * card.height))
                    ADD_FAILURE() << fault;
            }
            Node* bar = find(game, "replaybar");
            ASSERT_NE(bar, nullptr);
            for (const char* part : {"btnreplayback", "btnreplayplay", "btnreplayforward", "replayspeed", "replaytrack",
                                     "lbreplaystep", "lbreplaytable"})
                all.push_back({part, worldBox(find(game, part))});
            all.push_back({"btnback", worldBox(find(game, "btnback"))});
            if (at == n) {
                ASSERT_TRUE(game->getResultPanel()->isVisible()) << shape;
                all.push_back({"verdict", worldBox(game->getResultPanel()->getChildren().front())});
                for (int s = 0; s < 4; ++s) {
                    ASSERT_TRUE(game->getMoneyChangeLabel(s)->isVisible()) << shape << " " << s;
                    all.push_back({"money " + std::to_string(s), worldBox(game->getMoneyChangeLabel(s))});
                }
            }
            expectApartAndInside(all, shape);
            EXPECT_EQ(velmora::testing::checkLayout(bar), std::vector<std::string>{}) << shape;
        }
    }
    Label::setTextScale(1);
}
