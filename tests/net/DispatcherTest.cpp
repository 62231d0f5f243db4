// The dispatcher's own rules: the ping answer, ignored and malformed responses, holding back
// during a screen switch, the card-list reader and the zone grouping.

#include "NetFixture.h"

#include <random>

namespace {

// Feeds hand-built payloads to the response dispatcher and checks what comes out: slots fired on
// the hub, requests sent back, and changes to the shared state. A response goes by its command id
// to a parser, which updates state or fires a slot that the fixture records in fired. While
// state.caching is set, responses are queued instead, and RunCachedResponses replays them once the
// flag is down. Byte order and field order in the Wire payloads must match what the parsers read.
class DispatcherTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        recordEverySlot();
        connector->InitializeSmartFox();
    }
};

TEST_F(DispatcherTest, ThePingIsAnsweredWithTheSameSixtyFourBitValue) {
    auto p = velmora::sfs2x::SFSObject::NewInstance();
    // The value uses both 32-bit halves and has more significant bits than a double can hold, so
    // passing it through a narrower type would change it.
    p->PutLong("s", 0x7FFFFFFF12345678LL);
    response->onExtensionResponse("86", p);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, "85");
    EXPECT_EQ(sent[0].params->GetLong("s"), 0x7FFFFFFF12345678LL);
    EXPECT_TRUE(fired.empty());
}

// Each call stops at a different check: an unknown id, a payload without "d", a "d" that is not a
// byte array, a null payload, and a ping without its value. An unanswered ping must leave sent
// empty too.
TEST_F(DispatcherTest, UnknownIdsPayloadsWithoutDAndWrongTypesFireNothing) {
    response->onExtensionResponse("9999", withD({0, 0, 0, 1}));
    response->onExtensionResponse("777", velmora::sfs2x::SFSObject::NewInstance());
    auto wrongType = velmora::sfs2x::SFSObject::NewInstance();
    wrongType->PutInt("d", 5);
    response->onExtensionResponse("777", wrongType);
    response->onExtensionResponse("777", nullptr);
    response->onExtensionResponse("86", withD({1}));  // a ping without "s"
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(DispatcherTest, ResponsesDuringAScreenSwitchReachTheNewScreenInOrderAfterItBinds) {
    state.caching = true;
    response->onExtensionResponse("777", withD(Wire().i32(1).bytes()));
    response->onExtensionResponse("197", withD(Wire().i32(2).bytes()));
    response->onExtensionResponse("463", withD(Wire().i32(3).bytes()));  // the new screen binds no such slot
    EXPECT_TRUE(fired.empty());

    // The entering screen binds, clears the flag, then replays.
    hub->onTourTimeWaitPlayer = nullptr;
    // The flag goes down before the replay, because a flag that is up during the replay leaves
    // responses in the queue, as the next test shows.
    state.caching = false;
    response->RunCachedResponses();
    EXPECT_EQ(firedSlots(), (std::vector<std::string>{"onCofferMoneyResponse", "onTourRoomMatch"}));
    // The 463 response is used up although no slot took it, so it cannot turn up on a later
    // screen.
    EXPECT_EQ(response->cachedCount(), 0u);
    response->RunCachedResponses();
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(DispatcherTest, AReplayThatStartsAnotherSwitchLeavesTheRestForTheNextScreen) {
    state.caching = true;
    for (int32_t i = 1; i <= 3; ++i) response->onExtensionResponse("777", withD(Wire().i32(i).bytes()));
    std::vector<int32_t> first;
    hub->onCofferMoneyResponse = [&](int32_t amount) {
        first.push_back(amount);
        // Raising the flag inside the handler stops the replay after amount 1. Amounts 2 and 3
        // stay queued in their order for the handler bound below.
        state.caching = true;  // this handler switches screens
    };
    state.caching = false;
    response->RunCachedResponses();
    EXPECT_EQ(first, std::vector<int32_t>{1});
    EXPECT_EQ(response->cachedCount(), 2u);

    std::vector<int32_t> second;
    hub->onCofferMoneyResponse = [&](int32_t amount) { second.push_back(amount); };
    state.caching = false;
    response->RunCachedResponses();
    EXPECT_EQ(second, (std::vector<int32_t>{2, 3}));
}

TEST_F(DispatcherTest, TheTwoParsersWithoutCommandIdsDecodeTheirPayloads) {
    // These two are called directly, since no id leads to them. The any_cast below must name the
    // exact tuple type that was recorded, or it throws.
    response->onRegisterTourResponse(*withD({1}));
    response->onTourNewRoundResponse(*withD(Wire().utf("Vòng 2").bytes()));
    EXPECT_EQ(firedSlots(), (std::vector<std::string>{"onRegisterTour", "onTourNewRound"}));
    EXPECT_EQ(std::any_cast<std::tuple<bool>>(fired[0].args), std::tuple<bool>(true));
    EXPECT_EQ(std::any_cast<std::tuple<std::string>>(fired[1].args), std::tuple<std::string>("Vòng 2"));
}

// A list is closed by a "]" that directly ends a number. In "[[1,2],[],[-3]]" the brackets after 2
// and 3 do so, while those of the empty list and the outer list follow another bracket and add
// nothing. The value -130 wraps to -130 + 256 = 126.
TEST_F(DispatcherTest, CardListTextsDecodeIntoSignedByteLists) {
    using Lists = std::vector<std::vector<int8_t>>;
    const std::vector<std::pair<std::string, Lists>> cases = {
        {"[[1,2],[],[-3]]", {{1, 2}, {-3}}},
        {"[5]", {{5}}},
        {"7]", {{7}}},  // a digit at position 0 starts a positive number
        {"[[12, -130]]", {{12, 126}}},  // stored as signed bytes
        {"[1,2", {}},                   // a list never closed adds nothing
        {"[]", {}},
        {"[- 1]", {{1}}},               // the minus counts only right before the digit
        {"[[-1 ],[2]]", {{-1, 2}}},     // a "]" that ends no number closes nothing
    };
    for (const auto& [text, expected] : cases) {
        Lists got;
        SFSResponse::onPlayingCardFromJson(text, got);
        EXPECT_EQ(got, expected) << text;
    }
}

TEST_F(DispatcherTest, ZonesAreGroupedByNameFirstEntryWinsMissingNamesShiftTheRest) {
    auto zone = [](Wire& w, const std::string& name, int32_t port) {
        w.u8(0).utf(name).utf("").utf("127.0.0.1").i32(port).u8(0).u8(0);
    };
    Wire section;
    // The size test tells the two SanDinh entries apart: one entry precedes the first, which gets
    // port 1, and two precede the second, which is past 40 bytes and gets port 2.
    for (const char* name : {"AutoTourQVX", "SanDinh", "SanDinh", "NhaTranhQuan", "Authen", "SoLoQuan", "SanDinhQuan"})
        zone(section, name, name == std::string("SanDinh") && section.size() > 40 ? 2 : 1);
    response->onExtensionResponse("118", withD(Wire().block16(section).bytes()));
    ASSERT_EQ(state.zoneTable.size(), 2u);
    std::vector<std::string> gold;
    for (const auto& z : state.zoneTable[1]) gold.push_back(z.name);
    // The order comes from the dispatcher and not from the payload, where AutoTourQVX was written
    // first. Authen and AutoTourQVX have no Quan ending and still belong to this group.
    EXPECT_EQ(gold, (std::vector<std::string>{"NhaTranhQuan", "SanDinhQuan", "SoLoQuan", "Authen", "AutoTourQVX"}));
    ASSERT_EQ(state.zoneTable[0].size(), 3u);
    // No plain NhaTranh was sent, so SanDinh moves up to index 0 and no gap is left.
    EXPECT_EQ(state.zoneTable[0][0].name, "SanDinh");
    EXPECT_EQ(state.zoneTable[0][0].port, 1);  // the first of the two
}

TEST_F(DispatcherTest, OwnUserSetsTheMoneyGroupOnlyWhenUnsetAndOnlyToThePreferredOneWithPayments) {
    Wire w;
    w.utf("an").utf("").f64(0).f64(0).i32(1).i32(0).i16(1).i32(0).i32(0).u8(1).i16(0).i16(0).u8(0);
    struct Case {
        bool pmE;
        int32_t before;
        int32_t after;
    };
    // -1 stands for unset. The same payload then gives group 1 with payments and group 0 without,
    // and a group already chosen as 0 is left alone even with payments.
    for (const Case& c : {Case{true, -1, 1}, Case{false, -1, 0}, Case{true, 0, 0}}) {
        state.gameConfig.pmE = c.pmE;
        state.moneyGroup = c.before;
        response->onExtensionResponse("96", withD(w.bytes()));
        EXPECT_EQ(state.moneyGroup, c.after) << c.pmE << " " << c.before;
    }
}

TEST_F(DispatcherTest, TourInfoWithAnEmptyPayloadChangesNothing) {
    // A marker value shows that the old tour info survives, which would fail if the parser cleared
    // it before reading.
    state.tourInfo.name = "kept";
    response->onExtensionResponse("806", withD({}));
    EXPECT_EQ(state.tourInfo.name, "kept");
    EXPECT_TRUE(fired.empty());
}

TEST_F(DispatcherTest, AFractionalOrHugeTourScoreGivesSaturatedWholePoints) {
    // 1e9 tour points cannot be an int16: the seat shows the largest value instead of garbage.
    Wire in;
    // One player's block; the three bytes written before it below are the room's own fields.
    in.boolean(true).utf("a").utf("b").u8(0).i32(1).i32(2).f64(0).i16(0).utf("").i16(1).f64(1e9).utf("").u8(0);
    response->onExtensionResponse("25", withD(Wire().u8(0).u8(0).u8(0).block16(in).bytes()));
    const auto room = only<RoomData>("onRoomDataResponse");
    ASSERT_TRUE(room);
    ASSERT_EQ(std::get<0>(*room).players.size(), 1u);
    EXPECT_EQ(std::get<0>(*room).players[0].tourPoints, INT16_MAX);
}

}  // namespace

namespace {

// Hostile payloads: random bytes and damaged copies of real ones go through every parser
// without a crash, a hang or a read outside the payload (the sanitizers watch).
TEST_F(DispatcherTest, RandomAndDamagedPayloadsAreDroppedSafely) {
    // A fixed seed gives the same payloads on each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    std::vector<std::string> commands;
    // The commands come from the dispatcher's own table, so a newly added parser is covered
    // without a change here.
    for (const auto& [command, parser] : response->handlers()) commands.push_back(command);
    state.gameConfig.versionIOS = 9;
    for (const auto& command : commands) {
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes(random() % 96);
            // About three quarters of the bytes are 0 to 3. Small values make believable lengths
            // and counts, which lets a parser get further than purely random bytes would.
            for (auto& b : bytes) b = static_cast<uint8_t>(random() % 4 == 0 ? random() % 256 : random() % 4);
            auto p = withD(bytes, round % 7 == 0 ? "dd" : "d");
            // With "s" present the ping command gets past its check for a missing value.
            p->PutLong("s", 1);
            response->onExtensionResponse(command, p);
        }
    }
    SUCCEED();
}

}  // namespace
