/*
 * Builds the bytes of the messages a match sends, each function writing its values in a fixed
 * order into a new ByteArray and returning it. No names or type marks are written, so order and
 * width are the whole format, and a field moved, dropped or widened shifts everything behind it.
 * Small helpers keep the shared shapes alike: lists with a one-byte count, blocks with a two-byte
 * length, and hands as five counted lists. The functions share no state and can be called in any
 * order.
 */
#include "server/match/MatchRecords.h"

#include <algorithm>

namespace velmora::server::match {

namespace {

// The count is one byte, so a longer list is cut to fit: 300 entries give the count 255 and the
// first 255 bytes. Count and content always agree, and an empty list is a single 0.
void counted(ByteArray& out, const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = std::min<std::size_t>(bytes.size(), 255);
  out.WriteByte(static_cast<std::uint8_t>(n));
  out.WriteBytes(std::span<const std::uint8_t>(bytes.data(), n));
}

// Without a hand nothing is written, not even a mark, so the payload just ends earlier. That works
// only because callers put the hand last.
void optionalHand(ByteArray& out, const std::optional<HandGroups>& hand) {
  if (hand) writeHand(out, *hand);
}

// Holds a value at the edge of the range instead of letting it wrap: 40000 becomes 32767, where a
// plain cast would give -25536.
std::int16_t clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// The length counts the block alone, not its own two bytes, and lets a reader step to the next
// block without knowing every field. It is a signed short, so a block has to stay below 32768
// bytes.
void writeBlock(ByteArray& out, const ByteArray& block) {
  out.WriteShort(static_cast<std::int16_t>(block.Length()));
  out.WriteBytes(block);
}

}  // namespace

// The order of the five groups is fixed, and an empty hand still takes five count bytes. endMatch
// writes the winner's hand in another order and so does not use this.
void writeHand(ByteArray& out, const HandGroups& hand) {
  counted(out, hand.thienKhai);
  counted(out, hand.chan);
  counted(out, hand.baDau);
  counted(out, hand.ca);
  counted(out, hand.que);
}

// Writes nested lists as text: {1, 2} and {3} give "[[1,2],[3]]". No lists give "[]", but one
// empty list gives "[[]]", a difference playingTable has to allow for.
std::string cardListsText(const std::vector<std::vector<std::int8_t>>& lists) {
  std::string text = "[";
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i) text += ',';
    text += '[';
    for (std::size_t j = 0; j < lists[i].size(); ++j) {
      if (j) text += ',';
      text += std::to_string(static_cast<int>(lists[i][j]));
    }
    text += ']';
  }
  return text + "]";
}

ByteArray startGame(std::uint8_t firstCard, std::int32_t chooser, std::int32_t firstTurn, bool resumed,
                    const std::optional<HandGroups>& hand) {
  ByteArray out;
  out.WriteByte(firstCard);
  out.WriteInt(chooser);
  out.WriteInt(firstTurn);
  // `resumed` goes out only together with a hand; without one the payload ends after the first
  // turn and the flag is lost.
  if (hand) {
    out.WriteBool(resumed);
    writeHand(out, *hand);
  }
  return out;
}

ByteArray byteRecord(std::uint8_t value) {
  ByteArray out;
  out.WriteByte(value);
  return out;
}

ByteArray chooseHost(std::uint8_t stiltPile, std::uint8_t hostPile) {
  ByteArray out;
  out.WriteByte(stiltPile);
  out.WriteByte(hostPile);
  return out;
}

ByteArray bash(std::int32_t who, std::uint8_t card, std::int32_t next, bool canPenet, bool canPenetWin,
               std::uint8_t sound, const std::optional<HandGroups>& hand) {
  ByteArray out;
  out.WriteInt(who);
  out.WriteByte(card);
  out.WriteInt(next);
  out.WriteBool(canPenet);
  out.WriteBool(canPenetWin);
  out.WriteByte(sound);
  optionalHand(out, hand);
  return out;
}

// Unlike bash, it has the target and passAllowed between the card and the next seat, so the two
// layouts cannot stand in for each other.
ByteArray bashBack(std::int32_t who, std::uint8_t card, std::int32_t target, bool passAllowed, std::int32_t next,
                   bool canPenet, bool canPenetWin, std::uint8_t sound, const std::optional<HandGroups>& hand) {
  ByteArray out;
  out.WriteInt(who);
  out.WriteByte(card);
  out.WriteInt(target);
  out.WriteBool(passAllowed);
  out.WriteInt(next);
  out.WriteBool(canPenet);
  out.WriteBool(canPenetWin);
  out.WriteByte(sound);
  optionalHand(out, hand);
  return out;
}

ByteArray hold(std::int32_t who, std::uint8_t handCard, std::uint8_t tableCard, std::int32_t next,
               std::uint8_t sound, const std::optional<HandGroups>& hand) {
  ByteArray out;
  out.WriteInt(who);
  out.WriteByte(handCard);
  out.WriteByte(tableCard);
  out.WriteInt(next);
  // Always true, yet it has to be written: it keeps its place ahead of the sound byte.
  out.WriteBool(true);
  out.WriteByte(sound);
  optionalHand(out, hand);
  return out;
}

ByteArray pick(std::int32_t who, std::uint8_t card, std::int32_t next, bool canPenet, bool canWin,
               std::uint8_t stiltLeft, std::uint8_t sound) {
  ByteArray out;
  out.WriteInt(who);
  out.WriteByte(card);
  out.WriteInt(next);
  out.WriteBool(canPenet);
  out.WriteBool(canWin);
  out.WriteByte(stiltLeft);
  out.WriteByte(sound);
  return out;
}

ByteArray penet(std::int32_t who, std::uint8_t card, std::uint8_t sound, const std::optional<HandGroups>& hand) {
  ByteArray out;
  out.WriteInt(who);
  out.WriteByte(card);
  // A fixed true that holds its place between the card and the sound.
  out.WriteBool(true);
  out.WriteByte(sound);
  optionalHand(out, hand);
  return out;
}

ByteArray forward(std::int32_t who, std::int32_t next, std::uint8_t sound) {
  ByteArray out;
  out.WriteInt(who);
  out.WriteInt(next);
  out.WriteByte(sound);
  return out;
}

ByteArray userWin(std::int32_t who, std::uint8_t sound) {
  ByteArray out;
  out.WriteInt(who);
  out.WriteByte(sound);
  return out;
}

ByteArray endMatch(std::int32_t winner, const HandGroups& winnerHand, std::uint8_t sound,
                   const std::vector<OtherHand>& others, std::optional<std::int16_t> secondsLeft) {
  ByteArray out;
  out.WriteInt(winner);
  // The winner's groups are written one by one because ca comes after the sound byte, not before
  // que as in writeHand. The other players' hands below use the usual order.
  counted(out, winnerHand.thienKhai);
  counted(out, winnerHand.chan);
  counted(out, winnerHand.baDau);
  counted(out, winnerHand.que);
  out.WriteByte(sound);
  counted(out, winnerHand.ca);
  const std::size_t n = std::min<std::size_t>(others.size(), 255);
  out.WriteByte(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    out.WriteInt(others[i].sfsId);
    writeHand(out, others[i].hand);
  }
  // Optional and therefore last: when it is absent the payload is two bytes shorter, with no mark
  // to say so.
  if (secondsLeft) out.WriteShort(*secondsLeft);
  return out;
}

ByteArray crestResult(const CrestVerdict& v) {
  ByteArray out;
  out.WriteByte(v.resultByte);
  out.WriteInt(v.winner);
  // Chickens and points are held to the range of a short, so a very large score shows as 32767 and
  // not as a negative number.
  out.WriteShort(clamp16(v.chickens));
  out.WriteShort(clamp16(v.points));
  out.WriteInt(0);
  counted(out, v.declared);
  counted(out, v.wrong);
  out.WriteUTF(v.note);
  out.WriteUTF(v.text2);
  // The count written is the capped one and the loop uses the same number, so a reader is never
  // told of more ids than follow.
  const std::size_t n = std::min<std::size_t>(v.ids.size(), 255);
  out.WriteByte(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) out.WriteInt(v.ids[i]);
  return out;
}

ByteArray tie(const std::vector<std::uint8_t>& cards) {
  ByteArray out;
  counted(out, cards);
  return out;
}

// Each change is an id as an int and an amount as a double. Past 255 entries the rest are left
// out, as the count is one byte.
ByteArray money(const std::vector<std::pair<std::int32_t, double>>& changes) {
  ByteArray out;
  const std::size_t n = std::min<std::size_t>(changes.size(), 255);
  out.WriteByte(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    out.WriteInt(changes[i].first);
    out.WriteDouble(changes[i].second);
  }
  return out;
}

ByteArray punish(std::string_view message, std::int32_t who) {
  ByteArray out;
  out.WriteUTF(message);
  out.WriteInt(who);
  return out;
}

ByteArray ga(bool on, double amount) {
  ByteArray out;
  out.WriteBool(on);
  // The amount follows only when the flag is true, so a reader has to test the flag before reading
  // on.
  if (on) out.WriteDouble(amount);
  return out;
}

ByteArray playingTable(std::int32_t turn, std::uint8_t stiltLeft, const std::vector<PlayingPlayer>& players,
                       bool withRevisionText) {
  ByteArray out;
  out.WriteBool(true);
  out.WriteInt(turn);
  out.WriteByte(stiltLeft);
  // No player count is written; the blocks simply run to the end of the payload, each with its own
  // length.
  for (const auto& p : players) {
    ByteArray b;
    b.WriteUTF(p.userName);
    b.WriteUTF(p.displayName);
    b.WriteByte(p.seat);
    b.WriteInt(p.sfsId);
    b.WriteInt(p.userId);
    b.WriteDouble(p.money);
    // The zeros and empty texts from here on have no source in PlayingPlayer but hold their
    // places, so the avatar, taken groups and row are found where they are expected.
    b.WriteShort(0);   // extraShort
    b.WriteUTF("");    // seatText
    b.WriteDouble(0);  // tournament points
    b.WriteUTF("");    // extraText
    b.WriteByte(p.avatar);  // extraByte
    b.WriteUTF(cardListsText(p.taken));
    // An empty row is written as "[]"; passing it through cardListsText would give "[[]]", a list
    // holding one empty list.
    b.WriteUTF(p.row.empty() ? std::string("[]") : cardListsText({p.row}));
    // The extra text comes last in the block, so the fields before it sit at the same places with
    // or without it.
    if (withRevisionText) b.WriteUTF("");
    writeBlock(out, b);
  }
  return out;
}

ByteArray myReconnect(bool stiltChosen, const HandGroups& hand, std::int16_t missedTurns, std::uint8_t moves) {
  ByteArray out;
  out.WriteByte(stiltChosen ? 1 : 0);
  writeHand(out, hand);
  out.WriteShort(missedTurns);
  out.WriteByte(moves);
  return out;
}

// Neither a count nor block lengths are written: the same four fields repeat until the data ends,
// the third being an empty text. No players give an empty payload.
ByteArray userReconnect(const std::vector<Returned>& players) {
  ByteArray out;
  for (const auto& p : players) {
    out.WriteInt(p.sfsId);
    out.WriteUTF(p.userName);
    out.WriteUTF("");
    out.WriteInt(p.userId);
  }
  return out;
}

namespace {

// Shared by roomData and spectators so that both describe a person alike. It differs from the
// block in playingTable: ready comes first, the level is added, and there are no cards.
ByteArray seatedBlock(const payload::SeatPlayer& p, double tourPoints, bool withRevisionText) {
  ByteArray b;
  b.WriteBool(p.ready);
  b.WriteUTF(p.account.username);
  b.WriteUTF(p.account.displayName);
  b.WriteByte(p.seat);
  b.WriteInt(p.sfsId);
  b.WriteInt(static_cast<std::int32_t>(p.account.id));
  b.WriteDouble(p.money);
  b.WriteShort(0);
  b.WriteUTF("");
  b.WriteShort(clamp16(p.account.level));
  b.WriteDouble(tourPoints);
  b.WriteUTF("");
  b.WriteByte(p.avatar);  // extraByte
  if (withRevisionText) b.WriteUTF("");
  return b;
}

}  // namespace

ByteArray roomData(std::uint8_t countdown, std::uint8_t turnSeconds, const std::vector<payload::SeatPlayer>& players,
                   const std::vector<double>& tourPoints, bool withRevisionText) {
  ByteArray out;
  out.WriteByte(countdown);
  out.WriteByte(0);
  out.WriteByte(turnSeconds);
  // tourPoints may be shorter than the player list; a player without an entry gets 0.
  for (std::size_t i = 0; i < players.size(); ++i)
    writeBlock(out, seatedBlock(players[i], i < tourPoints.size() ? tourPoints[i] : 0, withRevisionText));
  // The reader stops 10 bytes short of the end, so the last player needs that much after it.
  for (int i = 0; i < 10; ++i) out.WriteByte(0);
  return out;
}

// Only blocks, with no header before them and no padding after, and tournament points of 0 for
// everyone.
ByteArray spectators(const std::vector<payload::SeatPlayer>& watchers, bool withRevisionText) {
  ByteArray out;
  for (const auto& p : watchers) writeBlock(out, seatedBlock(p, 0, withRevisionText));
  return out;
}

}  // namespace velmora::server::match
