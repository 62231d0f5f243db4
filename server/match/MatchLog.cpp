/*
 * Turns a match's configuration and timed inputs into JSON text, reads that text back, and runs
 * the inputs through the rules engine again. toJson first writes the inputs, then writeView
 * replays them and adds what the seats showed. Reading takes in the configuration, start time,
 * inputs and seating but not the view, so the view has no effect on a replay. checkMatchRecords
 * joins both ends: for each stored row it reads the record and its settled money, replays, and
 * reports where they differ. The engine has to be started first and then given the inputs in
 * stored order.
 */
#include "server/match/MatchLog.h"

#include "server/Database.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace velmora::server::match {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr std::size_t kMaxRecordBytes = 4u << 20;  // far above any match; a record is a few KB

// readConfig requires each key written here, so a key renamed or dropped on this side alone makes
// new records unreadable. A key newly required there would likewise shut out the records already
// stored.
void writeConfig(Writer& w, const rules::MatchConfig& c) {
  w.StartObject();
  w.Key("players"), w.Int(c.players);
  w.Key("chooser"), w.Int(c.chooser);
  w.Key("rule411"), w.Bool(c.rule411);
  w.Key("bet"), w.Int64(c.bet);
  w.Key("balances"), w.StartArray();
  for (auto b : c.balances) w.Int64(b);
  w.EndArray();
  w.Key("gaPot"), w.Bool(c.gaPot);
  w.Key("pot"), w.Int64(c.pot);
  w.Key("jackpotPermille"), w.Int(c.jackpotPermille);
  w.Key("previousWinner"), w.Int(c.previousWinner);
  w.Key("previousWinValid"), w.Bool(c.previousWinValid);
  // The seed does not fit a JSON number exactly everywhere: kept as text.
  w.Key("seed"), w.String(std::to_string(c.seed).c_str());
  w.Key("deck"), w.StartArray();
  for (auto card : c.deck) w.Int(card);
  w.EndArray();
  // The five times carry no names, so their position is their only meaning: choose, opening, turn,
  // reaction, declare. The slots array in readConfig has to keep the same order.
  w.Key("timing"), w.StartArray();
  for (auto t : {c.timing.choose, c.timing.opening, c.timing.turn, c.timing.reaction, c.timing.declare}) w.Int64(t);
  w.EndArray();
  w.EndObject();
}

// Null both for a missing name and for a value that is not an object. The type test comes first
// because RapidJSON's FindMember may only be called on an object; with it, callers can look inside
// a value without checking its type.
const rapidjson::Value* member(const rapidjson::Value& v, const char* name) {
  if (!v.IsObject()) return nullptr;
  auto it = v.FindMember(name);
  return it == v.MemberEnd() ? nullptr : &it->value;
}

// Takes whole numbers only, so 1.5 or "7" in quotes fails. On failure `out` keeps the value it
// had.
bool int64At(const rapidjson::Value& v, const char* name, std::int64_t& out) {
  const auto* m = member(v, name);
  if (!m || !m->IsInt64()) return false;
  out = m->GetInt64();
  return true;
}

// Fills `c` as it goes, so after false it may be partly filled; fromJson then gives up the whole
// log.
bool readConfig(const rapidjson::Value& v, rules::MatchConfig& c) {
  std::int64_t n = 0;
  // Both bounds are inclusive and are tested on the 64-bit value, before the cast to int could cut
  // a large number down to one that looks valid.
  auto small = [&](const char* name, int& out, int lo, int hi) {
    if (!int64At(v, name, n) || n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
  };
  auto flag = [&](const char* name, bool& out) {
    const auto* m = member(v, name);
    if (!m || !m->IsBool()) return false;
    out = m->GetBool();
    return true;
  };
  // The order matters: players is read first because the later bounds use it, and || stops at the
  // first failure. With 4 players, chooser may be 0 to 3 and previousWinner -1 to 3.
  if (!small("players", c.players, 2, rules::kMaxPlayers) || !small("chooser", c.chooser, 0, c.players - 1) ||
      !flag("rule411", c.rule411) || !int64At(v, "bet", c.bet) || c.bet < 1 || !flag("gaPot", c.gaPot) ||
      !int64At(v, "pot", c.pot) || !small("jackpotPermille", c.jackpotPermille, 0, 1000) ||
      !small("previousWinner", c.previousWinner, -1, c.players - 1) || !flag("previousWinValid", c.previousWinValid))
    return false;
  // One balance for each player; a list of another length is refused, so the seats and the
  // balances cannot get out of step.
  const auto* balances = member(v, "balances");
  if (!balances || !balances->IsArray() || static_cast<int>(balances->Size()) != c.players) return false;
  c.balances.clear();
  for (const auto& b : balances->GetArray()) {
    if (!b.IsInt64()) return false;
    c.balances.push_back(b.GetInt64());
  }
  const auto* seed = member(v, "seed");
  if (!seed || !seed->IsString()) return false;
  // stoull throws when the text does not begin with a number or the number is too large for the
  // type; either way the configuration counts as invalid.
  try {
    c.seed = std::stoull(seed->GetString());
  } catch (...) {
    return false;
  }
  const auto* deck = member(v, "deck");
  // A deck is either left empty or given whole with 100 cards; a part of a deck is refused.
  if (!deck || !deck->IsArray() || (deck->Size() != 0 && deck->Size() != 100)) return false;
  c.deck.clear();
  for (const auto& card : deck->GetArray()) {
    // Checked as an int before the cast, so a number outside the card slots cannot wrap into a
    // valid card.
    if (!card.IsInt() || card.GetInt() < 0 || card.GetInt() >= rules::kCardSlots) return false;
    c.deck.push_back(static_cast<rules::Card>(card.GetInt()));
  }
  const auto* timing = member(v, "timing");
  if (!timing || !timing->IsArray() || timing->Size() != 5) return false;
  // Pointers in the order writeConfig wrote the times, so that element i of the array lands in the
  // matching field.
  rules::TimeMs* slots[] = {&c.timing.choose, &c.timing.opening, &c.timing.turn, &c.timing.reaction,
                            &c.timing.declare};
  for (rapidjson::SizeType i = 0; i < 5; ++i) {
    const auto& t = (*timing)[i];
    if (!t.IsInt64() || t.GetInt64() < 0) return false;
    *slots[i] = t.GetInt64();
  }
  return true;
}

// Adds its two keys straight into the object the caller has open. A log without seating still gets
// both keys, with empty texts and an empty player list, and fromJson accepts that.
void writeAbout(Writer& w, const MatchLog::About& a) {
  w.Key("table"), w.StartObject();
  w.Key("zone"), w.String(a.zone.c_str());
  w.Key("room"), w.String(a.room.c_str());
  w.Key("type"), w.String(a.roomType.c_str());
  w.Key("ended"), w.Int64(a.ended);
  w.EndObject();
  w.Key("players"), w.StartArray();
  for (const auto& p : a.players) {
    w.StartObject();
    w.Key("account"), w.Int64(p.account);
    w.Key("user"), w.String(p.user.c_str());
    w.Key("name"), w.String(p.name.c_str());
    w.Key("seat"), w.Int(p.seat);
    w.Key("avatar"), w.Int(p.avatar);
    w.Key("bot"), w.Bool(p.bot);
    w.EndObject();
  }
  w.EndArray();
}

void writeCards(Writer& w, const std::vector<rules::Card>& cards) {
  w.StartArray();
  for (auto c : cards) w.Int(c);
  w.EndArray();
}

// Spreads counts by card into a list with repeats: a count of 2 for card 5 and 1 for card 9 gives
// 5, 5, 9. The list is in ascending order, so equal hands give equal lists, which the comparison
// of SeatShown relies on.
std::vector<rules::Card> handCards(const rules::Counts& counts) {
  std::vector<rules::Card> out;
  for (int c = 0; c < rules::kCardSlots; ++c)
    for (int k = 0; k < counts[c]; ++k) out.push_back(static_cast<rules::Card>(c));
  return out;
}

// What one seat shows: its hand, its cửa and its taken groups (kind first, then the cards).
struct SeatShown {
  std::vector<rules::Card> hand;
  std::vector<std::int8_t> row;
  std::vector<std::vector<int>> taken;
  // Member by member, this decides which seats an input changed. A field added to the struct is
  // compared too without further work.
  bool operator==(const SeatShown&) const = default;
};

// Takes a copy of the seat's state, so it can still be compared after the engine has moved on.
SeatShown shown(const rules::Match& m, int seat) {
  SeatShown s{handCards(m.hand(seat)), m.row(seat), {}};
  for (const auto& g : m.taken(seat)) {
    // The kind goes in as a plain number ahead of the cards: kind 2 with cards 11 and 12 becomes
    // 2, 11, 12.
    std::vector<int> group{static_cast<int>(g.kind)};
    for (auto c : g.cards) group.push_back(c);
    s.taken.push_back(std::move(group));
  }
  return s;
}

// These words are part of the stored view, so changing one changes what readers of new records
// meet. A replay does not depend on them, since fromJson does not read the moves.
const char* eventName(rules::EventType t) {
  using E = rules::EventType;
  // There is no default case, which lets a compiler warn when an event type is added without a
  // name; such a type would be written as "?".
  switch (t) {
    case E::Dealt: return "dealt";
    case E::StiltChosen: return "stilt";
    case E::HostChosen: return "host";
    case E::Discarded: return "discard";
    case E::Answered: return "answer";
    case E::Taken: return "take";
    case E::Drawn: return "draw";
    case E::Passed: return "pass";
    case E::Penet: return "penet";
    case E::PenetDeclined: return "declinePenet";
    case E::WinDeclined: return "declineWin";
    case E::WinClaimed: return "win";
    case E::Punished: return "punish";
    case E::Declared: return "declare";
    case E::Tie: return "tie";
  }
  return "?";
}

// Leaves the object open on purpose: writeInput may still add "timeout" and "after" to it, and
// then closes it.
void writeEvent(Writer& w, const rules::Event& e, rules::TimeMs at, int players) {
  w.StartObject();
  w.Key("t"), w.Int64(at);
  w.Key("e"), w.String(eventName(e.type));
  w.Key("seat"), w.Int(e.seat);
  // Cards are left out when 0, while next and target are left out only when negative, because 0 is
  // a real seat. A reader takes a missing key as not applying to the event.
  if (e.card) w.Key("card"), w.Int(e.card);
  if (e.handCard) w.Key("handCard"), w.Int(e.handCard);
  if (e.next >= 0) w.Key("next"), w.Int(e.next);
  if (e.target >= 0) w.Key("target"), w.Int(e.target);
  if (e.automatic) w.Key("auto"), w.Bool(true);
  w.Key("left"), w.Int(e.stiltLeft);
  if (!e.message.empty()) w.Key("message"), w.String(e.message.c_str());
  // The offers it opened, a bit each per seat: 1 penet, 2 penet win, 4 win.
  bool anyOffer = false;
  for (int s = 0; s < players; ++s) anyOffer = anyOffer || e.offers[s].any();
  // Once any seat has an offer, the array holds a number for every seat, with 0 for those without
  // one, so the index is the seat. A seat offered both penet and win reads 1 + 4 = 5.
  if (anyOffer) {
    w.Key("offers"), w.StartArray();
    for (int s = 0; s < players; ++s)
      w.Int((e.offers[s].penet ? 1 : 0) | (e.offers[s].penetWin ? 2 : 0) | (e.offers[s].win ? 4 : 0));
    w.EndArray();
  }
}

// A seat is written whole, not as a difference, so a reader replaces what it had for that seat.
void writeShown(Writer& w, int seat, const SeatShown& s) {
  w.StartObject();
  w.Key("seat"), w.Int(seat);
  w.Key("hand"), writeCards(w, s.hand);
  w.Key("row"), w.StartArray();
  for (auto c : s.row) w.Int(c);
  w.EndArray();
  w.Key("taken"), w.StartArray();
  for (const auto& g : s.taken) {
    w.StartArray();
    for (int c : g) w.Int(c);
    w.EndArray();
  }
  w.EndArray();
  w.EndObject();
}

// The match as its players saw it, replayed from the inputs. Each move is one engine event; the
// first event of an input carries the seats the input changed ("after"), so a reader steps from
// the deal to any move by applying those in order.
void writeView(Writer& w, const MatchLog& log, const SettledMoney* settled) {
  // A fresh engine built from the stored configuration; the log itself is not changed by the
  // replay.
  rules::Match m(log.config);
  const int n = log.config.players;
  // The last known state of each seat, carried from one input to the next and compared with the
  // engine's state after each.
  std::vector<SeatShown> before(n);
  // Called after the engine has taken the input, so the seats are compared as they stand once all
  // of its events have happened. If one input gives three events, the first carries "after" and
  // the other two do not.
  auto writeInput = [&](const std::vector<rules::Event>& events, rules::TimeMs at, bool timedOut) {
    std::vector<int> changed;
    for (int s = 0; s < n; ++s) {
      SeatShown now = shown(m, s);
      if (!(now == before[s])) changed.push_back(s);
      // From here on the array holds the new state, which is why the "after" entries below are
      // written from it.
      before[s] = std::move(now);
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
      writeEvent(w, events[i], at, n);
      if (timedOut) w.Key("timeout"), w.Bool(true);
      if (i == 0 && !changed.empty()) {
        w.Key("after"), w.StartArray();
        for (int s : changed) writeShown(w, s, before[s]);
        w.EndArray();
      }
      w.EndObject();
    }
  };
  // The hands, piles and first card read below exist only once the match has started, so this call
  // has to come first.
  const auto dealt = m.start(log.start);
  w.Key("deal"), w.StartObject();
  w.Key("chooser"), w.Int(m.chooser());
  w.Key("host"), w.Int(m.host());
  w.Key("cai"), w.Int(m.firstCard());
  w.Key("hands"), w.StartArray();
  for (int s = 0; s < n; ++s) writeCards(w, handCards(m.hand(s)));
  w.EndArray();
  const auto& deck = m.dealtDeck();
  w.Key("piles"), w.StartArray();
  // The piles are cut from the deck one after another, pile p starting at p * kPileSize. With too
  // few cards for all the piles the loop does not run and the array stays empty, so no iterator
  // passes the deck's end.
  for (int p = 0; p < rules::kPiles && deck.size() >= static_cast<std::size_t>(rules::kPiles * rules::kPileSize); ++p)
    writeCards(w, std::vector<rules::Card>(deck.begin() + p * rules::kPileSize, deck.begin() + (p + 1) * rules::kPileSize));
  w.EndArray();
  w.Key("stilt"), writeCards(w, m.stilt());
  w.EndObject();
  // Taken after the deal, so the deal's own events find no seat changed and carry no "after"; the
  // hands are already under "deal".
  for (int s = 0; s < n; ++s) before[s] = shown(m, s);
  w.Key("moves"), w.StartArray();
  writeInput(dealt, log.start, false);
  // -1 means it has not happened. The two picks are written even then, while "claim" is left out
  // when no seat has claimed.
  int claimSeat = -1, claimCard = 0, stiltPick = -1, hostPick = -1;
  rules::TimeMs claimAt = 0;
  // Thiên ù is claimed with the deal itself.
  for (const auto& e : dealt)
    if (e.type == rules::EventType::WinClaimed) claimSeat = e.seat, claimCard = e.card, claimAt = log.start;
  // Has to feed the engine just as replay does, or the view would show another match than the one
  // that is re-scored.
  for (const auto& in : log.inputs) {
    std::vector<rules::Event> events;
    switch (in.kind) {
      case MatchLog::Kind::Submit: events = m.submit(in.action, in.at).events; break;
      case MatchLog::Kind::Advance: events = m.advance(in.at); break;
      case MatchLog::Kind::PlayFor: events = m.playFor(in.action.seat, in.at); break;
    }
    // A later event overwrites an earlier one, so the last win claim and the last picks are the
    // ones written.
    for (const auto& e : events) {
      if (e.type == rules::EventType::WinClaimed) claimSeat = e.seat, claimCard = e.card, claimAt = in.at;
      if (e.type == rules::EventType::StiltChosen) stiltPick = e.card;
      if (e.type == rules::EventType::HostChosen) hostPick = e.target;
    }
    // Only an Advance input marks its events with "timeout"; a turn played for a seat does not.
    writeInput(events, in.at, in.kind == MatchLog::Kind::Advance);
  }
  w.EndArray();
  // The chooser's pile for the stilt and the host's own pile, 1..5.
  w.Key("picks"), w.StartObject();
  w.Key("stiltPile"), w.Int(stiltPick);
  w.Key("hostPile"), w.Int(hostPick);
  w.EndObject();
  // A match without a result ends its view here. Every object opened so far is closed, so the text
  // stays valid and simply lacks the crests, verdict and money.
  if (!m.finished()) return;
  const rules::MatchResult& r = m.result();
  if (claimSeat >= 0) {
    w.Key("claim"), w.StartObject();
    w.Key("seat"), w.Int(claimSeat);
    w.Key("card"), w.Int(claimCard);
    w.Key("t"), w.Int64(claimAt);
    w.Key("mode"), w.Int(static_cast<int>(r.win.mode));
    w.EndObject();
  }
  w.Key("crests"), w.StartArray();
  for (auto c : r.declared) w.Int(c);
  w.EndArray();
  w.Key("verdict"), w.StartObject();
  w.Key("tie"), w.Bool(r.tie);
  w.Key("winner"), w.Int(r.winner);
  w.Key("right"), w.StartArray();
  for (int c : r.judgement.scored) w.Int(c);
  w.EndArray();
  w.Key("wrong"), w.StartArray();
  for (int c : r.judgement.wrong) w.Int(c);
  w.EndArray();
  w.Key("points"), w.Int(r.points);
  w.Key("chickens"), w.Int(r.judgement.chickens);
  w.Key("outcome"), w.Int(static_cast<int>(r.outcome));
  w.Key("note"), w.String(r.note.c_str());
  w.Key("lastStilt"), w.Int(r.lastStiltCard);
  w.EndObject();
  // "delta" is what the rules give on this replay and "moved" is what the table really settled, so
  // a reader can set them side by side. Without settled money, "moved" and "jackpotWon" are left
  // out.
  w.Key("money"), w.StartObject();
  w.Key("delta"), w.StartArray();
  for (auto d : r.delta) w.Int64(d);
  w.EndArray();
  w.Key("potPaid"), w.StartArray();
  for (auto d : r.potPaid) w.Int64(d);
  w.EndArray();
  w.Key("potBefore"), w.Int64(log.config.pot);
  w.Key("potAfter"), w.Int64(r.potAfter);
  w.Key("jackpotAdded"), w.Int64(r.money.jackpot);
  if (settled) {
    w.Key("moved"), w.StartArray();
    for (auto d : settled->moved) w.Int64(d);
    w.EndArray();
    w.Key("jackpotWon"), w.Int64(settled->jackpotWon);
  }
  w.EndObject();
}

// The counterpart of writeAbout, needed only from version 2 on. Players are appended in stored
// order, which is the play order.
bool readAbout(const rapidjson::Value& doc, MatchLog::About& a) {
  const auto* table = member(doc, "table");
  const auto* players = member(doc, "players");
  if (!table || !players || !players->IsArray()) return false;
  auto text = [](const rapidjson::Value& v, const char* name, std::string& out) {
    const auto* m = member(v, name);
    if (!m || !m->IsString()) return false;
    out.assign(m->GetString(), m->GetStringLength());
    return true;
  };
  if (!text(*table, "zone", a.zone) || !text(*table, "room", a.room) || !text(*table, "type", a.roomType) ||
      !int64At(*table, "ended", a.ended))
    return false;
  for (const auto& p : players->GetArray()) {
    MatchLog::Seated s;
    std::int64_t seat = 0, avatar = 0;
    const auto* bot = member(p, "bot");
    // An entry that is not an object fails at the first lookup. Seat and avatar are checked as
    // 64-bit numbers, 0 to 3 and 0 to 255, before they are narrowed to int.
    if (!int64At(p, "account", s.account) || !text(p, "user", s.user) || !text(p, "name", s.name) ||
        !int64At(p, "seat", seat) || seat < 0 || seat > 3 || !int64At(p, "avatar", avatar) || avatar < 0 ||
        avatar > 255 || !bot || !bot->IsBool())
      return false;
    s.seat = static_cast<int>(seat);
    s.avatar = static_cast<int>(avatar);
    s.bot = bot->GetBool();
    a.players.push_back(std::move(s));
  }
  return true;
}

}  // namespace

// The settled money goes into the view only, so a record whose view cannot be worked out carries
// no money either.
std::string MatchLog::toJson(const SettledMoney* settled) const {
  rapidjson::StringBuffer out;
  Writer w(out);
  w.StartObject();
  w.Key("v"), w.Int(kMatchLogVersion);
  w.Key("config");
  writeConfig(w, config);
  w.Key("start"), w.Int64(start);
  w.Key("inputs"), w.StartArray();
  for (const Input& in : inputs) {
    w.StartArray();
    // The enum's values are the letters themselves, so the cast gives the one-letter text that
    // fromJson switches on. Changing a value in the enum would make stored inputs unreadable.
    const char kind[2] = {static_cast<char>(in.kind), 0};
    w.String(kind);
    w.Int64(in.at);
    // The length of an input depends on its kind: six elements for a submitted move, three for a
    // turn played for a seat, two for a time-out. fromJson holds the first two kinds to these
    // sizes.
    if (in.kind == Kind::Submit) {
      w.Int(static_cast<int>(in.action.type));
      w.Int(in.action.seat);
      w.Int(in.action.card);
      w.StartArray();
      for (auto c : in.action.crests) w.Int(c);
      w.EndArray();
    } else if (in.kind == Kind::PlayFor) {
      w.Int(in.action.seat);
    }
    w.EndArray();
  }
  w.EndArray();
  writeAbout(w, about);
  w.EndObject();
  std::string text = out.GetString();
  // The view goes in its own buffer: inputs the engine will not take leave the record without
  // one, as they are, for the check to find.
  rapidjson::StringBuffer viewOut;
  Writer view(viewOut);
  try {
    view.StartObject();
    writeView(view, *this, settled);
    view.EndObject();
  } catch (const std::exception&) {
    return text;
  }
  // Joins two objects into one by cutting the view's outer braces and the record's last one:
  // {"v":2} and {"deal":{}} become {"v":2,"deal":{}}. The keys of the two must therefore stay
  // distinct.
  const std::string_view inner(viewOut.GetString() + 1, viewOut.GetSize() - 2);
  if (inner.empty()) return text;
  text.pop_back();
  text.append(",").append(inner).append("}");
  return text;
}

// Stops at the first thing wrong and gives no partial log. `why` may be null when the caller does
// not need the reason, and it is left alone on success.
std::optional<MatchLog> MatchLog::fromJson(std::string_view text, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::optional<MatchLog> {
    if (why) *why = reason;
    return std::nullopt;
  };
  // Tested before parsing, so an oversized text costs no memory for a document.
  if (text.size() > kMaxRecordBytes) return fail("the record is too large");
  rapidjson::Document doc;
  // The length is passed along, since a string_view need not end in a zero. With this flag the
  // parser stops after the first complete value and does not look at text behind it.
  doc.Parse<rapidjson::kParseStopWhenDoneFlag>(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return fail("the record is not a JSON object");
  std::int64_t version = 0;
  if (!int64At(doc, "v", version)) return fail("the record has no version");
  // Checked before anything else is read, so a newer layout is reported as a version and not as a
  // damaged field.
  if (version > kMatchLogVersion)
    return fail("the record is of version " + std::to_string(version) + ", newer than this program reads");
  if (version < 1) return fail("the record's version is not valid");
  MatchLog log;
  const auto* config = member(doc, "config");
  if (!config || !readConfig(*config, log.config)) return fail("the record's configuration is not valid");
  if (!int64At(doc, "start", log.start)) return fail("the record has no start time");
  const auto* inputs = member(doc, "inputs");
  if (!inputs || !inputs->IsArray()) return fail("the record has no inputs");
  for (const auto& item : inputs->GetArray()) {
    if (!item.IsArray() || item.Size() < 2 || !item[0].IsString() || item[0].GetStringLength() != 1 ||
        !item[1].IsInt64())
      return fail("an input of the record is not valid");
    Input in;
    in.at = item[1].GetInt64();
    switch (item[0].GetString()[0]) {
      case 's': {
        // The sizes are checked before the elements are touched, and the type has to lie between 0
        // and Declare, the highest value taken, before it is cast to the enum.
        if (item.Size() != 6 || !item[2].IsInt() || !item[3].IsInt() || !item[4].IsInt() || !item[5].IsArray() ||
            item[2].GetInt() < 0 || item[2].GetInt() > static_cast<int>(rules::ActionType::Declare))
          return fail("a move of the record is not valid");
        in.kind = Kind::Submit;
        in.action.type = static_cast<rules::ActionType>(item[2].GetInt());
        in.action.seat = item[3].GetInt();
        in.action.card = item[4].GetInt();
        for (const auto& c : item[5].GetArray()) {
          if (!c.IsInt() || c.GetInt() < 0 || c.GetInt() > 255) return fail("a declared crest of the record is not valid");
          in.action.crests.push_back(static_cast<std::uint8_t>(c.GetInt()));
        }
        break;
      }
      case 'a': in.kind = Kind::Advance; break;
      case 'p':
        if (item.Size() != 3 || !item[2].IsInt()) return fail("a turn played for a seat is not valid");
        in.kind = Kind::PlayFor;
        in.action.seat = item[2].GetInt();
        break;
      default: return fail("an input of the record is of an unknown kind");
    }
    log.inputs.push_back(std::move(in));
  }
  // A version 1 record has no seating, so `about` stays empty there instead of being an error.
  if (version >= 2 && !readAbout(doc, log.about)) return fail("the record's table or players are not valid");
  // An empty player list passes in either version; a filled one has to match, so three players in
  // a record set up for four are refused.
  if (!log.about.players.empty() && log.about.players.size() != static_cast<std::size_t>(log.config.players))
    return fail("the record's players do not match its configuration");
  return log;
}

// What the engine returns for each input is dropped, as only the final state matters here. An
// exception from the engine passes on to the caller; rescoreDifference catches it.
std::unique_ptr<rules::Match> MatchLog::replay() const {
  auto m = std::make_unique<rules::Match>(config);
  m->start(start);
  for (const Input& in : inputs) {
    switch (in.kind) {
      case Kind::Submit: m->submit(in.action, in.at); break;
      case Kind::Advance: m->advance(in.at); break;
      case Kind::PlayFor: m->playFor(in.action.seat, in.at); break;
    }
  }
  return m;
}

// Never throws for moves the engine rejects by exception: that too becomes a line of text. The
// jackpot paid to the winner is not compared, as SettledMoney keeps it apart from `moved`.
std::string rescoreDifference(const MatchLog& log, const SettledMoney& money) {
  std::unique_ptr<rules::Match> m;
  try {
    m = log.replay();
  } catch (const std::exception& e) {
    return std::string("the moves do not replay: ") + e.what();
  }
  if (!m->finished()) return "the moves do not finish the match";
  const rules::MatchResult& r = m->result();
  std::string out;
  // Runs to the longer of the two lists and takes a missing entry as 0, so a seat present on one
  // side only still shows. If seat 1 moved 500 and the rules give 450, the text is "seat 1 moved
  // 500, the rules give 450".
  for (std::size_t s = 0; s < money.moved.size() || s < r.delta.size(); ++s) {
    const rules::Money rule = s < r.delta.size() ? r.delta[s] : 0;
    const rules::Money moved = s < money.moved.size() ? money.moved[s] : 0;
    if (rule != moved)
      out += "seat " + std::to_string(s) + " moved " + std::to_string(moved) + ", the rules give " + std::to_string(rule) + "; ";
  }
  // The pot is compared only when the match was played with one.
  if (r.potAfter != money.potAfter && log.config.gaPot)
    out += "pot " + std::to_string(money.potAfter) + ", the rules leave " + std::to_string(r.potAfter) + "; ";
  if (r.money.jackpot != money.jackpotAdded)
    out += "jackpot fed " + std::to_string(money.jackpotAdded) + ", the rules give " + std::to_string(r.money.jackpot) + "; ";
  // Each difference ends in a semicolon and a space; the last pair is cut off.
  if (!out.empty()) out.resize(out.size() - 2);
  return out;
}

namespace {

// Reads the money stored beside a record. All three fields are required, while jackpotWon is not
// read and stays 0. Nullopt makes the row count as unreadable.
std::optional<SettledMoney> readSettled(std::string_view text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  SettledMoney out;
  const auto* moved = member(doc, "moved");
  if (!moved || !moved->IsArray() || !int64At(doc, "potAfter", out.potAfter) || !int64At(doc, "jackpot", out.jackpotAdded))
    return std::nullopt;
  for (const auto& m : moved->GetArray()) {
    if (!m.IsInt64()) return std::nullopt;
    out.moved.push_back(m.GetInt64());
  }
  return out;
}

}  // namespace

// A row adds to `matches` and then to at most one of `unreadable` and `wrong`, with one finding.
// One bad row does not stop the rest.
RecordCheck checkMatchRecords(server::Database& db) {
  RecordCheck check;
  // Looked up first, because SQLite cannot prepare a query on a table that does not exist. Without
  // the table the result is all zeros, and ok() is true.
  Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'match_records'");
  if (!exists.step()) return check;  // a database from before records were kept
  Statement q(db, "SELECT id, record, settled FROM match_records ORDER BY id");
  while (q.step()) {
    ++check.matches;
    const std::string id = "match " + std::to_string(q.getInt(0));
    std::string why;
    const auto log = MatchLog::fromJson(q.getText(1), &why);
    const auto settled = readSettled(q.getText(2));
    // Both have to be readable before they can be compared. When both fail, the record's own
    // reason is the one reported.
    if (!log || !settled) {
      ++check.unreadable;
      check.findings.push_back(id + ": " + (log ? "its money is not readable" : why));
      continue;
    }
    const std::string difference = rescoreDifference(*log, *settled);
    if (difference.empty()) continue;
    ++check.wrong;
    check.findings.push_back(id + ": " + difference);
  }
  return check;
}

}  // namespace velmora::server::match
