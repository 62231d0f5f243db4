#pragma once

#include "server/GameServer.h"

#include <array>

namespace velmora::server {

// The plain table: players take the free seats, toggle ready, and everyone at the table gets the
// settings ("32") and the seat snapshot ("25"). The match replaces it through the table factory.
class SeatKeeper : public RoomHandler {
 public:
  SeatKeeper(Room& room, GameServer& server);

  void onJoin(User& user, bool fresh) override;
  void onLeave(User& user) override;
  bool onRequest(User& user, const std::string& command, const sfs2x::SFSObject& params) override;
  bool holdsSeat(std::int64_t account) const override;
  payload::LobbyTable lobbyView() const override;

 private:
  struct Seat {
    User* user = nullptr;
    bool ready = false;
  };

  int seatCount() const;
  void broadcastSeats();

  Room& room_;
  GameServer& server_;
  std::array<Seat, 4> seats_{};
};

}  // namespace velmora::server
