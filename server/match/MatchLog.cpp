#include "server/match/MatchLog.h"

#include "server/Database.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace velmora::server::match {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr std::size_t kMaxRecordBytes = 4u << 20;  // far above any match; a record is a few KB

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
  w.Key("timing"), w.StartArray();
  for (auto t : {c.timing.choose, c.timing.opening, c.timing.turn, c.timing.reaction, c.timing.declare}) w.Int64(t);
  w.EndArray();
  w.EndObject();
}

const rapidjson::Value* member(const rapidjson::Value& v, const char* name) {
  if (!v.IsObject()) return nullptr;
  auto it = v.FindMember(name);
  return it == v.MemberEnd() ? nullptr : &it->value;
}

bool int64At(const rapidjson::Value& v, const char* name, std::int64_t& out) {
  const auto* m = member(v, name);
  if (!m || !m->IsInt64()) return false;
  out = m->GetInt64();
  return true;
}

bool readConfig(const rapidjson::Value& v, rules::MatchConfig& c) {
  std::int64_t n = 0;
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
  if (!small("players", c.players, 2, rules::kMaxPlayers) || !small("chooser", c.chooser, 0, c.players - 1) ||
      !flag("rule411", c.rule411) || !int64At(v, "bet", c.bet) || c.bet < 1 || !flag("gaPot", c.gaPot) ||
      !int64At(v, "pot", c.pot) || !small("jackpotPermille", c.jackpotPermille, 0, 1000) ||
      !small("previousWinner", c.previousWinner, -1, c.players - 1) || !flag("previousWinValid", c.previousWinValid))
    return false;
  const auto* balances = member(v, "balances");
  if (!balances || !balances->IsArray() || static_cast<int>(balances->Size()) != c.players) return false;
  c.balances.clear();
  for (const auto& b : balances->GetArray()) {
    if (!b.IsInt64()) return false;
    c.balances.push_back(b.GetInt64());
  }
  const auto* seed = member(v, "seed");
  if (!seed || !seed->IsString()) return false;
  try {
    c.seed = std::stoull(seed->GetString());
  } catch (...) {
    return false;
  }
  const auto* deck = member(v, "deck");
  if (!deck || !deck->IsArray() || (deck->Size() != 0 && deck->Size() != 100)) return false;
  c.deck.clear();
  for (const auto& card : deck->GetArray()) {
    if (!card.IsInt() || card.GetInt() < 0 || card.GetInt() >= rules::kCardSlots) return false;
    c.deck.push_back(static_cast<rules::Card>(card.GetInt()));
  }
  const auto* timing = member(v, "timing");
  if (!timing || !timing->IsArray() || timing->Size() != 5) return false;
  rules::TimeMs* slots[] = {&c.timing.choose, &c.timing.opening, &c.timing.turn, &c.timing.reaction,
                            &c.timing.declare};
  for (rapidjson::SizeType i = 0; i < 5; ++i) {
    const auto& t = (*timing)[i];
    if (!t.IsInt64() || t.GetInt64() < 0) return false;
    *slots[i] = t.GetInt64();
  }
  return true;
}

}  // namespace

std::string MatchLog::toJson() const {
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
    const char kind[2] = {static_cast<char>(in.kind), 0};
    w.String(kind);
    w.Int64(in.at);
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
  w.EndObject();
  return out.GetString();
}

std::optional<MatchLog> MatchLog::fromJson(std::string_view text, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::optional<MatchLog> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (text.size() > kMaxRecordBytes) return fail("the record is too large");
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseStopWhenDoneFlag>(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return fail("the record is not a JSON object");
  std::int64_t version = 0;
  if (!int64At(doc, "v", version)) return fail("the record has no version");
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
  return log;
}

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
  for (std::size_t s = 0; s < money.moved.size() || s < r.delta.size(); ++s) {
    const rules::Money rule = s < r.delta.size() ? r.delta[s] : 0;
    const rules::Money moved = s < money.moved.size() ? money.moved[s] : 0;
    if (rule != moved)
      out += "seat " + std::to_string(s) + " moved " + std::to_string(moved) + ", the rules give " + std::to_string(rule) + "; ";
  }
  if (r.potAfter != money.potAfter && log.config.gaPot)
    out += "pot " + std::to_string(money.potAfter) + ", the rules leave " + std::to_string(r.potAfter) + "; ";
  if (r.money.jackpot != money.jackpotAdded)
    out += "jackpot fed " + std::to_string(money.jackpotAdded) + ", the rules give " + std::to_string(r.money.jackpot) + "; ";
  if (!out.empty()) out.resize(out.size() - 2);
  return out;
}

namespace {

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

RecordCheck checkMatchRecords(server::Database& db) {
  RecordCheck check;
  Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'match_records'");
  if (!exists.step()) return check;  // a database from before records were kept
  Statement q(db, "SELECT id, record, settled FROM match_records ORDER BY id");
  while (q.step()) {
    ++check.matches;
    const std::string id = "match " + std::to_string(q.getInt(0));
    std::string why;
    const auto log = MatchLog::fromJson(q.getText(1), &why);
    const auto settled = readSettled(q.getText(2));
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
