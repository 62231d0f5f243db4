// Every response id of the command table: a well-formed payload gives the right record in the
// right slot, and the same payload cut at every shorter length gives nothing, except where the
// layout makes a tail optional (then the record without it).

#include "NetFixture.h"

#include <set>

namespace {

// Checks response decoding from a table of cases. commandTable pairs each command with payloads of
// growing length and what each should produce: a slot with its arguments, a change in the link
// state, or both. The main test feeds each full payload, cut at each length from zero up, through
// response->onExtensionResponse with a fresh state and compares the recorded slot and state with
// the version that length matches. A second test sends one oversized lobby list and checks how
// much of it is kept. The small helpers before the table build expectations and wire bytes, and
// the order of their writes is the layout under test.
struct Expect {
    std::string slot;  // empty: no slot fires
    // Called whenever slot is not empty, so an expectation that names a slot must carry a callable
    // here. It may be null only beside an empty slot, as storesOnly makes it.
    std::function<bool(const std::any&)> args;
    // Null means the state is not looked at for an accepted payload. It does not mean that the
    // state must stay as it was.
    std::function<bool(const MemoryLinkState&)> state;
};

// The expected tuple type comes from the argument types and must match the recorded one exactly.
// That is why callers write uint8_t{7}, int32_t{101}, 2500.0 or std::string("..."): a plain 7
// would make a tuple<int>, and a bare literal a tuple of const char*, which never match a slot
// taking uint8_t or std::string.
template <typename... A>
Expect fires(std::string slot, A... values) {
    return {std::move(slot), [t = std::tuple<A...>(std::move(values)...)](const std::any& a) {
                // The pointer form of any_cast gives null on a different type instead of throwing,
                // so a type mismatch ends as a failed expectation with the command and cut length
                // in its trace.
                const auto* got = std::any_cast<std::tuple<A...>>(&a);
                return got && *got == t;
            }, nullptr};
}

// For slots without arguments: the recorded value must be an empty tuple, and the decoded data is
// judged through the state check instead.
Expect firesAnd(std::string slot, std::function<bool(const MemoryLinkState&)> state) {
    return {std::move(slot), [](const std::any& a) { return std::any_cast<std::tuple<>>(&a) != nullptr; },
            std::move(state)};
}

// The empty slot makes the test demand that nothing fired, and it then skips args, so the null
// there is never called.
Expect storesOnly(std::function<bool(const MemoryLinkState&)> state) { return {"", nullptr, std::move(state)}; }

// Adds a state check to an expectation made by fires, for responses that both pass a record to a
// slot and keep it. A check already present is replaced.
Expect withState(Expect e, std::function<bool(const MemoryLinkState&)> state) {
    e.state = std::move(state);
    return e;
}

struct Version {
    Wire wire;
    Expect expect;
    std::size_t slack = 0;  // this many more bytes are ignored by the layout
};

// Arguments go by position, so a case that needs extra must also give a key and a preset. The wide
// "122" case passes nullptr as its preset for this reason.
struct Case {
    Case(std::string c, std::vector<Version> v, std::string k = "d", std::function<void(MemoryLinkState&)> p = {},
         std::function<void(velmora::sfs2x::SFSObject&)> e = {})
        : command(std::move(c)), versions(std::move(v)), key(std::move(k)), preset(std::move(p)), extra(std::move(e)) {}
    std::string command;
    // Must not be empty, since the test takes back() as the payload to cut. Each earlier version
    // must be a byte prefix of it, so layouts that differ in an early byte need separate cases, as
    // "79" and "731" have.
    std::vector<Version> versions;  // shortest first; the last is the full payload
    std::string key;
    // Runs on a fresh state before the test takes its snapshot, so what it sets counts as
    // unchanged when a cut payload is dropped.
    std::function<void(MemoryLinkState&)> preset;
    // Runs after the payload has been put into the parameters, so it can add other keys beside it.
    std::function<void(velmora::sfs2x::SFSObject&)> extra;
};

// Lists read "until the end": one version per number of entries, after a fixed head.
template <typename Record, typename Entry>
std::vector<Version> upTo(const Wire& head, const std::vector<Entry>& entries,
                          std::function<void(Wire&, const Entry&)> write,
                          std::function<Expect(std::vector<Entry>)> expect) {
    // A list of N entries gives N + 1 versions, the first being the bare head with an empty list.
    // With the two players of "82", lengths that end after zero, one or two whole players are
    // accepted and those in between are dropped.
    std::vector<Version> versions;
    for (std::size_t n = 0; n <= entries.size(); ++n) {
        // Rebuilt from the head each time. The result still extends the previous version as long
        // as write appends the same bytes for the same entry, which the prefix check in the test
        // depends on.
        Wire w = head;
        for (std::size_t i = 0; i < n; ++i) write(w, entries[i]);
        versions.push_back({w, expect(std::vector<Entry>(entries.begin(), entries.begin() + n))});
    }
    return versions;
}

// The five groups all differ in content, so reading two of them in the wrong order gives an
// unequal record.
const CardHandData kHand{{1}, {2, 5}, {3}, {4, 1, 3}, {7, 9, 28}};
// Has three empty groups, so a hand with empty lists between filled ones is decoded too, and it
// shares no group with kHand, so the two hands of "20" cannot be mixed up unnoticed.
const CardHandData kOtherHand{{}, {11}, {}, {}, {12, 13}};

// The values make a wrong read visible: the silver amount has a fraction, extraInt is negative and
// the display name is not plain ASCII. Fields left unset here keep their defaults, and the cases
// that send more set them on their own copy.
UserData userBlock() {
    UserData u;
    u.userName = "player01";
    u.displayName = "Bạn Chắn";
    u.silver = 1500000.5;
    u.gold = 42;
    u.userId = 77001;
    u.extraInt = -5;
    u.level = 13;
    u.totalMatches = 300;
    u.wins = 120;
    return u;
}

// This field order is shared by "92", "95" and "96". "28" sends much the same fields in another
// order and writes them itself. Returning w lets a caller chain the bytes that follow the block.
Wire& writeUserBlock(Wire& w, const UserData& u) {
    return w.utf(u.userName).utf(u.displayName).f64(u.silver).f64(u.gold).i32(u.userId).i32(u.extraInt)
        .i16(u.level).i32(u.totalMatches).i32(u.wins);
}

// Most values depend on i, so two players in one payload differ and a swapped or repeated entry
// shows. Player 1 is ready with money 1234.5, player 2 is not ready and has 2469.
PlayerData seated(int i, bool revision) {
    PlayerData p;
    p.ready = i % 2 == 1;
    p.userName = "user" + std::to_string(i);
    p.displayName = "Tên " + std::to_string(i);
    p.seat = static_cast<uint8_t>(i);
    p.sfsId = 100 + i;
    p.userId = 5000 + i;
    p.money = 1234.5 * i;
    p.extraShort = -3;
    p.seatText = "ghế";
    p.level = static_cast<int16_t>(7 + i);
    p.tourPointsValue = -12.75 + i;
    // Not sent on the wire: it is expected to be derived from tourPointsValue by dropping the
    // fraction toward zero. For player 1, -12.75 + 1 is -11.75 and the expected short is -11,
    // where rounding down would give -12.
    p.tourPoints = static_cast<int16_t>(-12 + i);
    p.extraText = "x";
    // Above 127, so reading it as a signed byte would give a different value.
    p.extraByte = 200;
    // Set only when the payload carries it. Otherwise the field keeps its default and must stay so
    // after decoding.
    if (revision) p.revisionText = "rev";
    return p;
}

// The layout of one player in "25" and "82". "26" has its own writer, because it leaves out ready
// and level and adds two card texts.
void writeSeated(Wire& w, const PlayerData& p, bool revision) {
    Wire in;
    in.boolean(p.ready).utf(p.userName).utf(p.displayName).u8(p.seat).i32(p.sfsId).i32(p.userId).f64(p.money)
        .i16(p.extraShort).utf(p.seatText).i16(p.level).f64(p.tourPointsValue).utf(p.extraText).u8(p.extraByte);
    // Goes last inside the block, so the two layouts agree up to this point.
    if (revision) in.utf(p.revisionText);
    w.block16(in);
}

// Sets versionIOS to 9, the value under which the cases here send a revision text with each
// player. The second run of "25" sets 8 and sends none.
void preRevision9(MemoryLinkState& s) { s.gameConfig.versionIOS = 9; }

// A command may appear more than once when its payloads do not extend one another. The order of
// cases does not matter, since the test resets the state for each cut.
std::vector<Case> commandTable() {
    std::vector<Case> cases;

    // The wire has the text first and the code second, while the slot takes the code first. "13"
    // turns its two values round in the same way.
    cases.push_back({"err", {{Wire().utf("Bàn đầy").u8(7), fires("onErrorResponse", uint8_t{7}, std::string("Bàn đầy"))}}});

    {
        const UserData u = userBlock();
        Wire w;
        writeUserBlock(w, u);
        cases.push_back({"92", {{w, fires("onUserDataResponse", u)}}});
    }
    {
        UserData u = userBlock();
        u.preferredMoneyType = 1;
        u.activated = true;
        Wire w;
        // After the user block come a byte, two shorts and another byte. The expected record takes
        // just preferredMoneyType and activated from these, and the two nines appear nowhere in
        // it.
        writeUserBlock(w, u).u8(1).i16(9).i16(9).u8(1);
        cases.push_back({"96", {{w, firesAnd("onUserDataMeResponse", [u](const MemoryLinkState& s) {
                                     // With pmE preset to true, the money group is expected to be
                                     // 1, the same as preferredMoneyType. "95" sends no money type
                                     // and expects -1.
                                     return s.userDataMe == u && s.moneyGroup == 1;
                                 })}},
                         "d", [](MemoryLinkState& s) { s.gameConfig.pmE = true; }});
    }
    {
        UserData u = userBlock();
        u.activated = true;
        Wire w;
        // One byte after the block, against four values in "96": the activated flag alone.
        writeUserBlock(w, u).u8(1);
        cases.push_back({"95", {{w, firesAnd("onUserDataMeResponse", [u](const MemoryLinkState& s) {
                                     return s.userDataMe == u && s.moneyGroup == -1;
                                 })}}});
    }

    // Room data: the last ten bytes are never read as a player.
    for (bool revision : {true, false}) {
        RoomData r{5, 2, 15, {}};
        Wire head = Wire().u8(5).u8(2).u8(15);
        std::vector<Version> versions;
        Wire w = head;
        // The head is 3 bytes, so with a slack of 10 the lengths 3 to 13 all give a room without
        // players. From 14 until the first player's block is whole, nothing may fire.
        versions.push_back({w, fires("onRoomDataResponse", r), 10});
        for (int i = 1; i <= 2; ++i) {
            // The record and the bytes grow together, and each version copies both, so a version
            // always describes exactly the players written so far.
            r.players.push_back(seated(i, revision));
            writeSeated(w, r.players.back(), revision);
            versions.push_back({w, fires("onRoomDataResponse", r), 10});
        }
        cases.push_back({"25", versions, "d",
                         revision ? preRevision9 : [](MemoryLinkState& s) { s.gameConfig.versionIOS = 8; }});
    }

    cases.push_back({"82", upTo<int, PlayerData>(Wire(), {seated(1, true), seated(2, true)},
                                                 [](Wire& w, const PlayerData& p) { writeSeated(w, p, true); },
                                                 [](std::vector<PlayerData> ps) {
                                                     return fires("onGameSpectatorDataResponse", ps);
                                                 }),
                     "d", preRevision9});

    {
        PlayerData a = seated(1, true);
        // This layout carries neither ready nor level, so the values that seated gave them are put
        // back to what a decoded player holds.
        a.ready = false;
        a.level = 0;
        // The text sent for this is "[[1,2],[],[-3]]": the empty group in the middle is expected
        // to be left out of the record.
        a.takenGroups = {{1, 2}, {-3}};
        a.playedCards = {5, -6, 27};
        PlayerData b = seated(2, true);
        b.ready = false;
        b.level = 0;
        // The card lists travel as text and are passed in apart from the player, so a case can
        // send a text that is not a plain rendering of the expected lists.
        auto write = [](Wire& w, const PlayerData& p, const std::string& taken, const std::string& played) {
            Wire in;
            in.utf(p.userName).utf(p.displayName).u8(p.seat).i32(p.sfsId).i32(p.userId).f64(p.money)
                .i16(p.extraShort).utf(p.seatText).f64(p.tourPointsValue).utf(p.extraText).u8(p.extraByte)
                .utf(taken).utf(played).utf(p.revisionText);
            w.block16(in);
        };
        PlayingTableData d{true, 101, 23, {}};
        Wire w = Wire().boolean(true).i32(101).u8(23);
        std::vector<Version> versions{{w, fires("onGamePlayingDataResponse", d)}};
        write(w, a, "[[1,2],[],[-3]]", "[5,-6,27]");
        d.players.push_back(a);
        versions.push_back({w, fires("onGamePlayingDataResponse", d)});
        // Two spellings of nothing, "[]" and an empty text, must both give empty lists and must
        // not cause the player to be dropped.
        write(w, b, "[]", "");
        d.players.push_back(b);
        versions.push_back({w, fires("onGamePlayingDataResponse", d)});
        cases.push_back({"26", versions, "d", preRevision9});
    }

    {
        // Without the tail the record is expected as not resumed and with an empty hand. The first
        // version is 9 bytes; at 10 the flag is there but the hand is not, and as no version
        // covers that length, the payload must be dropped.
        StartGameData s{156, 101, 102, false, {}};
        Wire w = Wire().u8(156).i32(101).i32(102);
        std::vector<Version> versions{{w, fires("onStartGameDataResponse", s)}};
        s.resumed = true;
        s.hand = kHand;
        w.boolean(true).hand(kHand);
        versions.push_back({w, fires("onStartGameDataResponse", s)});
        cases.push_back({"4", versions});
    }

    cases.push_back({"71", {{Wire().u8(3), fires("onChooseStilt", uint8_t{3})}}});
    // The slot gets three values from two bytes: the 1 in the middle is not in the payload.
    cases.push_back({"73", {{Wire().u8(4).u8(9), fires("onChooseHost", uint8_t{4}, uint8_t{1}, uint8_t{9})}}});

    // Discard-like records: the hand is read only when more than five bytes remain.
    {
        BashData d{101, 17, 102, true, false, 3, {}};
        Wire w = Wire().i32(101).u8(17).i32(102).boolean(true).boolean(false).u8(3);
        // The fixed part is 12 bytes, so lengths 12 to 17 give the record with an empty hand. From
        // 18 on a hand is expected, and until it is complete nothing may fire. The next three
        // blocks follow the same pattern with heads of their own.
        std::vector<Version> versions{{w, fires("onUserBash", d), 5}};
        d.hand = kHand;
        w.hand(kHand);
        versions.push_back({w, fires("onUserBash", d)});
        cases.push_back({"8", versions});
    }
    {
        BashBackData d{101, 17, 103, true, 102, false, true, 2, {}};
        Wire w = Wire().i32(101).u8(17).i32(103).boolean(true).i32(102).boolean(false).boolean(true).u8(2);
        std::vector<Version> versions{{w, fires("onUserBashBack", d), 5}};
        d.hand = kHand;
        w.hand(kHand);
        versions.push_back({w, fires("onUserBashBack", d)});
        cases.push_back({"18", versions});
    }
    {
        HoldData d{101, 8, 9, 102, true, 4, {}};
        Wire w = Wire().i32(101).u8(8).u8(9).i32(102).boolean(true).u8(4);
        std::vector<Version> versions{{w, fires("onUserHold", d), 5}};
        d.hand = kHand;
        w.hand(kHand);
        versions.push_back({w, fires("onUserHold", d)});
        cases.push_back({"12", versions});
    }
    {
        PenetData d{101, 8, true, 1, {}};
        Wire w = Wire().i32(101).u8(8).boolean(true).u8(1);
        std::vector<Version> versions{{w, fires("onUserPenet", d), 5}};
        d.hand = kHand;
        w.hand(kHand);
        versions.push_back({w, fires("onUserPenet", d)});
        cases.push_back({"15", versions});
    }

    // The 255 would turn into -1 if the byte were read as signed.
    cases.push_back({"10", {{Wire().i32(101).u8(255).i32(102).boolean(false).boolean(true).u8(40).u8(6),
                             fires("onUserPick", PickData{101, 255, 102, false, true, 40, 6})}}});
    cases.push_back({"6", {{Wire().i32(101).i32(102).u8(5), fires("onUserForward", ForwardData{101, 102, 5})}}});
    cases.push_back({"99", {{Wire().i32(101).u8(2), fires("onUserWin", int32_t{101}, uint8_t{2})}}});

    {
        // The version without a tail expects empty ids. The tail is a count byte and that many
        // ints, so a cut after the count or between the ints drops the whole response, not just
        // the ids.
        CrestResponseData d{1, 101, -2, 12, 7, {1, 4}, {4}, "sai", "ok", {}};
        Wire w = Wire().u8(1).i32(101).i16(-2).i16(12).i32(7).counted({1, 4}).counted({4}).utf("sai").utf("ok");
        std::vector<Version> versions{{w, fires("onCrestResponse", d)}};
        d.ids = {5, -6};
        w.u8(2).i32(5).i32(-6);
        versions.push_back({w, fires("onCrestResponse", d)});
        cases.push_back({"24", versions});
    }
    {
        EndMatchData d{101, kHand, 9, {{102, kOtherHand}}};
        // The first hand is written group by group, because the byte 9 stands between its fourth
        // group and ca. The other player's hand follows a count byte and an id and is written in
        // one piece by hand().
        Wire w = Wire().i32(101).counted(kHand.thienKhai).counted(kHand.chan).counted(kHand.baDau)
                     .counted(kHand.que).u8(9).counted(kHand.ca).u8(1).i32(102).hand(kOtherHand);
        cases.push_back({"20", {{w, fires("onEndMatch", d)}}});
    }
    cases.push_back({"76", {{Wire().counted({3, 200}), fires("onEndMatchTie", std::vector<uint8_t>{3, 200})}}});
    // Ids and amounts alternate on the wire after the count, but the record holds them as two
    // parallel lists: 101 goes with -500 and 102 with 500.25.
    cases.push_back({"117", {{Wire().u8(2).i32(101).f64(-500).i32(102).f64(500.25),
                              fires("onEndMatchMoney", EndMatchMoneyData{{101, 102}, {-500, 500.25}})}}});
    cases.push_back({"13", {{Wire().utf("phạt").i32(101), fires("onPunishResponse", int32_t{101}, std::string("phạt"))}}});
    cases.push_back({"16", {{Wire().i32(5001).boolean(true), fires("onUserReadyResponse", int32_t{5001}, true)}}});
    // The amount belongs to the payload only when the flag is true, so a true flag cut off before
    // its amount fires nothing. The next case has a false flag as its whole payload and expects an
    // amount of 0.
    cases.push_back({"79", {{Wire().boolean(true).f64(2500), fires("onRoomDataGaResponse", true, 2500.0)}}});
    cases.push_back({"79", {{Wire().boolean(false), fires("onRoomDataGaResponse", false, 0.0)}}});
    cases.push_back({"32", {{Wire().i32(1000).u8(20).boolean(true).boolean(false).boolean(true),
                             fires("onTableResponse", GameTableData{1000, 20, true, false, true})}}});
    cases.push_back({"63", {{Wire().u8(1).hand(kHand).i16(-4),
                             fires("onGameMyReconnectDataResponse", GameReconnectData{1, kHand, -4})}}});
    cases.push_back({"68", upTo<int, UserReconnectData>(
                               Wire(), {{201, "user1", "t", 9}, {202, "user2", "", -1}},
                               [](Wire& w, const UserReconnectData& u) {
                                   w.i32(u.sfsId).utf(u.userName).utf(u.text2).i32(u.userInt);
                               },
                               [](std::vector<UserReconnectData> l) { return fires("onGameUserReconnectDataResponse", l); })});

    {
        LobbyTableData t1{9, true, true, 1, 0, 1, {{5001, 1000.5, "An"}, {5002, 20, "Bình"}}};
        LobbyTableData t2{10, false, false, 0, 3, 2, {}};
        cases.push_back({"30", upTo<int, LobbyTableData>(
                                   Wire().u8(2).i32(500), {t1, t2},
                                   [](Wire& w, const LobbyTableData& t) {
                                       Wire in;
                                       in.i32(t.tableInt).boolean(t.tableFlag).boolean(t.rule411).u8(t.hasGa)
                                           .u8(t.tableByte).u8(t.tableNumber);
                                       // Each player is preceded by a short of -1 that has no
                                       // place in the expected record.
                                       for (const auto& p : t.players) in.i16(-1).i32(p.userId).f64(p.money).utf(p.displayName);
                                       w.block16(in);
                                   },
                                   [](std::vector<LobbyTableData> ts) {
                                       LobbyListTable l{2, 500, ts};
                                       // The same list must reach both the slot and the stored
                                       // tableList, also when no table follows the head.
                                       return withState(fires("onTableDataResponse", l),
                                                        [l](const MemoryLinkState& s) { return s.tableList == l; });
                                   })});
    }
    cases.push_back({"k", upTo<int, LobbyRoomType>(
                              Wire().boolean(true), {{1, "g1b", "cho1", "Bàn 1"}, {2, "g2b", "cho2", "Bàn 2"}},
                              [](Wire& w, const LobbyRoomType& t) { w.u8(t.code).utf(t.prefix).utf(t.roomTypeName).utf(t.title); },
                              [](std::vector<LobbyRoomType> ts) {
                                  LobbyListRoomType l{true, ts};
                                  return withState(fires("onRoomTypeDataResponse", l), [l](const MemoryLinkState& s) {
                                      // Expected for each version, even the one without room
                                      // types, so the group has to follow from the head and not
                                      // from an entry.
                                      return s.roomTypes == l && s.moneyGroup == 1;
                                  });
                              })});
    {
        UserData a = userBlock();
        a.sfsId = 301;
        UserData b = a;
        b.userName = "other";
        b.sfsId = 302;
        cases.push_back({"28", upTo<int, UserData>(
                                   Wire(), {a, b},
                                   [](Wire& w, const UserData& u) {
                                       Wire in;
                                       // Unlike writeUserBlock, the display name comes last, after
                                       // sfsId, and each user is wrapped in a block of its own.
                                       in.utf(u.userName).f64(u.silver).f64(u.gold).i32(u.userId).i32(u.extraInt)
                                           .i16(u.level).i32(u.totalMatches).i32(u.wins).i32(u.sfsId).utf(u.displayName);
                                       w.block16(in);
                                   },
                                   [](std::vector<UserData> us) { return fires("onLobbyUserResponse", us); })});
    }
    // The first text is read past: the expected record begins with the 3 that follows it.
    cases.push_back({"40", {{Wire().utf("dropped").i32(3).f64(1000).u8(1).utf("a").utf("g1b4").utf("b").utf("Chủ bàn"),
                             fires("onInviteDataResponse", InviteData{3, 1000, 1, "a", "g1b4", "b", "Chủ bàn"})}}});
    {
        TableReconnectData t{"g1b4", "quay lại"};
        cases.push_back({"61", {{Wire().utf(t.roomName).utf(t.reconnectText),
                                 withState(fires("onTableReconnectDataResponse", t),
                                           [t](const MemoryLinkState& s) { return s.tableReconnect == t; })}}});
    }
    {
        auto entry = [](const RankData& r) {
            Wire in;
            in.utf(r.name).f64(r.money).i32(r.rankInt1).i32(r.rankInt2);
            return in;
        };
        RankData r1{"A", 10, 2, 1}, r2{"B", 20, 4, 3}, r3{"C", 30, 6, 5};
        Wire l1, l2;
        // Two framed lists with separately framed entries inside. The case has a single version,
        // so a payload that ends after the first list is dropped and not delivered as half a
        // ranking.
        l1.block8(entry(r1)).block8(entry(r2));
        l2.block8(entry(r3));
        cases.push_back({"45", {{Wire().block16(l1).block16(l2),
                                 fires("onRankDataResponse", std::vector<std::vector<RankData>>{{r1, r2}, {r3}})}}});
    }
    cases.push_back({"715", upTo<int, RankWinData>(
                                Wire(), {{1, "A", 2, "x", "y"}, {3, "B", 4, "", "z"}},
                                [](Wire& w, const RankWinData& r) {
                                    w.i32(r.rankWinInt1).utf(r.name).i32(r.rankWinInt2).utf(r.rankWinText1).utf(r.rankWinText2);
                                },
                                [](std::vector<RankWinData> l) { return fires("onRankWinDataResponse", l); })});
    // Neither value of the head is in the expected list, but both must be present before even an
    // empty list is accepted.
    cases.push_back({"714", upTo<int, PlayLogData>(
                                Wire().i32(99).u8(1), {{"a", "b", 1, -200.5, 2}, {"c", "d", 3, 100, 4}},
                                [](Wire& w, const PlayLogData& l) {
                                    w.utf(l.logText1).utf(l.logText2).i32(l.logInt1).f64(l.money).i32(l.logInt2);
                                },
                                [](std::vector<PlayLogData> l) { return fires("onPlayLogDataResponse", l); })});
    // The leading 2 does not fix the number of entries: the same head is accepted with none, one
    // or two matches after it.
    cases.push_back({"730", upTo<int, KeptMatchData>(
                                Wire().i16(2), {{17, 1700000000, "NhaTranh", "g1b4", "ABCDEFGHJK", -2500}, {0, 0, "", "", "", 0}},
                                [](Wire& w, const KeptMatchData& m) {
                                    w.i64(m.id).i64(m.ended).utf(m.zone).utf(m.room).utf(m.shareCode).f64(m.moved);
                                },
                                [](std::vector<KeptMatchData> l) { return fires("onKeptMatchesResponse", l); })});
    // The record, or the reason it is not given: two layouts after the first byte.
    cases.push_back({"731", {{Wire().boolean(false).utf("Mã chia sẻ không hợp lệ."),
                              fires("onMatchRecordResponse", MatchRecordReply{false, "", "Mã chia sẻ không hợp lệ."})}}});
    // The int is the length in bytes of the text that follows, 7 for {"v":2}. With only six of
    // those bytes present nothing may fire.
    cases.push_back({"731", {{Wire().boolean(true).i32(7).raw({'{', '"', 'v', '"', ':', '2', '}'}),
                              fires("onMatchRecordResponse", MatchRecordReply{true, R"({"v":2})", ""})}}});
    cases.push_back({"122", upTo<int, ShopHistoryData>(
                                Wire().i32(2), {{7, 70000, 8, 9, 1, "thẻ", "t1", "t2", "d"}, {250, 3, 1, 2, 5, "p", "", "", ""}},
                                [](Wire& w, const ShopHistoryData& h) {
                                    // In this narrow form the order id and the two history ints
                                    // are single bytes. The 250 in the second entry needs them to
                                    // be read as unsigned.
                                    w.u8(static_cast<uint8_t>(h.orderId)).u8(static_cast<uint8_t>(h.historyInt1)).i32(h.secondId)
                                        .utf(h.product).u8(static_cast<uint8_t>(h.historyInt2)).u8(h.status)
                                        .utf(h.exchangeTime).utf(h.deliveryTime).utf(h.detail);
                                },
                                [](std::vector<ShopHistoryData> l) { return fires("onShopHistoryDataResponse", l); })});
    // The wide form under "dd" wins over "d".
    cases.push_back({"122",
                     upTo<int, ShopHistoryData>(
                         Wire(), {{70001, 8, 900, 901, 2, "vàng", "t1", "t2", "d"}},
                         [](Wire& w, const ShopHistoryData& h) {
                             // Here the order id and both history ints are full ints, and values
                             // such as 70001, 900 and 901 would not survive a single byte.
                             w.i32(h.orderId).i32(h.historyInt1).i32(h.secondId).utf(h.product).i32(h.historyInt2)
                                 .u8(h.status).utf(h.exchangeTime).utf(h.deliveryTime).utf(h.detail);
                         },
                         [](std::vector<ShopHistoryData> l) { return fires("onShopHistoryDataResponse", l); }),
                     "dd", nullptr, [](velmora::sfs2x::SFSObject& p) { p.PutByteArray("d", std::vector<uint8_t>{1}); }});
    cases.push_back({"120", upTo<int, ShopItemData>(
                                Wire(), {{1, "Thẻ 10k", 100, 90, 1, "http://x/1.png", 0}, {2, "Áo", 5, 0, 2, "", -1}},
                                [](Wire& w, const ShopItemData& s) {
                                    w.u8(s.itemId).utf(s.name).i32(s.price).i32(s.secondPrice).i16(s.itemType)
                                        .utf(s.imageUrl).i16(s.itemShort);
                                },
                                [](std::vector<ShopItemData> l) { return fires("onShopItemsDataResponse", l); })});
    cases.push_back({"121", {{Wire().utf("đã đổi"), fires("onExchangeItemResponse", std::string("đã đổi"))}}});
    cases.push_back({"718", {{Wire().u8(4), fires("onNewMailResponse", uint8_t{4})}}});
    cases.push_back({"719", upTo<int, MailData>(
                                Wire().i32(1), {{11, "admin", "two", "three", true}, {12, "b", "", "", false}},
                                [](Wire& w, const MailData& m) {
                                    // The read flag and mailText2 come after mailText3, so the
                                    // wire does not follow the numbering of the text fields.
                                    w.i32(m.mailId).utf(m.mailSender).utf(m.mailText3).boolean(m.isRead).utf(m.mailText2);
                                },
                                [](std::vector<MailData> l) { return fires("onListMailDataResponse", l); })});
    // Three lengths are accepted: no bytes, the id alone, and the id with its text. The first two
    // both fire with an empty string, while a cut inside the id or the text fires nothing.
    cases.push_back({"720", {{Wire(), fires("onMailContentResponse", std::string())},
                             {Wire().i32(11), fires("onMailContentResponse", std::string())},
                             {Wire().i32(11).utf("Xin chào"), fires("onMailContentResponse", std::string("Xin chào"))}}});
    cases.push_back({"124", upTo<int, NewsData>(
                                Wire().i32(0), {{1, "Tin", "a", "b", 2, "c"}, {3, "", "", "", 0, ""}},
                                [](Wire& w, const NewsData& n) {
                                    w.u8(n.newsKind).utf(n.newsTitle).utf(n.newsText2).utf(n.newsText3).u8(n.newsByte).utf(n.newsText4);
                                },
                                [](std::vector<NewsData> l) { return fires("onNewsDataResponse", l); })});
    cases.push_back({"213", upTo<int, EventData>(
                                Wire(), {{1, "Sự kiện", "x"}, {2, "", "y"}},
                                [](Wire& w, const EventData& e) { w.u8(e.eventKind).utf(e.eventText1).utf(e.eventText2); },
                                [](std::vector<EventData> l) {
                                    return withState(fires("onListEventDataResponse", l), [l](const MemoryLinkState& s) {
                                        // The ticker value must be 1500 for each version, the
                                        // empty list included, although no payload here contains
                                        // that number.
                                        return s.events == l && s.eventTickerValue == 1500;
                                    });
                                })});
    cases.push_back({"777", {{Wire().i32(123456789), fires("onCofferMoneyResponse", int32_t{123456789})}}});
    cases.push_back({"717", upTo<int, CofferWinnerData>(
                                Wire(), {{1, "An", 2, "a", "b", 9e6}, {3, "Bình", 4, "", "", 0.5}},
                                [](Wire& w, const CofferWinnerData& c) {
                                    w.i32(c.cofferInt1).utf(c.cofferName).i32(c.cofferInt2).utf(c.cofferText2)
                                        .utf(c.cofferText3).f64(c.amount);
                                },
                                [](std::vector<CofferWinnerData> l) { return fires("onCofferHistoryResponse", l); })});
    // The flag is preset to true so that the change to false can be seen. No slot fires, so the
    // state is the only evidence.
    cases.push_back({"778", {{Wire().boolean(false), storesOnly([](const MemoryLinkState& s) { return !s.gameConfig.pmE; })}},
                     "d", [](MemoryLinkState& s) { s.gameConfig.pmE = true; }});
    {
        // The expected result of a JSON text: "1" becomes true and the comma-separated values
        // become three strings. The log address is not in the payload, so it has to come from the
        // client's own code.
        DynamicConfig c;
        c.received = true;
        c.clientLog = true;
        c.clientLogUrl = "http://127.0.0.1:8899/qvx/client-log?data=";
        c.cashValues = {"10000", "20000", "50000"};
        cases.push_back({"801", {{Wire().utf(R"({"CLIENT_LOG":"1","CASH_VALUE":"10000,20000,50000"})"),
                                  firesAnd("onDynamicConfigReceived",
                                           [c](const MemoryLinkState& s) { return s.dynamicConfig == c; })}}});
    }
    {
        TourInfo t;
        t.tourByte1 = 1;
        // Each int is its field's number plus ten, so a value that lands in the wrong field shows.
        // On the wire tourInt4 is not in sequence: it comes after the name, behind tourInt8.
        t.tourInt1 = 11, t.tourInt2 = 12, t.tourInt3 = 13, t.tourInt5 = 15, t.tourInt6 = 16, t.tourInt7 = 17;
        t.tourByte2 = 2;
        t.time1 = 1.7e9, t.time2 = 1.7e9 + 3600, t.time3 = 3, t.time4 = 4, t.time5 = 5, t.time6 = 6, t.time7 = 7, t.time8 = 8;
        t.enabled = true;
        t.tourFlag2 = false;
        t.name = "Giải Quan Văn";
        t.tourInt8 = 18, t.tourInt4 = 14;
        t.tourFlag3 = true;
        Wire w = Wire().i16(0).u8(1).i32(11).i32(12).i32(13).i32(15).i32(16).i32(17).u8(2);
        for (double d : {t.time1, t.time2, t.time3, t.time4, t.time5, t.time6, t.time7, t.time8}) w.f64(d);
        // The last double is not part of the tour record: it must end up as the state's
        // serverTime. The short that opens the payload is not in the record either.
        w.boolean(true).boolean(false).utf(t.name).i32(18).i32(14).boolean(true).f64(1.7e9 + 60);
        cases.push_back({"806", {{w, withState(fires("onTourInfoResponse", t), [t](const MemoryLinkState& s) {
                                      return s.tourInfo == t && s.serverTime == 1.7e9 + 60;
                                  })}}});
    }
    {
        auto player = [](Wire& w, const TourPlayer& p) {
            Wire in;
            // Here tourPlayerInt2 is sent before tourPlayerInt1 and there is no text. "461" sends
            // them the other way round and adds the text, so the two layouts cannot share one
            // writer.
            in.i32(p.playerId).utf(p.playerName).i32(p.tourPlayerInt2).i32(p.tourPlayerInt1);
            w.block8(in);
        };
        TourRoom r1{"tour1", {{1, 10, 20, "A", ""}, {2, 11, 21, "B", ""}}};
        TourRoom r2{"tour2", {}};
        cases.push_back({"46", upTo<int, TourRoom>(
                                   Wire(), {r1, r2},
                                   [player](Wire& w, const TourRoom& r) {
                                       Wire in;
                                       in.utf(r.roomName);
                                       // No count is written: the players run to the end of the
                                       // room's block, and the second room shows that there may be
                                       // none.
                                       for (const auto& p : r.players) player(in, p);
                                       w.block16(in);
                                   },
                                   [](std::vector<TourRoom> l) { return fires("onTopTourPlayersResponse", l); })});
    }
    cases.push_back({"461", upTo<int, TourPlayer>(
                                Wire(), {{1, 10, 20, "A", "t"}, {2, 11, 21, "B", ""}},
                                [](Wire& w, const TourPlayer& p) {
                                    Wire in;
                                    in.i32(p.playerId).utf(p.playerName).i32(p.tourPlayerInt1).i32(p.tourPlayerInt2).utf(p.tourPlayerText);
                                    w.block8(in);
                                },
                                [](std::vector<TourPlayer> l) { return fires("onListTourPlayersResponse", l); })});
    cases.push_back({"kk", {{Wire().utf("tour3"), fires("onTourRoomToJoin", std::string("tour3"))}}});
    cases.push_back({"88", {{Wire().u8(1), withState(fires("onRegisterTour", true),
                                                     [](const MemoryLinkState& s) { return s.tourRegistered; })}}});
    // The order text is expected to be added to paymentsAnswered, and no slot may fire.
    cases.push_back({"716", {{Wire().utf("order7"), storesOnly([](const MemoryLinkState& s) {
                                  return s.paymentsAnswered == std::vector<std::string>{"order7"};
                              })}}});
    {
        TourWinner w1{1, 2, 3, 4, 5, 6, 7, "a", "b", "c", "d", 1e6};
        TourAward a1{1, "Giải nhất", {w1}};
        TourAward a2{2, "Giải nhì", {}};
        cases.push_back({"462", upTo<int, TourAward>(
                                    Wire(), {a1, a2},
                                    [](Wire& w, const TourAward& a) {
                                        Wire in;
                                        in.i32(a.awardId).utf(a.awardTitle);
                                        for (const auto& x : a.winners) {
                                            Wire e;
                                            // The numbered fields are interleaved: three ints,
                                            // three texts, the other four ints, the prize and at
                                            // last the fourth text.
                                            e.i32(x.winnerInt1).i32(x.winnerInt2).i32(x.winnerInt3).utf(x.winnerText1)
                                                .utf(x.winnerText2).utf(x.winnerText3).i32(x.winnerInt4).i32(x.winnerInt5)
                                                .i32(x.winnerInt6).i32(x.winnerInt7).f64(x.prize).utf(x.winnerText4);
                                            in.block8(e);
                                        }
                                        w.block16(in);
                                    },
                                    [](std::vector<TourAward> l) { return fires("onTourWinnersResponse", l); })});
    }
    cases.push_back({"197", {{Wire().i32(3), fires("onTourRoomMatch", int32_t{3})}}});
    cases.push_back({"463", {{Wire().i32(30), fires("onTourTimeWaitPlayer", int32_t{30})}}});

    // Zone list: the sections only frame the entries.
    {
        const ZoneData authen{1, "Authen", "Đăng nhập", "127.0.0.1", 9933, 0, 0};
        const ZoneData nha{2, "NhaTranh", "Nhà tranh", "127.0.0.1", 9934, 1, 2};
        const ZoneData nhaQ{2, "NhaTranhQuan", "Nhà tranh", "127.0.0.2", 9935, 1, 2};
        auto entry = [](Wire& w, const ZoneData& z) {
            w.u8(z.kind).utf(z.name).utf(z.caption).utf(z.host).i32(z.port).u8(z.extra1).u8(z.extra2);
        };
        Wire s1, s2;
        entry(s1, authen);
        entry(s1, nha);
        entry(s2, nhaQ);
        auto table = [](ZoneTable t) {
            return firesAnd("onConfigZoneReceived", [t](const MemoryLinkState& s) { return s.zoneTable == t; });
        };
        Wire w;
        // An empty payload is valid here and still fires, with both zone lists empty.
        std::vector<Version> versions{{w, table({{}, {}})}};
        w.block16(s1);
        // Authen is sent first but expected last, and in both lists. NhaTranh goes to the first
        // list only, so at this point the second holds nothing but Authen.
        versions.push_back({w, table({{nha, authen}, {authen}})});
        w.block16(s2);
        // NhaTranhQuan goes to the second list, ahead of Authen, and the first list stays as it
        // was.
        versions.push_back({w, table({{nha, authen}, {nhaQ, authen}})});
        cases.push_back({"118", versions});
    }
    return cases;
}

class ResponseTableTest : public NetFixture {};

bool isPrefix(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // The size test must come first: std::equal reads as many elements from b as a has and would
    // run past the end of a shorter b. Equal vectors count as a prefix, so the full version passes
    // against itself.
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

TEST_F(ResponseTableTest, EveryCommandDecodesAndEveryCutIsDroppedOrLosesOnlyItsOptionalTail) {
    // Needed before the first response, since the checks below judge each response by what was
    // recorded in fired.
    recordEverySlot();
    const auto cases = commandTable();
    std::set<std::string> covered;
    for (const auto& c : cases) {
        covered.insert(c.command);
        const auto& full = c.versions.back().wire.bytes();
        // Guards the table itself: if a version were not a prefix, a cut of the full payload would
        // be compared with an expectation for different bytes.
        for (const auto& v : c.versions) ASSERT_TRUE(isPrefix(v.wire.bytes(), full)) << c.command;

        // Starts at an empty payload and includes the full length, so both ends are tested as
        // well.
        for (std::size_t length = 0; length <= full.size(); ++length) {
            SCOPED_TRACE("command " + c.command + " cut at " + std::to_string(length) + " of " +
                         std::to_string(full.size()));
            // A fresh state for each cut keeps data stored by one length from satisfying the check
            // of the next. The snapshot is taken after the preset, so preset values are not
            // mistaken for changes.
            state = MemoryLinkState{};
            if (c.preset) c.preset(state);
            const MemoryLinkState before = state;
            fired.clear();

            auto params = withD(std::vector<uint8_t>(full.begin(), full.begin() + length), c.key);
            if (c.extra) c.extra(*params);
            response->onExtensionResponse(c.command, params);

            // The last matching version wins. For "8", length 17 lies within 12 plus 5 and finds
            // the record without a hand, while length 18 finds none and stays null.
            const Version* accepted = nullptr;
            for (const auto& v : c.versions)
                if (length >= v.wire.size() && length <= v.wire.size() + v.slack) accepted = &v;
            if (!accepted) {
                EXPECT_TRUE(fired.empty()) << ::testing::PrintToString(firedSlots());
                // A dropped payload must leave no trace: a parser that stores the first fields
                // before it finds the rest missing fails here, even if it fires nothing.
                EXPECT_TRUE(state == before);
                continue;
            }
            const Expect& e = accepted->expect;
            if (e.slot.empty()) {
                EXPECT_TRUE(fired.empty());
            } else {
                // Exactly one slot may fire. This has to be an ASSERT, because the next line reads
                // fired[0], which does not exist when nothing was recorded.
                ASSERT_EQ(firedSlots(), std::vector<std::string>{e.slot});
                EXPECT_TRUE(e.args(fired[0].args)) << "wrong record";
            }
            if (e.state) {
                EXPECT_TRUE(e.state(state)) << "wrong state";
            }
        }
    }
    // Every parser of the table has a case, the ping apart (its own test).
    for (const auto& [command, parser] : response->handlers()) {
        if (command != "86") {
            EXPECT_TRUE(covered.count(command)) << "no case for " << command;
        }
    }
}

// A hostile server's lobby list of a hundred thousand tables, each with a thousand players, is read
// only as far as a lobby can use: its first tables, four players each.
TEST_F(ResponseTableTest, AnEndlessTableListIsCutWhereItIsRead) {
    recordEverySlot();
    // One table with a thousand players, each opened by the same short of -1 as in the "30" case.
    // It is built once and repeated for the whole list.
    Wire table;
    table.i32(1).boolean(false).boolean(false).u8(0).u8(0).u8(1);
    for (int p = 0; p < 1000; ++p) table.i16(-1).i32(p).f64(1).utf("x");
    Wire list;
    list.u8(255).i32(100);
    // Twice the limit, so the list stays too long if kMaxLobbyTables is changed. The cast keeps
    // the comparison with the int counter between signed values.
    for (int t = 0; t < 2 * static_cast<int>(kMaxLobbyTables); ++t) list.block16(table);
    response->onExtensionResponse("30", withD(list.bytes()));
    const auto got = only<LobbyListTable>("onTableDataResponse");
    // Stops here if the expected record was not delivered, since the checks below dereference it.
    ASSERT_TRUE(got);
    EXPECT_EQ(std::get<0>(*got).tables.size(), kMaxLobbyTables);
    // The limit on players applies within a table as well: 4 of the 1000 sent are kept, and the
    // table itself is not dropped.
    EXPECT_EQ(std::get<0>(*got).tables.front().players.size(), 4u);
}

}  // namespace
