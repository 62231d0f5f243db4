// Kept matches read back: the full record of a played match, who may fetch it (its players by
// id, anyone by share code), the history rows it belongs to, hostile records and their messages,
// and the records that outlive their days.

#include "MatchFixture.h"

#include "net/DynamicConfig.h"
#include "net/MatchRecord.h"
#include "server/Database.h"
#include "server/GameExtension.h"
#include "server/Schema.h"
#include "server/match/MatchArchive.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

using namespace velmora::server;
using namespace velmora::server::testing;
namespace sfs2x = velmora::sfs2x;

namespace {

sfs2x::ByteArray payloadOf(const sfs2x::SFSObjectPtr& p) { return sfs2x::ByteArray(p->GetByteArray("d")); }

// "731" asked by id or code: the record's text, or the refusal.
std::pair<bool, std::string> fetch(TestClient& c, const sfs2x::ByteArray& ask) {
  c.extensionData(match::kFetchMatchCommand, ask);
  auto p = c.nextExtension(match::kFetchMatchCommand);
  if (!p) return {false, "no answer"};
  auto d = payloadOf(p);
  if (!d.ReadBool()) return {false, d.ReadUTF()};
  const auto bytes = d.ReadBytes(static_cast<std::size_t>(d.ReadInt()));
  return {true, std::string(bytes.begin(), bytes.end())};
}

sfs2x::ByteArray byId(std::int64_t id) {
  sfs2x::ByteArray d;
  d.WriteByte(0);
  d.WriteLong(id);
  return d;
}

sfs2x::ByteArray byCode(const std::string& code) {
  sfs2x::ByteArray d;
  d.WriteByte(1);
  d.WriteUTF(code);
  return d;
}

struct Kept {
  std::int64_t id = 0;
  std::string record, settled;
};

Kept lastKept(MatchServer& ms) {
  return ms.server.onServer([](GameServer& g) {
    Statement q(g.database(), "SELECT id, record, settled FROM match_records ORDER BY id DESC LIMIT 1");
    Kept k;
    if (q.step()) k = {q.getInt(0), q.getText(1), q.getText(2)};
    return k;
  });
}

TEST(MatchArchive, AKeptMatchHoldsTheWholeMatchAndGoesToItsPlayersOrItsShareCode) {
  MatchServer ms(playedByTheServer());
  auto c = ms.inZone("player81", "NhaTranh");
  requestJoin(*c, "g1b4");
  ASSERT_TRUE(c->nextSystem(4));
  c->setTimeout(std::chrono::milliseconds(60000));
  ASSERT_TRUE(c->nextExtension("117"));
  const Kept kept = lastKept(ms);
  ASSERT_GT(kept.id, 0);

  // The whole match: players, the deal with its piles and stilt, the time-outs the server played,
  // the verdict and the money that moved.
  std::string why;
  const auto record = MatchRecord::parse(kept.record, &why);
  ASSERT_TRUE(record) << why;
  ASSERT_EQ(record->players.size(), 4u);
  int people = 0;
  for (const auto& p : record->players) people += p.bot ? 0 : 1;
  EXPECT_EQ(people, 1);
  for (const auto& p : record->players) EXPECT_EQ(p.bot, p.user != "player81") << p.user;
  EXPECT_EQ(record->zone, "NhaTranh");
  EXPECT_EQ(record->room, "g1b4");
  int dealt = 0;
  for (const auto& h : record->dealt) dealt += static_cast<int>(h.hand.size());
  EXPECT_EQ(dealt, 19 * 4 + 1);
  bool timeout = false;
  for (const auto& m : record->moves) timeout = timeout || m.timeout;
  EXPECT_TRUE(timeout) << "the silent player's turns were played at their time-out";
  ASSERT_TRUE(record->finished);
  rapidjson::Document raw;
  raw.Parse(kept.record.c_str());
  EXPECT_EQ(raw["deal"]["piles"].Size(), 5u);
  EXPECT_EQ(raw["deal"]["piles"][0].Size(), 19u);
  EXPECT_TRUE(raw["deal"]["stilt"].IsArray());
  rapidjson::Document settled;
  settled.Parse(kept.settled.c_str());
  for (rapidjson::SizeType s = 0; s < 4; ++s)
    EXPECT_EQ(record->money.moved[s], settled["moved"][s].GetInt64()) << "seat " << s;

  // Its history row offers it, with a share code; the row's page is the play history's page.
  const bool gold = ms.server.onServer([](GameServer& g) { return g.zone("NhaTranh")->moneyType == 1; });
  sfs2x::ByteArray page;
  page.WriteBool(gold);
  page.WriteInt(0);
  c->extensionData(match::kRecentMatchesCommand, page);
  auto list = c->nextExtension(match::kRecentMatchesCommand);
  ASSERT_TRUE(list);
  auto rows = payloadOf(list);
  ASSERT_GE(rows.ReadShort(), 1);
  EXPECT_EQ(rows.ReadLong(), kept.id);
  rows.ReadLong();
  EXPECT_EQ(rows.ReadUTF(), "NhaTranh");
  EXPECT_EQ(rows.ReadUTF(), "g1b4");
  const std::string code = rows.ReadUTF();
  EXPECT_TRUE(match::wellFormedShareCode(code)) << code;

  EXPECT_EQ(fetch(*c, byId(kept.id)), std::make_pair(true, kept.record));

  // Someone who did not sit there: not by id, by the code only; bad asks each get their reason.
  auto other = ms.inZone("player82", "NhaTranh");
  const std::pair<sfs2x::ByteArray, const char*> refused[] = {
      {byId(kept.id), "Không tìm thấy"},
      {byId(kept.id + 1000), "Không tìm thấy"},
      {byCode("abc"), "Không có ván đấu"},
      {byCode(code.substr(0, 9) + "0"), "Không có ván đấu"},
      {byCode(std::string(match::kShareCodeLength, '2')), "Không có ván đấu"},
      {sfs2x::ByteArray(), "không hợp lệ"},
  };
  for (const auto& [ask, reason] : refused) {
    const auto [found, text] = fetch(*other, ask);
    EXPECT_FALSE(found);
    EXPECT_NE(text.find(reason), std::string::npos) << text;
  }
  EXPECT_EQ(fetch(*other, byCode(code)), std::make_pair(true, kept.record));

  // The remote configuration offers the commands; a document without the field offers nothing.
  const std::string config = ms.server.onServer([](GameServer& g) { return g.extension().dynamicConfigJson(); });
  EXPECT_TRUE(DynamicConfig::parse(config, "").matchRecords);
  EXPECT_FALSE(DynamicConfig::parse(R"({"KICH":"1"})", "").matchRecords);

  // Hostile texts of the same record: each refused with a message, none half read.
  std::string cut = kept.record.substr(0, kept.record.size() / 2);
  std::string future = kept.record;
  future.replace(future.find("\"v\":2"), 5, "\"v\":7");
  std::string badCard = kept.record;
  const auto hand = badCard.find("\"hands\":[[");
  badCard.insert(hand + 10, "99,");
  const std::pair<std::string, const char*> hostile[] = {
      {cut, "không phải là một bản ghi ván đấu trọn vẹn"},
      {future, "phiên bản mới hơn (7)"},
      {badCard, "bị hỏng (chia bài)"},
      {R"({"v":1,"config":{},"start":0,"inputs":[]})", "phiên bản cũ"},
      {"\x89PNG\r\n", "không phải"},
  };
  for (const auto& [text, reason] : hostile) {
    std::string message;
    EXPECT_FALSE(MatchRecord::parse(text, &message));
    EXPECT_NE(message.find(reason), std::string::npos) << message;
  }
}

TEST(MatchArchive, RecordsGoAfterTheirDaysWithTheirSeatsAndCodes) {
  Database db(":memory:");
  createSchema(db);
  const std::int64_t now = 100 * 86400;
  match::MatchLog log;
  log.config.balances = {1000, 1000, 1000, 1000};
  log.about.players = {{5, "a", "A", 0, 1, false}, {0, "b", "B", 1, 2, true}, {0, "c", "C", 2, 3, true},
                       {0, "d", "D", 3, 4, true}};
  for (const int daysAgo : {40, 10}) {
    log.about.ended = now - daysAgo * 86400;
    match::storeMatch(db, log, {});
  }
  auto count = [&](const char* table) {
    Statement q(db, std::string("SELECT COUNT(*) FROM ") + table);
    q.step();
    return q.getInt(0);
  };
  EXPECT_EQ(match::pruneMatches(db, 0, now), 0) << "0 days keeps them all";
  EXPECT_EQ(match::pruneMatches(db, 30, now), 1);
  EXPECT_EQ(count("match_records"), 1);
  EXPECT_EQ(count("match_seats"), 1);
  EXPECT_EQ(count("match_shares"), 1);
}

}  // namespace
