#pragma once
// The kept matches: each settled match's record with who sat at it and a share code, read back
// by its players (or by anyone given the code) and let go after the content's number of days.

#include "platform/sfs2x/codec/ByteArray.h"
#include "server/match/MatchLog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server::match {

// A share code: this many letters and digits, without the ones that read alike.
inline constexpr std::size_t kShareCodeLength = 10;

struct KeptMatch {
  std::int64_t id = 0;  // 0: a history row without a kept record
  std::int64_t ended = 0;
  std::string zone, room, code;
  rules::Money moved = 0;  // what the asking player's balance changed by
};

// Within the caller's transaction: the record, its seats and a fresh share code; the record's id.
std::int64_t storeMatch(Database& db, const MatchLog& log, const SettledMoney& settled);

// The player's matches, newest first, one for each row of the same page of the play history.
std::vector<KeptMatch> recentMatches(Database& db, std::int64_t account, int moneyType, int page, int pageSize);

struct FetchedRecord {
  std::optional<std::string> record;  // the stored text, as written
  std::string refusal;                // why not, in the player's words
};
// By id a record goes only to a player who sat at the match; by share code to anyone.
FetchedRecord fetchMatchById(Database& db, std::int64_t id, std::int64_t account);
FetchedRecord fetchMatchByCode(Database& db, std::string_view code);
// The export's way in: by id, whoever sat there.
std::optional<std::string> matchRecordText(Database& db, std::int64_t id);

bool wellFormedShareCode(std::string_view code);

// Within the caller's transaction: records that ended more than `keepDays` days ago go, with their
// seats and codes; how many went. 0 days keeps every record.
int pruneMatches(Database& db, int keepDays, std::int64_t now);

}  // namespace velmora::server::match

namespace velmora::server {
class ContentServer;
class GameServer;
}

namespace velmora::server::match {

inline constexpr const char* kRecentMatchesCommand = "730";
inline constexpr const char* kFetchMatchCommand = "731";
// The remote configuration's field that offers the two commands to the clients.
inline constexpr const char* kMatchRecordsField = "MATCH_RECORDS";

// "730" asks bool gold and int page, as the play history does, and gets short count, then for
// each row of that page long id (0: not kept), long ended, UTF zone, UTF room, UTF share code,
// double the player's change. "731" asks byte 0 and long id, or byte 1 and UTF share code; the
// answer is bool found, then int length and the record's bytes, or UTF the reason.
sfs2x::ByteArray recentMatchesPayload(const std::vector<KeptMatch>& matches);
sfs2x::ByteArray fetchedPayload(const FetchedRecord& fetched);

// The two commands and their configuration field; the records past their days go now.
void installMatchRecords(GameServer& server);

// Where records are fetched by share code without a game session: "GET /match-records/CODE"
// answers the record's text, or 404 with the same reason for an unknown code as for one that is
// no code. The remote configuration "/qmv.txt" says so with the same field.
inline constexpr const char* kSharedRecordsPath = "/match-records/";
void shareMatchRecords(ContentServer& content, Database& db);

}  // namespace velmora::server::match
