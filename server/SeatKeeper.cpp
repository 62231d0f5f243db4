/*
 * Runs a table's seats while no match has taken the room. Joins, leaves and ready toggles change
 * one seat array; joins and leaves then send the whole snapshot to the room, while a toggle sends
 * just that player's state. Seats hold plain User pointers, so onLeave has to run before a user is
 * destroyed.
 */
#include "server/SeatKeeper.h"

namespace velmora::server {

SeatKeeper::SeatKeeper(Room& room, GameServer& server) : room_(room), server_(server) {}

// Must not exceed 4, the size of seats_, because the loops index the array up to this count.
int SeatKeeper::seatCount() const { return room_.zone ? room_.zone->seats : 4; }

void SeatKeeper::onJoin(User& user, bool) {
  // The lowest free seat is taken: with 0 and 2 occupied, the newcomer gets 1. At a full table the
  // user gets no seat but still receives the settings and the snapshot.
  for (int i = 0; i < seatCount(); ++i) {
    if (!seats_[i].user) {
      seats_[i] = {&user, false};
      break;
    }
  }
  const int bet = room_.type ? room_.type->bet : 0;
  const int turn = room_.type ? room_.type->turnSeconds : 20;
  server_.sendPayload(user, "32", payload::tableSettings(bet, static_cast<std::uint8_t>(turn), room_.rule411, false),
                      &room_);
  broadcastSeats();
}

void SeatKeeper::onLeave(User& user) {
  // Resetting the whole seat clears ready too, so the next player there starts unready.
  for (auto& seat : seats_)
    if (seat.user == &user) seat = {};
  broadcastSeats();
}

// The request's parameters are not read; each "16" flips the flag. From a user without a seat it
// sends nothing, yet still counts as handled.
bool SeatKeeper::onRequest(User& user, const std::string& command, const sfs2x::SFSObject&) {
  if (command != "16") return false;
  for (auto& seat : seats_) {
    if (seat.user != &user) continue;
    seat.ready = !seat.ready;
    auto bytes = payload::ready(static_cast<std::int32_t>(user.accountId), seat.ready);
    for (User* member : room_.users) server_.sendPayload(*member, "16", bytes, &room_);
  }
  return true;
}

bool SeatKeeper::holdsSeat(std::int64_t) const { return false; }

payload::LobbyTable SeatKeeper::lobbyView() const {
  payload::LobbyTable view;
  view.tableNumber = static_cast<std::uint8_t>(room_.tableNumber);
  view.rule411 = room_.rule411;
  view.hasGa = room_.hasGa ? 1 : 0;
  view.tableByte = static_cast<std::uint8_t>(seatCount());
  for (const auto& seat : seats_) {
    if (!seat.user) continue;
    auto account = server_.accounts().findById(seat.user->accountId);
    payload::LobbyPlayer player;
    player.userId = static_cast<std::int32_t>(seat.user->accountId);
    // A seated player whose account is not found stays listed with zero money and no name, so
    // tableInt still matches the seats taken.
    if (account) {
      player.money = room_.zone->moneyType == 1 ? account->gold : account->silver;
      player.displayName = account->displayName.empty() ? account->username : account->displayName;
    }
    view.players.push_back(std::move(player));
  }
  view.tableInt = static_cast<std::int32_t>(view.players.size());
  return view;
}

void SeatKeeper::broadcastSeats() {
  std::vector<payload::SeatPlayer> players;
  for (int i = 0; i < seatCount(); ++i) {
    const auto& seat = seats_[i];
    if (!seat.user) continue;
    payload::SeatPlayer p;
    if (auto account = server_.accounts().findById(seat.user->accountId)) p.account = *account;
    p.sfsId = seat.user->id;
    // Sends the seat index, not the place in the list, so gaps survive: players in seats 0 and 2
    // arrive as 0 and 2.
    p.seat = static_cast<std::uint8_t>(i);
    p.ready = seat.ready;
    p.money = room_.zone->moneyType == 1 ? p.account.gold : p.account.silver;
    players.push_back(std::move(p));
  }
  auto bytes = payload::roomData(0, 15, players, server_.settings().protocolRevision > 8);
  for (User* member : room_.users) server_.sendPayload(*member, "25", bytes, &room_);
}

}  // namespace velmora::server
