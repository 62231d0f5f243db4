/*
 * Builds the message bodies sent to game clients from accounts, tables, shop orders, mail,
 * tournaments and the like. Each builder is a free function without shared state that writes its
 * fields in a fixed order and returns the bytes. No field carries a tag, so order and width are
 * the format: moving or widening one shifts everything behind it. Lists are bounded by a count, by
 * a byte length in front, or just by the end of the payload. The helpers at the top narrow numbers
 * to their field and write the length-prefixed blocks.
 */
#include "server/Payloads.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::server::payload {

namespace {

// Saturates before the cast, because converting a double outside the int range is undefined in
// C++. 3e9 becomes 2147483647; inside the range the fraction is dropped, so 12.9 becomes 12.
std::int32_t clampInt(double value) {
  if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Saturates instead of wrapping: 40000 goes out as 32767, where a bare cast would give -25536.
std::int16_t clampShort(int value) {
  return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// Takes 64 bits so that wider values are clamped before they are narrowed: 300 gives 255 rather
// than 44, and -1 gives 0.
std::uint8_t clampByte(std::int64_t value) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255)); }

// The common front of ownUser, ownUserUpdate and otherUser. A field added here moves whatever
// those three write after it.
void writeUserBlock(ByteArray& out, const Account& a) {
  out.WriteUTF(a.username);
  out.WriteUTF(a.displayName);
  out.WriteDouble(a.silver);
  out.WriteDouble(a.gold);
  out.WriteInt(static_cast<std::int32_t>(a.id));
  // A constant that holds its place, so level and the fields after it stay at their offsets.
  out.WriteInt(0);  // extraInt
  out.WriteShort(clampShort(a.level));
  out.WriteInt(a.totalMatches);
  out.WriteInt(a.wins);
}

// A block prefixed by its 16-bit byte length.
void writeBlock(ByteArray& out, const ByteArray& block) {
  out.WriteShort(static_cast<std::int16_t>(block.Length()));
  out.WriteBytes(block);
}

// A block prefixed by its one-byte length; entries that do not fit are cut to their fixed part.
void writeSmallBlock(ByteArray& out, const ByteArray& block) {
  out.WriteByte(static_cast<std::uint8_t>(std::min<std::size_t>(block.Length(), 255)));
  auto bytes = block.Bytes();
  // The bytes are cut at the same 255 as the length byte above, so the prefix matches what follows
  // even for an oversized entry.
  bytes.resize(std::min<std::size_t>(bytes.size(), 255));
  out.WriteBytes(bytes);
}

// UTF fields of small blocks: names are cut so an entry stays under the one-byte length.
std::string cut(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[end] is the first byte left out, and it exists because the text is longer than maxBytes.
  // With a limit of 200 and a three-byte character at 199 to 201, byte 200 is a continuation byte,
  // so end drops to 199 and the whole character goes.
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // keep UTF-8 whole
  return std::string(text.substr(0, end));
}

}  // namespace

ByteArray error(std::uint8_t code, std::string_view message) {
  ByteArray out;
  out.WriteUTF(message);
  out.WriteByte(code);
  return out;
}

ByteArray ownUser(const Account& account) {
  ByteArray out;
  writeUserBlock(out, account);
  out.WriteByte(clampByte(account.preferredMoneyType));
  out.WriteShort(0);
  out.WriteShort(0);
  out.WriteByte(account.activated ? 1 : 0);
  return out;
}

// Unlike ownUser, this sends no money type and no two zero shorts: the activation byte follows the
// user block directly, so the two payloads are not interchangeable.
ByteArray ownUserUpdate(const Account& account) {
  ByteArray out;
  writeUserBlock(out, account);
  out.WriteByte(account.activated ? 1 : 0);
  return out;
}

ByteArray otherUser(const Account& account) {
  ByteArray out;
  writeUserBlock(out, account);
  return out;
}

ByteArray zoneList(const std::vector<ZoneEntry>& zones) {
  // The zones are collected first because the prefix holds their size in bytes, not their number.
  // With no zones a zero length is still sent.
  ByteArray section;
  for (const auto& z : zones) {
    section.WriteByte(z.kind);
    section.WriteUTF(z.name);
    section.WriteUTF(z.caption);
    section.WriteUTF(z.host);
    section.WriteInt(z.port);
    section.WriteByte(z.extra1);
    section.WriteByte(z.extra2);
  }
  ByteArray out;
  writeBlock(out, section);
  return out;
}

ByteArray paymentSwitch(bool enabled) {
  ByteArray out;
  out.WriteBool(enabled);
  return out;
}

ByteArray dynamicConfig(std::string_view json) {
  ByteArray out;
  out.WriteUTF(json);
  return out;
}

// No count is written; the last type is marked by the end of the payload alone.
ByteArray roomTypes(bool gold, const std::vector<RoomTypeEntry>& types) {
  ByteArray out;
  out.WriteBool(gold);
  for (const auto& t : types) {
    out.WriteByte(t.code);
    out.WriteUTF(t.prefix);
    out.WriteUTF(t.roomTypeName);
    out.WriteUTF(t.title);
  }
  return out;
}

// tableCount is written as the caller gives it and is not derived from the list. Each table then
// goes out as its own length-prefixed block.
ByteArray tableList(std::uint8_t tableCount, std::int32_t bet, const std::vector<LobbyTable>& tables) {
  ByteArray out;
  out.WriteByte(tableCount);
  out.WriteInt(bet);
  for (const auto& t : tables) {
    ByteArray block;
    block.WriteInt(t.tableInt);
    block.WriteBool(t.tableFlag);
    block.WriteBool(t.rule411);
    block.WriteByte(t.hasGa);
    block.WriteByte(t.tableByte);
    block.WriteByte(t.tableNumber);
    // The number of players is not sent; the length of the table's block shows where they end.
    for (const auto& p : t.players) {
      block.WriteShort(0);
      block.WriteInt(p.userId);
      block.WriteDouble(p.money);
      block.WriteUTF(p.displayName);
    }
    writeBlock(out, block);
  }
  return out;
}

// Carries the fields of writeUserBlock but in another order, with the display name last, behind
// sfsId, so that helper cannot be used here.
ByteArray lobbyUsers(const std::vector<LobbyUser>& users) {
  ByteArray out;
  for (const auto& u : users) {
    ByteArray block;
    block.WriteUTF(u.account.username);
    block.WriteDouble(u.account.silver);
    block.WriteDouble(u.account.gold);
    block.WriteInt(static_cast<std::int32_t>(u.account.id));
    block.WriteInt(0);
    block.WriteShort(clampShort(u.account.level));
    block.WriteInt(u.account.totalMatches);
    block.WriteInt(u.account.wins);
    block.WriteInt(u.sfsId);
    block.WriteUTF(u.account.displayName);
    writeBlock(out, block);
  }
  return out;
}

ByteArray invitation(const Invitation& invite) {
  ByteArray out;
  out.WriteUTF(invite.zoneName);
  out.WriteInt(invite.inviterUserId);
  out.WriteDouble(invite.bet);
  out.WriteByte(invite.seatsTaken);
  out.WriteUTF(invite.tableTitle);
  out.WriteUTF(invite.roomName);
  out.WriteUTF(invite.moneyName);
  out.WriteUTF(invite.inviterName);
  return out;
}

ByteArray tableReconnect(std::string_view roomName, std::string_view text) {
  ByteArray out;
  out.WriteUTF(roomName);
  out.WriteUTF(text);
  return out;
}

ByteArray ranking(const std::vector<RankEntry>& gold, const std::vector<RankEntry>& silver) {
  ByteArray out;
  // Gold goes first and silver second, and a section is written even when its list is empty, since
  // position alone tells them apart.
  for (const auto* list : {&gold, &silver}) {
    ByteArray section;
    for (const auto& r : *list) {
      ByteArray entry;
      // 200 bytes of name leave 55 of the 255 for the string's own length and the three numbers,
      // so writeSmallBlock has no need to cut into those.
      entry.WriteUTF(cut(r.name, 200));
      entry.WriteDouble(r.money);
      entry.WriteInt(r.level);
      entry.WriteInt(static_cast<std::int32_t>(r.id));
      writeSmallBlock(section, entry);
    }
    writeBlock(out, section);
  }
  return out;
}

// Positions count from 1 in the order given, so the caller must pass the winners already sorted.
ByteArray rankWins(const std::vector<RankEntry>& winners) {
  ByteArray out;
  std::int32_t position = 0;
  for (const auto& w : winners) {
    out.WriteInt(++position);
    out.WriteUTF(w.name);
    out.WriteInt(clampInt(w.money));
    out.WriteUTF(w.name);
    // The money field holds a number of wins here: 12 is sent once as an integer and once as the
    // text "12 ván thắng".
    out.WriteUTF(std::to_string(static_cast<long long>(w.money)) + " ván thắng");
  }
  return out;
}

ByteArray playLog(std::int32_t page, const std::vector<PlayLogEntry>& entries) {
  ByteArray out;
  out.WriteInt(page);
  out.WriteByte(clampByte(static_cast<std::int64_t>(entries.size())));
  for (const auto& e : entries) {
    out.WriteUTF(e.at);
    out.WriteUTF(e.what);
    out.WriteInt(e.stake);
    out.WriteDouble(e.change);
    out.WriteInt(e.balance);
  }
  return out;
}

ByteArray shopItems(const std::vector<ShopItem>& items) {
  ByteArray out;
  for (const auto& i : items) {
    out.WriteByte(clampByte(i.id));
    out.WriteUTF(i.name);
    out.WriteInt(i.price);
    out.WriteInt(i.secondPrice);
    out.WriteShort(clampShort(i.itemType));
    out.WriteUTF(i.imageUrl);
    out.WriteShort(clampShort(i.itemShort));
  }
  return out;
}

ByteArray text(std::string_view message) {
  ByteArray out;
  out.WriteUTF(message);
  return out;
}

// Picks one of two layouts and returns its name with the bytes. The pair must stay together,
// because the layouts differ in field widths and just the compact one carries the page.
ShopHistoryPayload shopHistory(std::int32_t page, const std::vector<ShopOrder>& orders) {
  // One order with id 256 moves the entire list to the wide layout. An empty list counts as
  // compact and yields "d" with the page number alone.
  bool compact = std::all_of(orders.begin(), orders.end(), [](const ShopOrder& o) { return o.id >= 0 && o.id <= 255; });
  ByteArray out;
  if (compact) {
    out.WriteInt(page);
    for (const auto& o : orders) {
      out.WriteByte(static_cast<std::uint8_t>(o.id));
      out.WriteByte(static_cast<std::uint8_t>(o.id));  // names the cancel button
      out.WriteInt(o.item);
      out.WriteUTF(o.product);
      // The compact price is in whole thousands, so 50000 is sent as 50 and 1999 as 1.
      out.WriteByte(clampByte(o.price / 1000));
      out.WriteByte(clampByte(o.status));
      out.WriteUTF(o.exchangeTime);
      out.WriteUTF(o.deliveryTime);
      out.WriteUTF(o.detail);
    }
    return {"d", std::move(out)};
  }
  for (const auto& o : orders) {
    out.WriteInt(static_cast<std::int32_t>(o.id));
    out.WriteInt(static_cast<std::int32_t>(o.id));
    out.WriteInt(o.item);
    out.WriteUTF(o.product);
    // Here the price goes out in full, not in thousands.
    out.WriteInt(o.price);
    out.WriteByte(clampByte(o.status));
    out.WriteUTF(o.exchangeTime);
    out.WriteUTF(o.deliveryTime);
    out.WriteUTF(o.detail);
  }
  return {"dd", std::move(out)};
}

ByteArray newMail(int unread) {
  ByteArray out;
  // More than 255 unread mails are reported as 255 instead of wrapping round to a small number.
  out.WriteByte(clampByte(unread));
  return out;
}

ByteArray mailList(std::int32_t page, const std::vector<Mail>& mails) {
  ByteArray out;
  out.WriteInt(page);
  for (const auto& m : mails) {
    out.WriteInt(static_cast<std::int32_t>(m.id));
    out.WriteUTF(m.sender);
    out.WriteUTF(m.title);
    out.WriteBool(m.read);
    out.WriteUTF(m.date);
  }
  return out;
}

ByteArray mailContent(std::int32_t mailId, std::string_view content) {
  ByteArray out;
  out.WriteInt(mailId);
  out.WriteUTF(content);
  return out;
}

ByteArray news(std::int32_t page, const std::vector<NewsItem>& items) {
  ByteArray out;
  out.WriteInt(page);
  for (const auto& n : items) {
    out.WriteByte(clampByte(n.kind));
    out.WriteUTF(n.title);
    out.WriteUTF(n.body);
    out.WriteUTF(n.summary);
    out.WriteByte(clampByte(n.flag));
    out.WriteUTF(n.link);
  }
  return out;
}

ByteArray events(const std::vector<EventItem>& events) {
  ByteArray out;
  for (const auto& e : events) {
    out.WriteByte(clampByte(e.kind));
    out.WriteUTF(e.text1);
    out.WriteUTF(e.text2);
  }
  return out;
}

ByteArray jackpot(std::int64_t amount) {
  ByteArray out;
  // The detour through double lets clampInt do the saturating. It costs no precision, since a
  // double holds every 32-bit integer exactly.
  out.WriteInt(clampInt(static_cast<double>(amount)));
  return out;
}

ByteArray jackpotHistory(const std::vector<JackpotWin>& wins) {
  ByteArray out;
  for (const auto& w : wins) {
    out.WriteInt(static_cast<std::int32_t>(w.id));
    out.WriteUTF(w.name);
    out.WriteInt(clampInt(w.amount));
    out.WriteUTF(w.crest);
    out.WriteUTF(w.at);
    // The amount is repeated as a double because the integer above saturates: a win of 3000000000
    // reads 2147483647 there and is whole here.
    out.WriteDouble(w.amount);
  }
  return out;
}

ByteArray tourInfo(const Tournament& tour, double serverNow, std::int32_t entrants) {
  // An empty prize list makes the first prize 0, and with it the percentage sent further down.
  // That share is rounded: 10000 out of a fund of 30000 gives 33, and a fund of 0 gives 0 without
  // dividing.
  const int first = tour.prizes.empty() ? 0 : tour.prizes.front();
  ByteArray out;
  out.WriteShort(0);
  out.WriteByte(static_cast<std::uint8_t>(tour.sessionsPerDay));  // tourByte1: rounds per day
  out.WriteInt(tour.fee);                              // tourInt1: entry fee
  out.WriteInt(tour.prize);                            // tourInt2: prize fund
  out.WriteInt(tour.playersPerTable);                  // tourInt3: players per table
  out.WriteInt(first);                                 // tourInt5: first prize
  out.WriteInt(entrants);                              // tourInt6
  out.WriteInt(static_cast<std::int32_t>(tour.id));    // tourInt7
  out.WriteByte(tour.rule411 ? 2 : 1);                 // tourByte2: 1 the free win rule, 2 the 4-11 rule
  // Registration, play, the awards (the client's clock runs play from time3 to time6), nothing more.
  for (std::int64_t t : {tour.regOpen, tour.regClose, tour.starts, tour.playEnds, tour.playEnds, tour.ends,
                         std::int64_t{0}, std::int64_t{0}})
    out.WriteDouble(static_cast<double>(t));
  out.WriteBool(true);   // enabled
  out.WriteBool(false);  // tourFlag2
  out.WriteUTF(tour.name);
  out.WriteInt(static_cast<std::int32_t>(tour.prizes.size()));  // tourInt8: places paid
  // tourInt4: the first prize's share of the fund, for the rules text's "[p1]".
  out.WriteInt(tour.prize > 0 ? static_cast<std::int32_t>(std::lround(100.0 * first / tour.prize)) : 0);
  out.WriteBool(false);  // tourFlag3
  out.WriteDouble(serverNow);
  return out;
}

// Writes three header bytes, one length-prefixed block per player and ten zero bytes; with no
// players that leaves 13 bytes.
ByteArray roomData(std::uint8_t countdown, std::uint8_t turnSeconds, const std::vector<SeatPlayer>& players,
                   bool withRevisionText) {
  ByteArray out;
  out.WriteByte(countdown);
  out.WriteByte(0);
  out.WriteByte(turnSeconds);
  for (const auto& p : players) {
    ByteArray block;
    block.WriteBool(p.ready);
    block.WriteUTF(p.account.username);
    block.WriteUTF(p.account.displayName);
    block.WriteByte(p.seat);
    block.WriteInt(p.sfsId);
    block.WriteInt(static_cast<std::int32_t>(p.account.id));
    block.WriteDouble(p.money);
    block.WriteShort(0);   // extraShort
    block.WriteUTF("");    // seatText
    block.WriteShort(clampShort(p.account.level));
    block.WriteDouble(0);  // tournament points
    block.WriteUTF("");    // extraText
    block.WriteByte(p.avatar);
    // The extra empty string sits at the end of the block, so the fields before it keep their
    // offsets and the block's length accounts for it.
    if (withRevisionText) block.WriteUTF("");
    writeBlock(out, block);
  }
  // The reader stops 10 bytes before the end, so the last player needs that much after it.
  for (int i = 0; i < 10; ++i) out.WriteByte(0);
  return out;
}

ByteArray tableSettings(std::int32_t bet, std::uint8_t turnSeconds, bool rule411, bool quickPlay) {
  ByteArray out;
  out.WriteInt(bet);
  out.WriteByte(turnSeconds);
  // A fixed flag that keeps the rule and quick-play flags in their places.
  out.WriteBool(false);
  out.WriteBool(rule411);
  out.WriteBool(quickPlay);
  return out;
}

ByteArray ready(std::int32_t userId, bool isReady) {
  ByteArray out;
  out.WriteInt(userId);
  out.WriteBool(isReady);
  return out;
}

}  // namespace velmora::server::payload
