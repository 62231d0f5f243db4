#pragma once
// Tournaments in the "AutoTourQVX" zone: registration from any lobby, the prompts that open the
// client's tournament panel, the hand-over into tournament tables, points from every match played
// there, the standings and the winners of past tournaments.

#include "server/GameServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::server::match {

inline constexpr const char* kTourZone = "AutoTourQVX";  // the client switches into this zone by name

class TourDesk {
 public:
  using Now = std::function<std::int64_t()>;  // server clock, seconds since 1970

  explicit TourDesk(GameServer& server, Now now = {});

  // Puts the desk in every lobby room and on the server's housekeeping; call after the server
  // has built its zones.
  void install();
  // Pays a tournament whose play has ended and, once it is over, tells every lobby the next one.
  void tick();

  std::optional<Tournament> current() const;
  std::int64_t now() const { return now_(); }
  bool registered(std::int64_t account) const;
  bool playOpen() const;         // the current tournament's matches may be played now (starts to playEnds)
  std::int64_t secondsToStart() const;
  double points(std::int64_t account) const;

  // A lobby's requests and arrivals.
  bool onLobbyRequest(User& user, const std::string& command, const sfs2x::SFSObject& params);
  void onLobbyJoin(User& user, Room& lobby);
  // A tournament table settles a match: each seated account's change, in stakes, added to the
  // entrants' points inside the settlement's transaction.
  void addPoints(const std::vector<std::pair<std::int64_t, double>>& points);

  // "806" with every time of the schedule and the server clock.
  sfs2x::ByteArray info() const;

 private:
  struct Entry {
    std::int64_t account = 0;
    std::string name;
    double points = 0;
    int matches = 0;
  };
  struct Run {
    std::int64_t id = 0;
    std::string name;
    std::vector<int> prizes;
  };
  // Registrations, points, standings and the tournaments met live in the database.
  void remember(const Tournament& tour);
  std::vector<Entry> ranking(std::int64_t tournament) const;  // best first
  std::vector<Run> runsEnded(bool unpaidOnly) const;          // play over

  void registerPlayer(User& user);
  // "88": whether the player is registered for the current tournament, the client's only source.
  void tellRegistration(User& user);
  // Pays the first three of every tournament that has ended, once.
  void payFinished();
  sfs2x::ByteArray standings() const;                   // "461"
  sfs2x::ByteArray rooms() const;                       // "46"
  sfs2x::ByteArray winners() const;                     // "462"
  std::string tableToJoin() const;

  GameServer& server_;
  Now now_;
  std::set<std::tuple<std::int64_t, std::int64_t, int>> prompted_;  // account, tournament, prompt code
  std::int64_t announced_ = 0;                                      // the tournament the lobbies know
};

}  // namespace velmora::server::match
