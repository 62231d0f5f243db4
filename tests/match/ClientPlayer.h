/*
 * Requests go out through one catalogue object, and the handlers that bind() sets on the hub take
 * in the decoded replies. A handler first records what arrived, then updates the small picture of
 * the game (own id, hand, face-up card), and then may send the next move, so one reply leads to
 * the next request. Those handlers depend on pumpUntil being called: between calls the player
 * answers nothing. A test enters a zone, sits at a table, asks to be ready, and then pumps until
 * the record it wants is there. Raw and decoded counts are kept apart so that the two can be
 * compared at the end.
 */
#pragma once
// A player made of the client's own link (connector, event pump, response dispatcher, hub and
// request catalogue) that answers its own turns from the records it decodes, as a simple player
// would: penet when offered, win when offered, take a chắn, else draw or pass, discard a single.

#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "platform/sfs2x/SmartFox.h"
#include "server/rules/Hand.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velmora::server::testing {

namespace rules = velmora::server::rules;

// The client API's client, counting the extension responses before the pump sees them, so a
// response the dispatcher drops as malformed shows up as a difference.
class CountingClient : public SFSClient {
 public:
  // Holds references only, so the map and mutex must outlive this client and any callback still
  // running in it.
  explicit CountingClient(std::map<std::string, int>& raw, std::mutex& m) : raw_(raw), m_(m) {}
  void ThreadSafeMode(bool enabled) override { fox_.ThreadSafeMode(enabled); }
  void ForceIPv6(bool enabled) override { fox_.ForceIPv6(enabled); }
  void SetEncryption(const sfs2x::EncryptionSettings& settings) override { fox_.SetEncryption(settings); }
  void AddEventListener(std::string_view type, sfs2x::EventListener listener) override {
    if (type != sfs2x::SFSEvent::EXTENSION_RESPONSE) return fox_.AddEventListener(type, std::move(listener));
    fox_.AddEventListener(type, [this, listener = std::move(listener)](const sfs2x::SFSEvent& e) {
      // An event without a string "cmd" is not counted, but it still reaches the listener.
      if (const auto* cmd = e.Find<std::string>("cmd")) {
        // The lock covers the increment alone and is released before the listener runs, so
        // dispatching never holds up a reader of the counts.
        std::lock_guard lock(m_);
        ++raw_[*cmd];
      }
      listener(e);
    });
  }
  void Connect(const std::string& host, int32_t port) override { fox_.Connect(host, static_cast<std::uint16_t>(port)); }
  void Send(const std::shared_ptr<sfs2x::IRequest>& request) override { fox_.Send(request); }
  void EnableLagMonitor(bool enabled, int intervalSeconds) override { fox_.EnableLagMonitor(enabled, intervalSeconds); }
  bool IsConnected() const override { return fox_.IsConnected(); }
  void Disconnect() override { fox_.Disconnect(); }

 private:
  sfs2x::SmartFox fox_;
  std::map<std::string, int>& raw_;
  std::mutex& m_;
};

// The groups are filled by position, so this order must match the field order of HandGroups. The
// result is a count per card, which is how the rest of the player looks cards up.
inline rules::Counts countsOf(const CardHandData& h) {
  rules::HandGroups g{h.thienKhai, h.chan, h.baDau, h.ca, h.que};
  return g.counts();
}

// The constructor installs this object's link state through a static call and the destructor
// installs null, so keep one player alive at a time. The handlers capture `this`, so the object
// must stay where it was built; the mutex member already rules out copying and moving.
class ClientPlayer {
 public:
  explicit ClientPlayer(std::string name) : name_(std::move(name)) {
    state_.gameConfig.versionIOS = 9;
    LinkState::install(&state_);
    // Each client the factory makes counts into the same map, so the totals carry on if the
    // connector asks for another one.
    connector_.setClientFactory([this] { return std::make_shared<CountingClient>(raw_, rawMutex_); });
    bind();
  }
  ~ClientPlayer() {
    // Disconnects while the link state is still installed, and only then clears the pointer,
    // because state_ dies with this object.
    connector_.Disconnect();
    LinkState::install(nullptr);
  }

  // Pumps events on this thread until `done` holds or the time is up.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // Tested before pumping, so a condition that already holds returns at once and leaves queued
      // events for the next call.
      if (done()) return true;
      // Sleeps only when nothing is queued, so a backlog is worked off without a pause between
      // passes.
      if (pump_.pendingCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pump_.ProcessEvents();
    }
    // Catches a condition that the last pass made true just as the time ran out.
    return done();
  }

  // Login is sent only after the connection is reported. Success means a lobby was joined, which
  // onJoinRoom recognises by the room's name; each of the two waits has its own ten seconds.
  bool enterZone(std::uint16_t port, const std::string& zone, const std::string& digest) {
    request_.Connect("127.0.0.1", port);
    if (!pumpUntil([&] { return connected_; }, std::chrono::seconds(10))) return false;
    request_.LoginZone(name_, digest, zone);
    return pumpUntil([&] { return !lobby_.empty(); }, std::chrono::seconds(10));
  }

  // Joining is not enough: the id must also be known, since the handlers compare it with the ids
  // in each record to tell whose turn it is. It is learnt from the player list in a "25" or "26"
  // record.
  bool sitAt(const std::string& table, bool fresh = true) {
    request_.RequestJoinRoom(table, fresh);
    return pumpUntil([&] { return room_ == table && mySfs_ != 0; }, std::chrono::seconds(10));
  }

  // Returns a copy taken under the lock, because the counting may go on in another thread while
  // the caller reads.
  std::map<std::string, int> rawCounts() {
    std::lock_guard lock(rawMutex_);
    return raw_;
  }

  // What the player saw.
  std::map<std::string, int> decoded;
  std::vector<RoomData> roomData;
  std::optional<StartGameData> start;
  std::optional<CrestResponseData> verdict;
  std::optional<std::vector<uint8_t>> tie;
  std::optional<EndMatchMoneyData> money;
  std::optional<EndMatchData> end;
  std::optional<std::pair<bool, double>> ga;  // the table's pot: on, amount
  std::vector<PlayingTableData> snapshots;
  std::optional<TableReconnectData> comeBack;
  std::vector<GameReconnectData> reconnects;
  std::vector<uint8_t> stiltCounts;  // from every draw, in order
  // Counts wins, penets, discards, answers, takes, passes and draws as they are sent, whether or
  // not the server accepts them. The choices made before the first discard are not included.
  int myMoves = 0;
  // Once set it stays set, and the turn handlers go on recording but send no more moves.
  bool punished = false;
  std::string trace;  // the turn records seen and the moves sent, for failure messages
  // Replaced whole from the hands the server sends, never reduced when a move is sent. After a
  // discard it still holds the old card until the player's own "8" record arrives.
  rules::Counts hand{};
  int32_t mySfs() const { return mySfs_; }
  SFSRequest& request() { return request_; }
  SFSConnector& connector() { return connector_; }
  std::vector<std::string> chat;  // public messages heard, in order
  // When false, the handlers still record everything but the test must send each move itself.
  bool autoPlay = true;
  // Each move on the table as it arrived: its record, who, the card, and this player's hand
  // when the record carried it.
  struct Seen {
    std::string command;
    int32_t sfsId = 0;
    int card = 0;
    std::optional<rules::Counts> hand;
    std::optional<CardHandData> groups;  // the same hand as the server grouped it
  };
  std::vector<Seen> seen;
  std::optional<std::vector<KeptMatchData>> kept;
  std::optional<MatchRecordReply> fetched;

 private:
  void bind();
  void note(const std::string& what) { trace += what + "\n"; }
  void discard(bool answer);
  void takeOrElse(uint8_t card, bool passInstead);
  int handCount() const { return rules::countCards(hand); }

  std::string name_;
  MemoryLinkState state_;
  EventHandler hub_;
  SFSResponse response_;
  SFSRequest request_;
  SFSGEvent pump_;
  // The client's network thread counts into these until the connector is gone: keep them before it.
  std::map<std::string, int> raw_;
  std::mutex rawMutex_;
  SFSConnector connector_;
  bool connected_ = false;
  std::string lobby_, room_;
  int32_t mySfs_ = 0;
  // Kept from the "4" record because the later "71" and "73" handlers are not told who chooses or
  // who starts.
  int32_t chooser_ = 0, firstTurn_ = 0;
  uint8_t stilt_ = 0;
  uint8_t live_ = 0;  // the face-up card that may still be taken
};

inline void ClientPlayer::bind() {
  auto& h = hub_;
  h.onConnected = [this] { connected_ = true; };
  h.onPublicMessage = [this](int32_t, std::string text) { chat.push_back(std::move(text)); };
  h.onJoinRoom = [this](int32_t, std::string name) {
    // rfind with position 0 tests for a prefix: a name starting with "cho" counts as a lobby,
    // while "g1b1" only becomes the current room.
    if (name.rfind("cho", 0) == 0) lobby_ = name;
    room_ = name;
  };
  h.onRoomDataResponse = [this](RoomData r) {
    ++decoded["25"];
    for (const auto& p : r.players)
      if (p.userName == name_) mySfs_ = p.sfsId;
    roomData.push_back(std::move(r));
  };
  h.onUserReadyResponse = [this](int32_t, bool) { ++decoded["16"]; };
  h.onTableResponse = [this](GameTableData) { ++decoded["32"]; };
  h.onRoomDataGaResponse = [this](bool on, double amount) {
    ++decoded["79"];
    ga = {on, amount};
  };
  h.onGameSpectatorDataResponse = [this](std::vector<PlayerData>) { ++decoded["82"]; };
  h.onGamePlayingDataResponse = [this](PlayingTableData d) {
    ++decoded["26"];
    note("26 snapshot, turn " + std::to_string(d.turnSfsId));
    for (const auto& p : d.players)
      if (p.userName == name_) mySfs_ = p.sfsId;
    snapshots.push_back(std::move(d));
  };
  h.onGameMyReconnectDataResponse = [this](GameReconnectData d) {
    ++decoded["63"];
    hand = countsOf(d.hand);
    reconnects.push_back(std::move(d));
  };
  // Starts a chain: the chooser picks the stilt here, the "71" reply makes it pick the host pile,
  // and the "73" reply lets the first player discard.
  h.onStartGameDataResponse = [this](StartGameData s) {
    ++decoded["4"];
    hand = countsOf(s.hand);
    chooser_ = s.chooserSfsId;
    firstTurn_ = s.firstTurnSfsId;
    start = s;
    if (autoPlay && chooser_ == mySfs_) request_.RequestGameChooseStilt(3);
  };
  h.onChooseStilt = [this](uint8_t pile) {
    ++decoded["71"];
    stilt_ = pile;
    // The host pile must differ from the stilt pile: stilt 3 gives host 1, and stilt 1 gives host
    // 2.
    if (autoPlay && chooser_ == mySfs_) request_.RequestGameChooseHost(pile == 1 ? 2 : 1);
  };
  h.onChooseHost = [this](uint8_t, uint8_t, uint8_t) {
    ++decoded["73"];
    // The first player opens with a discard and no draw, as it is the one dealt the twentieth
    // card.
    if (autoPlay && firstTurn_ == mySfs_) discard(false);
  };
  // This handler, the next one and the table reconnect handler store their reply without adding to
  // `decoded`, so their commands cannot be checked against the raw counts.
  h.onKeptMatchesResponse = [this](std::vector<KeptMatchData> list) { kept = std::move(list); };
  h.onMatchRecordResponse = [this](MatchRecordReply r) { fetched = std::move(r); };
  auto saw = [this](const char* command, int32_t who, int card, const CardHandData* h) {
    Seen s{command, who, card, {}, {}};
    // Other players' hands and empty ones are left out, so a set `hand` in Seen is always this
    // player's own.
    if (h && who == mySfs_ && !h->empty()) s.hand = countsOf(*h), s.groups = *h;
    seen.push_back(std::move(s));
  };
  // The handlers copy `saw` because it is local to bind() and they run after bind() has returned.
  h.onUserBash = [this, saw](BashData d) {
    saw("8", d.sfsId, d.card, &d.hand);
    ++decoded["8"];
    note("8 by " + std::to_string(d.sfsId) + " card " + std::to_string(d.card) + " next " + std::to_string(d.nextSfsId));
    live_ = d.card;
    if (d.sfsId == mySfs_ && !d.hand.empty()) hand = countsOf(d.hand);
    if (!autoPlay || punished) return;
    // Win and penet are tested before the turn, since they may be offered when someone else is
    // next. Each returns at once, so a record gets one move at most.
    if (d.canPenetWin) return (void)(++myMoves, note("-> win"), request_.RequestGameWin());
    if (d.canPenet) return (void)(++myMoves, note("-> penet"), request_.RequestGamePenet());
    if (d.nextSfsId == mySfs_) takeOrElse(d.card, false);
  };
  h.onUserBashBack = [this, saw](BashBackData d) {
    saw("18", d.sfsId, d.card, &d.hand);
    ++decoded["18"];
    note("18 by " + std::to_string(d.sfsId) + " card " + std::to_string(d.card) + " next " +
         std::to_string(d.nextSfsId) + (d.passAllowed ? " pass" : ""));
    live_ = d.card;
    if (d.sfsId == mySfs_ && !d.hand.empty()) hand = countsOf(d.hand);
    if (!autoPlay || punished) return;
    if (d.canPenetWin) return (void)(++myMoves, note("-> win"), request_.RequestGameWin());
    if (d.canPenet) return (void)(++myMoves, note("-> penet"), request_.RequestGamePenet());
    // Passing needs both the server's permission and a card put down by someone else. If this
    // player laid the card and is also next, it draws even when passAllowed is true.
    if (d.nextSfsId == mySfs_) takeOrElse(d.card, d.passAllowed && d.sfsId != mySfs_);
  };
  h.onUserPick = [this, saw](PickData d) {
    saw("10", d.sfsId, d.card, nullptr);
    ++decoded["10"];
    note("10 by " + std::to_string(d.sfsId) + " card " + std::to_string(d.card) + " next " + std::to_string(d.nextSfsId));
    stiltCounts.push_back(d.stiltLeft);
    live_ = d.card;
    if (!autoPlay || punished) return;
    if (d.canWin) return (void)(++myMoves, note("-> win"), request_.RequestGameWin());
    if (d.canPenet) return (void)(++myMoves, note("-> penet"), request_.RequestGamePenet());
    // The card has already been drawn from the stilt, so refusing it is a pass and not another
    // draw.
    if (d.nextSfsId == mySfs_) takeOrElse(d.card, true);
  };
  h.onUserHold = [this, saw](HoldData d) {
    saw("12", d.sfsId, d.tableCard, &d.hand);
    ++decoded["12"];
    note("12 by " + std::to_string(d.sfsId) + " card " + std::to_string(d.tableCard) + " next " + std::to_string(d.nextSfsId));
    // The taken card is off the table. Left set, it could be tried again when a later "6" record
    // falls back on live_.
    live_ = 0;
    if (d.sfsId == mySfs_ && !d.hand.empty()) hand = countsOf(d.hand);
    if (autoPlay && !punished && d.nextSfsId == mySfs_) discard(false);
  };
  h.onUserPenet = [this, saw](PenetData d) {
    saw("15", d.sfsId, d.card, &d.hand);
    ++decoded["15"];
    note("15 by " + std::to_string(d.sfsId) + " card " + std::to_string(d.card));
    live_ = 0;
    if (d.sfsId != mySfs_) return;
    if (!d.hand.empty()) hand = countsOf(d.hand);
    // The player who penets owes a card in return, so this goes out as an answer and comes back as
    // an "18" record. The hand is refreshed first because discard() chooses from it.
    if (autoPlay && !punished) discard(true);
  };
  h.onUserForward = [this, saw](ForwardData d) {
    saw("6", d.sfsId, 0, nullptr);
    ++decoded["6"];
    note("6 by " + std::to_string(d.sfsId) + " next " + std::to_string(d.nextSfsId));
    // A "6" record names no card, so the one remembered in live_ is used. If card 12 was drawn and
    // passed on, the next player takes it when holding a 12 and draws otherwise; with live_ at 0
    // it draws.
    if (autoPlay && !punished && d.nextSfsId == mySfs_) takeOrElse(live_, false);
  };
  h.onUserWin = [this](int32_t, uint8_t) { ++decoded["99"]; };
  h.onEndMatch = [this](EndMatchData d) {
    ++decoded["20"];
    if (autoPlay && d.winnerSfsId == mySfs_) request_.RequestGameWinCrest({});
    end = std::move(d);
  };
  h.onCrestResponse = [this](CrestResponseData d) {
    ++decoded["24"];
    verdict = std::move(d);
  };
  h.onEndMatchTie = [this](std::vector<uint8_t> cards) {
    ++decoded["76"];
    tie = std::move(cards);
  };
  h.onEndMatchMoney = [this](EndMatchMoneyData d) {
    ++decoded["117"];
    money = std::move(d);
  };
  h.onPunishResponse = [this](int32_t id, std::string) {
    ++decoded["13"];
    note("13 punished " + std::to_string(id));
    if (id == mySfs_) punished = true;
  };
  h.onTableReconnectDataResponse = [this](TableReconnectData d) { comeBack = std::move(d); };
  h.onGameUserReconnectDataResponse = [this](std::vector<UserReconnectData>) { ++decoded["68"]; };
}

// A single if there is one, else the lowest card held.
inline void ClientPlayer::discard(bool answer) {
  const auto groups = rules::arrangeHand(hand);
  int card = groups.que.empty() ? 0 : groups.que.front();
  // Zero means no single was found. The first kind in kKinds order with a count above zero is then
  // used, even if that breaks up a group.
  if (!card)
    for (auto k : rules::kKinds)
      if (hand[k]) {
        card = k;
        break;
      }
  ++myMoves;
  note(std::string("-> ") + (answer ? "answer " : "discard ") + std::to_string(card));
  if (answer) request_.RequestGameBashBack(static_cast<uint8_t>(card), 0);
  else request_.RequestGameBash(static_cast<uint8_t>(card), 0);
}

// Takes `card` with an identical hand card, else passes or draws.
inline void ClientPlayer::takeOrElse(uint8_t card, bool passInstead) {
  ++myMoves;
  // The checks run in this order so that `hand` is indexed only by a valid card. Two cards are
  // needed because a take uses one and must be followed by a discard: with 2 in hand one is left,
  // with 1 there would be none.
  if (card && rules::isCard(card) && hand[card] && handCount() >= 2) {
    note("-> take " + std::to_string(card));
    return request_.RequestGameHold(card, 0);
  }
  note(passInstead ? "-> pass" : "-> draw");
  if (passInstead) request_.RequestGameForward();
  else request_.RequestGamePick();
}

}  // namespace velmora::server::testing
