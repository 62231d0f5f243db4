/*
 * Keeps finished matches in the database and gives them back to players. A settled match becomes
 * one record, a seat row for each account that played and a random share code; it is found again
 * through the play history, by id for those who sat in it, or by code for anyone. A lookup yields
 * either the record's text or a refusal, which the game handlers pack into a byte array and the
 * content route turns into an HTTP status. Old matches are pruned once, when the game handlers are
 * installed. The handlers and the route hold references to the server and the database, which must
 * outlive them.
 */
#include "server/match/MatchArchive.h"

#include "server/ContentServer.h"
#include "server/Crypto.h"
#include "server/Database.h"
#include "server/GameExtension.h"
#include "server/GameServer.h"
#include "server/Log.h"

#include <algorithm>
#include <ctime>

namespace velmora::server::match {

namespace {

// No 0/O, 1/I/L: a code is read aloud and typed from a chat message.
constexpr int kHistoryPageSize = 10;  // the play history's page

// Also the alphabet wellFormedShareCode tests against: removing a letter would make codes already
// handed out read as unknown.
constexpr std::string_view kCodeLetters = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

// Each random byte picks one of the 31 letters by its remainder: 40 gives 40 % 31 = 9, which is B.
std::string newShareCode() {
  const auto bytes = randomBytes(kShareCodeLength);
  std::string code;
  for (auto b : bytes) code.push_back(kCodeLetters[b % kCodeLetters.size()]);
  return code;
}

// Built by hand because it holds nothing but numbers, so no text needs escaping. Two seats that
// moved 50 and -50 with all else at 0 give
// {"moved":[50,-50],"potAfter":0,"jackpot":0,"jackpotWon":0}.
std::string settledJson(const SettledMoney& settled) {
  std::string money = "{\"moved\":[";
  for (std::size_t s = 0; s < settled.moved.size(); ++s) {
    if (s) money += ',';
    money += std::to_string(settled.moved[s]);
  }
  money.append("],\"potAfter\":").append(std::to_string(settled.potAfter));
  money.append(",\"jackpot\":").append(std::to_string(settled.jackpotAdded));
  money.append(",\"jackpotWon\":").append(std::to_string(settled.jackpotWon)).append("}");
  return money;
}

}  // namespace

// The test is exact: lower-case letters and surrounding spaces make a code malformed, so whoever
// passes typed text must tidy it first.
bool wellFormedShareCode(std::string_view code) {
  if (code.size() != kShareCodeLength) return false;
  for (char c : code)
    if (kCodeLetters.find(c) == std::string_view::npos) return false;
  return true;
}

// Opens no transaction of its own and writes to three tables, so the caller's transaction is what
// keeps a failure from leaving a record without its seats or code. It must run after the table has
// written the play_log rows, or the seats would be tied to an older match.
std::int64_t storeMatch(Database& db, const MatchLog& log, const SettledMoney& settled) {
  Statement q = Statement::cached(
      db, "INSERT INTO match_records (zone, room, ended, version, record, settled) VALUES (?, ?, ?, ?, ?, ?)");
  q.bind(1, log.about.zone).bind(2, log.about.room).bind(3, log.about.ended);
  q.bind(4, kMatchLogVersion).bind(5, log.toJson(&settled)).bind(6, settledJson(settled)).run();
  // Read before the seat rows go in, since those inserts would change the last id.
  const std::int64_t id = db.lastInsertId();
  // The history row the table wrote for the player in this transaction, so the row can offer it.
  Statement seat = Statement::cached(
      db, "INSERT OR IGNORE INTO match_seats (account, record, moved, play_log) "
          "VALUES (?1, ?2, ?3, (SELECT max(id) FROM play_log WHERE account = ?1))");
  for (std::size_t s = 0; s < log.about.players.size(); ++s) {
    const auto& p = log.about.players[s];
    // Bots and seats without an account get no row, but s still counts them, so moved[s] stays
    // matched to the right seat.
    if (p.bot || p.account == 0) continue;
    // A seat beyond the end of the settled list is stored as having moved 0.
    seat.bind(1, p.account).bind(2, id).bind(3, s < settled.moved.size() ? settled.moved[s] : 0).run();
  }
  // A clash of two random codes is all but impossible; one retry covers it.
  for (int attempt = 0;; ++attempt) {
    try {
      Statement share = Statement::cached(db, "INSERT INTO match_shares (record, code) VALUES (?, ?)");
      share.bind(1, id).bind(2, newShareCode()).run();
      break;
    } catch (const DatabaseError&) {
      if (attempt > 0) throw;
    }
  }
  return id;
}

// Starts from the play history, not from the records, so a page lines up row for row with the
// history's own. A row whose match was not kept or has been pruned still comes back, with id 0 and
// empty texts.
std::vector<KeptMatch> recentMatches(Database& db, std::int64_t account, int moneyType, int page, int pageSize) {
  Statement q = Statement::cached(
      db,
      "SELECT COALESCE(r.id, 0), COALESCE(r.ended, 0), COALESCE(r.zone, ''), COALESCE(r.room, ''), "
      "COALESCE(c.code, ''), COALESCE(s.moved, 0) FROM play_log p "
      "LEFT JOIN match_seats s ON s.play_log = p.id AND s.account = p.account "
      "LEFT JOIN match_records r ON r.id = s.record LEFT JOIN match_shares c ON c.record = r.id "
      "WHERE p.account = ? AND p.money_type = ? ORDER BY p.id DESC LIMIT ? OFFSET ?");
  // A negative page counts as the first. The offset is worked out in 64 bits so that a huge page
  // number from a client cannot overflow: page 3 of 10 rows skips 30.
  q.bind(1, account).bind(2, moneyType).bind(3, pageSize).bind(4, std::int64_t{std::max(page, 0)} * pageSize);
  std::vector<KeptMatch> out;
  while (q.step()) out.push_back({q.getInt(0), q.getInt(1), q.getText(2), q.getText(3), q.getText(4), q.getInt(5)});
  return out;
}

std::optional<std::string> matchRecordText(Database& db, std::int64_t id) {
  Statement q = Statement::cached(db, "SELECT record FROM match_records WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return q.getText(0);
}

// The seat row is the permission: only an account that sat in the match may read it by id. Account
// 0 is turned down whatever the table holds.
FetchedRecord fetchMatchById(Database& db, std::int64_t id, std::int64_t account) {
  Statement sat = Statement::cached(db, "SELECT 1 FROM match_seats WHERE account = ? AND record = ?");
  sat.bind(1, account).bind(2, id);
  // Another player's match and a match that is not kept read the same, so ids tell nothing.
  if (account == 0 || !sat.step()) return {std::nullopt, "Không tìm thấy ván đấu này trong lịch sử của bạn."};
  auto text = matchRecordText(db, id);
  if (!text) return {std::nullopt, "Ván đấu này không còn được lưu."};
  return {std::move(text), {}};
}

FetchedRecord fetchMatchByCode(Database& db, std::string_view code) {
  // Whoever tries codes learns nothing from the reason: a code that is none reads as an unknown one.
  const std::string unknown = std::string("Không có ván đấu nào với mã chia sẻ này (mã gồm ")
                                  .append(std::to_string(kShareCodeLength))
                                  .append(" chữ và số).");
  if (!wellFormedShareCode(code)) return {std::nullopt, unknown};
  Statement q = Statement::cached(
      db, "SELECT r.record FROM match_shares c JOIN match_records r ON r.id = c.record WHERE c.code = ?");
  q.bind(1, code);
  if (!q.step()) return {std::nullopt, unknown};
  return {q.getText(0), {}};
}

// Takes now and the ended column in seconds: keeping 30 days deletes what ended more than
// 2,592,000 s before now. With keepDays at 0 or below nothing is ever deleted.
int pruneMatches(Database& db, int keepDays, std::int64_t now) {
  if (keepDays <= 0) return 0;
  const std::int64_t before = now - std::int64_t{keepDays} * 86400;
  // Seats and shares go first because both deletes find their rows through match_records; with the
  // records gone they would match nothing and leave orphans.
  Statement seats(db, "DELETE FROM match_seats WHERE record IN (SELECT id FROM match_records WHERE ended < ?)");
  seats.bind(1, before).run();
  Statement shares(db, "DELETE FROM match_shares WHERE record IN (SELECT id FROM match_records WHERE ended < ?)");
  shares.bind(1, before).run();
  Statement records(db, "DELETE FROM match_records WHERE ended < ?");
  records.bind(1, before).run();
  // Counts the last delete only, so the result is the number of matches removed, without their
  // seats and codes.
  return db.changes();
}

}  // namespace velmora::server::match

namespace velmora::server::match {

// The reader has to take the fields in exactly this order; there are no names or lengths per row,
// only the count in front. The count is a 16-bit number, which a history page fits easily.
sfs2x::ByteArray recentMatchesPayload(const std::vector<KeptMatch>& matches) {
  sfs2x::ByteArray out;
  out.WriteShort(static_cast<std::int16_t>(matches.size()));
  for (const auto& m : matches) {
    out.WriteLong(m.id);
    out.WriteLong(m.ended);
    out.WriteUTF(m.zone);
    out.WriteUTF(m.room);
    out.WriteUTF(m.code);
    out.WriteDouble(static_cast<double>(m.moved));
  }
  return out;
}

// The leading flag tells the client which form follows: a 32-bit length with the record's raw
// bytes, or a refusal as a UTF string.
sfs2x::ByteArray fetchedPayload(const FetchedRecord& fetched) {
  sfs2x::ByteArray out;
  out.WriteBool(fetched.record.has_value());
  if (fetched.record) {
    out.WriteInt(static_cast<std::int32_t>(fetched.record->size()));
    out.WriteBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(fetched.record->data()),
                                                 fetched.record->size()));
  } else {
    out.WriteUTF(fetched.refusal);
  }
  return out;
}

void installMatchRecords(GameServer& server) {
  {
    // One transaction around the three deletes, so a failure on the way leaves no match half
    // removed.
    Transaction tx(server.database());
    pruneMatches(server.database(), server.content().matchKeepDays, static_cast<std::int64_t>(std::time(nullptr)));
    tx.commit();
  }
  auto& extension = server.extension();
  extension.addConfigField(kMatchRecordsField, "1");
  extension.addHandler(kRecentMatchesCommand, [&server](User& user, const sfs2x::SFSObject& params) {
    if (user.isGuest()) return server.sendError(user, errcode::kNotice, "Bạn cần đăng nhập để xem các ván đã chơi.");
    bool gold = false;
    std::int32_t page = 0;
    // Each variable changes only once its own read succeeds, so a request that ends after the flag
    // keeps the flag and gets page 0.
    try {
      sfs2x::ByteArray d(params.GetByteArray("d"));
      gold = d.ReadBool();
      page = d.ReadInt();
    } catch (const std::exception&) {
      // Read as the first page of the Xu history, as the play history takes a short request.
    }
    server.sendPayload(user, kRecentMatchesCommand,
                       recentMatchesPayload(recentMatches(server.database(), user.accountId, gold ? 1 : 0, page,
                                                          kHistoryPageSize)));
  });
  extension.addHandler(kFetchMatchCommand, [&server](User& user, const sfs2x::SFSObject& params) {
    FetchedRecord fetched;
    try {
      sfs2x::ByteArray d(params.GetByteArray("d"));
      // The first byte picks the lookup: 0 is followed by a 64-bit match id, anything else by a
      // share code as a UTF string. Only the lookup by id looks at who is asking.
      if (d.ReadByte() == 0) fetched = fetchMatchById(server.database(), d.ReadLong(), user.accountId);
      else fetched = fetchMatchByCode(server.database(), d.ReadUTF());
    } catch (const std::exception&) {
      fetched.refusal = "Yêu cầu xem lại ván đấu không hợp lệ.";
    }
    server.sendPayload(user, kFetchMatchCommand, fetchedPayload(fetched));
  });
}

void shareMatchRecords(ContentServer& content, Database& db) {
  content.addRoute(kMatchRecordsField, kSharedRecordsPath, [&db](std::string_view code) {
    // Checked before the statement sees it, and bound there, never pasted in.
    FetchedRecord fetched;
    // A database error gets its own answer, 503, so that a passing fault is not mistaken for the
    // 404 of an unknown code; the details go to the log and not to the caller.
    try {
      fetched = fetchMatchByCode(db, code);
    } catch (const DatabaseError& e) {
      logLine(std::string("match-records: database error: ") + e.what());
      return ContentServer::Response{503, "text/plain; charset=utf-8", "Hệ thống đang bận, vui lòng thử lại sau."};
    }
    if (!fetched.record) return ContentServer::Response{404, "text/plain; charset=utf-8", std::move(fetched.refusal)};
    return ContentServer::Response{200, "application/json", std::move(*fetched.record)};
  });
}

}  // namespace velmora::server::match
