/*
 * Turns each server message, a command text with a parameter object, into typed data for the rest
 * of the client. onExtensionResponse looks the command up in handlers_ and calls the matching
 * method, which as a rule opens a ByteReader on the parameter "d", reads the fields in wire order,
 * stores what must outlast the event in LinkState and fires an EventHandler slot. The layouts
 * carry no field names, so the order of the read calls is the protocol, and values nobody needs
 * are still read to reach the next one. While LinkState reports caching, messages wait in cached_
 * until RunCachedResponses replays them in order of arrival. An exception during parsing ends that
 * one message and leaves the others alone.
 */
#include "net/SFSResponse.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSRequest.h"

namespace {

using velmora::sfs2x::ByteReader;
using velmora::sfs2x::SFSObject;

// May be null, so each use below tests the pointer first; without a link state the handlers still
// parse and fire their slots.
LinkState* state() { return LinkState::current(); }

// Player records carry one more text from protocol revision 9 on.
bool hasRevisionText() {
    // Nine and above count as the newer layout. Without a link state the answer is false and the
    // extra text stays unread, which does no harm because each player record is framed by its own
    // length.
    const auto* s = state();
    return s && s->getGameConfig().versionIOS > 8;
}

// Read in place: the parameters outlive the parse.
ByteReader payload(const SFSObject& p, std::string_view key = "d") { return ByteReader(p.GetByteArray(key)); }

// Drives the lists that have no count on the wire: they run until the payload or block is used up.
// A single stray byte at the end therefore starts one more entry.
bool more(const ByteReader& b) { return b.Position() < b.Length(); }

// [int16 length, that many bytes] read as a block of its own.
ByteReader block16(ByteReader& in) {
    const int16_t length = in.ReadShort();
    // The length is signed on the wire, so it must be tested before the cast: -1 would turn into
    // the largest std::size_t. The largest block is 32767 bytes.
    if (length < 0) throw std::out_of_range("negative block length");
    // The outer reader moves past the whole block at once, so fields a newer server appends to an
    // entry are skipped and the next entry still starts in the right place.
    return in.ReadView(static_cast<std::size_t>(length));
}

// [byte length, that many bytes].
ByteReader block8(ByteReader& in) { return in.ReadView(in.ReadByte()); }

// The inner read runs first, so the count byte is consumed before the bytes it counts. A count of
// 0 takes one byte and gives an empty vector.
std::vector<uint8_t> countedBytes(ByteReader& in) { return in.ReadBytes(in.ReadByte()); }
CardGroup countedCards(ByteReader& in) { return CardGroup(in.ReadSpan(in.ReadByte())); }

// Five counted groups in fixed wire order, so a hand takes at least five bytes. onEndMatchResponse
// can't use this for the winner, whose groups arrive in another order.
CardHandData readHand(ByteReader& in) {
    CardHandData h;
    h.thienKhai = countedCards(in);
    h.chan = countedCards(in);
    h.baDau = countedCards(in);
    h.ca = countedCards(in);
    h.que = countedCards(in);
    return h;
}

// Five empty groups take five bytes, so a shorter tail carries no hand.
void readOptionalHand(ByteReader& in, CardHandData& hand) {
    // One card makes six bytes, five counts and the card, and is read. With five bytes or fewer
    // the hand keeps its default value and the leftover bytes are ignored.
    if (in.BytesAvailable() > 5) hand = readHand(in);
}

// Narrows the points to 16 bits by saturating, because casting a double that doesn't fit is
// undefined in C++. 40000 becomes 32767 and -40000 becomes -32768. Callers keep the full number in
// tourPointsValue.
int16_t tourPointsOf(double value) {
    // The bounds lie one outside the int16_t range because the fraction is cut afterwards:
    // -32768.7 passes and becomes -32768. The test is written as a negation so that NaN, which
    // fails both comparisons, lands here too and gives 0.
    if (!(value > -32769.0 && value < 32768.0)) return value > 0 ? INT16_MAX : value < 0 ? INT16_MIN : 0;
    return static_cast<int16_t>(std::trunc(value));
}

// Room data and spectators share this player layout.
PlayerData readSeatedPlayer(ByteReader& in, bool revision) {
    // All further reads go to this player's own block, so a field missing here can't be filled
    // from the next player's bytes.
    ByteReader b = block16(in);
    PlayerData p;
    p.ready = b.ReadBool();
    p.userName = b.ReadUTF();
    p.displayName = b.ReadUTF();
    p.seat = b.ReadByte();
    p.sfsId = b.ReadInt();
    p.userId = b.ReadInt();
    p.money = b.ReadDouble();
    p.extraShort = b.ReadShort();
    p.seatText = b.ReadUTF();
    p.level = b.ReadShort();
    p.tourPointsValue = b.ReadDouble();
    p.tourPoints = tourPointsOf(p.tourPointsValue);
    p.extraText = b.ReadUTF();
    p.extraByte = b.ReadByte();
    // The newer text comes last in the record, so the layout before it is the same for both
    // revisions.
    if (revision) p.revisionText = b.ReadUTF();
    return p;
}

// Differs from the seated layout: there is no ready flag and no level, and two card texts stand
// before the revision text.
PlayerData readPlayingPlayer(ByteReader& in, bool revision) {
    ByteReader b = block16(in);
    PlayerData p;
    p.userName = b.ReadUTF();
    p.displayName = b.ReadUTF();
    p.seat = b.ReadByte();
    p.sfsId = b.ReadInt();
    p.userId = b.ReadInt();
    p.money = b.ReadDouble();
    p.extraShort = b.ReadShort();
    p.seatText = b.ReadUTF();
    p.tourPointsValue = b.ReadDouble();
    p.tourPoints = tourPointsOf(p.tourPointsValue);
    p.extraText = b.ReadUTF();
    p.extraByte = b.ReadByte();
    // Both texts are read before either is parsed, since the revision text follows them on the
    // wire.
    const std::string taken = b.ReadUTF();
    const std::string played = b.ReadUTF();
    if (revision) p.revisionText = b.ReadUTF();
    // Two characters are just an empty pair of brackets, so only longer texts are worth scanning.
    // Otherwise the groups stay empty.
    if (taken.size() > 2) SFSResponse::onPlayingCardFromJson(taken, p.takenGroups);
    if (played.size() > 2) {
        std::vector<std::vector<int8_t>> lists;
        SFSResponse::onPlayingCardFromJson(played, lists);
        // The scanner yields a list of lists, but played cards are one flat list, so the first is
        // taken: both "[5,6]" and "[[5,6],[7]]" give 5 and 6. The emptiness test guards front()
        // when the text held no closed list.
        if (!lists.empty()) p.playedCards = std::move(lists.front());
    }
    return p;
}

// Two messages share this record with differences: onTopTourPlayersResponse sends the second
// number first and no text, while onListTourPlayersResponse sends them in order and adds a text.
// Passing the wrong flag would swap the two numbers without any error.
TourPlayer readTourPlayer(ByteReader& in, bool int2First) {
    ByteReader b = block8(in);
    TourPlayer t;
    t.playerId = b.ReadInt();
    t.playerName = b.ReadUTF();
    if (int2First) {
        t.tourPlayerInt2 = b.ReadInt();
        t.tourPlayerInt1 = b.ReadInt();
    } else {
        t.tourPlayerInt1 = b.ReadInt();
        t.tourPlayerInt2 = b.ReadInt();
        t.tourPlayerText = b.ReadUTF();
    }
    return t;
}

// Zones are picked by name, in this order, for the silver and the gold group.
const char* const kZoneGroups[2][6] = {
    {"NhaTranh", "SanDinh", "VuongPhu", "SoLoXu", "Authen", "AutoTourQVX"},
    {"NhaTranhQuan", "SanDinhQuan", "VuongPhuQuan", "SoLoQuan", "Authen", "AutoTourQVX"},
};

}  // namespace

SFSResponse::SFSResponse() {
    // Commands are text keys, even the numeric ones, and must match the server's spelling exactly.
    // A command without an entry here is dropped silently, so a new handler needs its line in this
    // table as well as its method.
    handlers_ = {
        {"err", &SFSResponse::onErrorResponse},
        {"86", &SFSResponse::onPingResponse},
        {"118", &SFSResponse::onConfigZoneResponse},
        {"92", &SFSResponse::onUserDataResponse},
        {"96", &SFSResponse::onUserDataMeResponse},
        {"95", &SFSResponse::onUpdateUserDataMeResponse},
        {"25", &SFSResponse::onRoomDataResponse},
        {"79", &SFSResponse::onGameRoomGaResponse},
        {"16", &SFSResponse::onGameReadyResponse},
        {"4", &SFSResponse::onStartGameResponse},
        {"71", &SFSResponse::onGameChooseStiltResponse},
        {"73", &SFSResponse::onGameChooseHostResponse},
        {"8", &SFSResponse::onBashResponse},
        {"18", &SFSResponse::onBashBackResponse},
        {"12", &SFSResponse::onHoldResponse},
        {"10", &SFSResponse::onPickResponse},
        {"15", &SFSResponse::onPenetResponse},
        {"6", &SFSResponse::onForwardResponse},
        {"99", &SFSResponse::onUserWinResponse},
        {"24", &SFSResponse::onCrestDataResponse},
        {"20", &SFSResponse::onEndMatchResponse},
        {"76", &SFSResponse::onEndMatchTieResponse},
        {"117", &SFSResponse::onEndMatchMoneyResponse},
        {"13", &SFSResponse::onGamePunishResponse},
        {"32", &SFSResponse::onGameTableResponse},
        {"26", &SFSResponse::onGamePlayingTableResponse},
        {"82", &SFSResponse::onGameSpectatorResponse},
        {"63", &SFSResponse::onGameMyReconnectResponse},
        {"68", &SFSResponse::onGameUserReconnectResponse},
        {"30", &SFSResponse::onLobbyTableResponse},
        {"k", &SFSResponse::onLobbyRoomTypeResponse},
        {"28", &SFSResponse::onLobbyUserResponse},
        {"40", &SFSResponse::onLobbyInviteResponse},
        {"45", &SFSResponse::onRankResponse},
        {"715", &SFSResponse::onRankWinResponse},
        {"714", &SFSResponse::onPlayLogResponse},
        {"730", &SFSResponse::onKeptMatchesResponse},
        {"731", &SFSResponse::onMatchRecordResponse},
        {"122", &SFSResponse::onShopHistoryResponse},
        {"120", &SFSResponse::onShopItemsResponse},
        {"121", &SFSResponse::onExchangeItemResponse},
        {"718", &SFSResponse::onNewMailResponse},
        {"719", &SFSResponse::onListMailResponse},
        {"720", &SFSResponse::onMailContentResponse},
        {"124", &SFSResponse::onNewsResponse},
        {"213", &SFSResponse::onListEventResponse},
        {"61", &SFSResponse::onTableReconnectResponse},
        {"777", &SFSResponse::onCofferMoneyResponse},
        {"717", &SFSResponse::onCofferHistoryResponse},
        {"778", &SFSResponse::onPaymentEnableResponse},
        {"801", &SFSResponse::onPopupEventResponse},
        {"806", &SFSResponse::onTourInfoResponse},
        {"46", &SFSResponse::onTopTourPlayersResponse},
        {"461", &SFSResponse::onListTourPlayersResponse},
        {"kk", &SFSResponse::onTourRoomToJoinResponse},
        {"462", &SFSResponse::onTourWinnersResponse},
        {"197", &SFSResponse::onTourRoomMatchResponse},
        {"463", &SFSResponse::onTourTimeWaitPlayerResponse},
        {"88", &SFSResponse::onRegisterTourResponse},
        {"716", &SFSResponse::onPaymentAnswerResponse},
    };
}

void SFSResponse::onExtensionResponse(const std::string& command, const SFSObjectPtr& parameters) {
    // The test comes before the lookup, so unknown commands and null parameters are cached too and
    // are sorted out only at replay.
    if (const auto* s = state(); s && s->isCachingResponses()) {
        cached_.emplace_back(command, parameters);
        return;
    }
    const auto it = handlers_.find(command);
    // Null parameters stop here, which is what lets the handlers take a plain reference.
    if (it == handlers_.end() || !parameters) return;
    // The handlers finish all their reads before they touch LinkState or fire a slot. A payload
    // that breaks off halfway thus changes no state and shows listeners no half-filled data; keep
    // that order in new handlers.
    try {
        (this->*(it->second))(*parameters);
    } catch (const std::exception&) {
        // A short or malformed payload drops the whole response.
    }
}

// Replays through onExtensionResponse, which tests the caching flag again for each message.
// Caching must therefore be off before the call, or the whole batch just goes back into cached_.
// If the second of three messages switches caching on, the third is queued again.
void SFSResponse::RunCachedResponses() {
    // Take the batch first: a replayed response that starts another screen switch caches what
    // is left of it anew, for the next screen, so nothing is delivered twice.
    auto batch = std::move(cached_);
    // A moved-from container is valid but its content is unspecified, so it is emptied explicitly
    // before replayed messages may append to it.
    cached_.clear();
    for (auto& [command, parameters] : batch) onExtensionResponse(command, parameters);
}

// Reads the part that the three user data messages have in common and leaves the reader just
// behind wins, where each caller goes on with its own tail. Fields of UserData that aren't read
// here keep their defaults.
void SFSResponse::getUserDataFromSFSObject(ByteReader& b, UserData& u) {
    u.userName = b.ReadUTF();
    u.displayName = b.ReadUTF();
    u.silver = b.ReadDouble();
    u.gold = b.ReadDouble();
    u.userId = b.ReadInt();
    u.extraInt = b.ReadInt();
    u.level = b.ReadShort();
    u.totalMatches = b.ReadInt();
    u.wins = b.ReadInt();
}

// A small scanner for nested number lists, not a full JSON parser. A number is stored at the first
// character that isn't a digit, and a list is closed by a ']' directly after a number.
// "[[12,-1],[7]]" gives {12,-1} and {7}; the last ']' follows no number and adds nothing. An empty
// list leaves no entry, so positions in the result count non-empty lists only. Results are
// appended, and cards isn't cleared first.
void SFSResponse::onPlayingCardFromJson(std::string_view text, std::vector<std::vector<int8_t>>& cards) {
    std::vector<int8_t> current;
    bool inNumber = false;
    bool negative = false;
    uint32_t value = 0;  // kept modulo 256: only the low byte is stored
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (!inNumber) {
                inNumber = true;
                // The sign is looked up backwards when the first digit arrives, because '-' itself
                // is skipped like any other separator. The index test protects a text that begins
                // with a digit.
                negative = i > 0 && text[i - 1] == '-';
                value = 0;
            }
            // Masking at each digit gives the same low byte as masking at the end and keeps a long
            // run of digits from growing: 300 goes 3, 30, then 300 & 255 = 44.
            value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFu;
            continue;
        }
        if (!inNumber) continue;
        inNumber = false;
        // Two's complement within a byte: 1 becomes 255, which reads as -1 once stored as int8_t.
        // The outer mask is for zero, where 256 - 0 wouldn't fit a byte. A positive 200 is stored
        // as -56.
        const uint32_t stored = negative ? (0x100u - value) & 0xFFu : value;
        current.push_back(static_cast<int8_t>(static_cast<uint8_t>(stored)));
        if (c == ']') {
            cards.push_back(std::move(current));
            current.clear();
        }
    }
}

void SFSResponse::onErrorResponse(const SFSObject& p) {
    auto b = payload(p);
    // The text precedes the code on the wire, while the slot takes them the other way round. C++
    // doesn't fix the order in which arguments are evaluated, so wherever a message has several
    // values they are read into variables first and never inside the call.
    std::string message = b.ReadUTF();
    const uint8_t code = b.ReadByte();
    fireSlot(&EventHandler::onErrorResponse, code, std::move(message));
}

// Goes to LinkState alone and fires no slot; without a link state the answer is lost.
void SFSResponse::onPaymentAnswerResponse(const SFSObject& p) {
    auto b = payload(p);
    const std::string orderId = b.ReadUTF();
    if (auto* s = state()) s->onPaymentAnswered(orderId);
}

void SFSResponse::onPingResponse(const SFSObject& p) {
    // The value is a plain long under "s", not a byte block, and goes straight back to the server
    // through SFSRequest::Ping.
    const int64_t value = p.GetLong("s");
    if (auto* request = SFSRequest::getSingletonPtr()) request->Ping(value);
}

void SFSResponse::onConfigZoneResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<ZoneData> zones;
    while (more(b)) {
        // The sections only frame the entries; their boundaries mean nothing.
        ByteReader section = block16(b);
        while (more(section)) {
            ZoneData z;
            z.kind = section.ReadByte();
            z.name = section.ReadUTF();
            z.caption = section.ReadUTF();
            z.host = section.ReadUTF();
            z.port = section.ReadInt();
            z.extra1 = section.ReadByte();
            z.extra2 = section.ReadByte();
            zones.push_back(std::move(z));
        }
    }
    // Index 0 is the silver group and index 1 the gold one, the same numbering that the current
    // money group uses.
    ZoneTable table(2);
    // The order within a group comes from kZoneGroups, not from the server. A name the server
    // didn't send is left out and the later ones move up: without "SanDinh", "VuongPhu" sits at
    // index 1. Zones whose name is in neither list are dropped, and of two zones with the same
    // name the first wins.
    for (int g = 0; g < 2; ++g)
        for (const char* name : kZoneGroups[g])
            for (const auto& z : zones)
                if (z.name == name) {
                    // Copied, not moved, because "Authen" and "AutoTourQVX" belong to both groups
                    // and are looked up a second time.
                    table[g].push_back(z);
                    break;
                }
    // The slot below carries no data, so the table has to be in place before it fires.
    if (auto* s = state()) s->setZoneTable(table);
    fireSlot(&EventHandler::onConfigZoneReceived);
}

void SFSResponse::onUserDataResponse(const SFSObject& p) {
    auto b = payload(p);
    UserData u;
    getUserDataFromSFSObject(b, u);
    fireSlot(&EventHandler::onUserDataResponse, std::move(u));
}

void SFSResponse::onUserDataMeResponse(const SFSObject& p) {
    auto b = payload(p);
    UserData u;
    getUserDataFromSFSObject(b, u);
    u.preferredMoneyType = b.ReadByte();
    // Two unused shorts stand between the money type and the activation byte; without these reads
    // the flag would come from the wrong byte.
    b.ReadShort();
    b.ReadShort();
    u.activated = b.ReadByte() != 0;
    if (auto* s = state()) {
        s->setUserDataMe(u);
        // -1 marks a group that hasn't been set yet. Once there is one, repeated user data must
        // not override it. The preferred type counts only while ispmE() holds; otherwise the group
        // starts at 0.
        if (s->getCurrentMoneyGroup() == -1) s->setCurrentMoneyGroup(s->ispmE() ? u.preferredMoneyType : 0);
    }
    fireSlot(&EventHandler::onUserDataMeResponse);
}

// Has a shorter tail than onUserDataMeResponse: no preferred money type and no skipped shorts, so
// preferredMoneyType is passed on with its default. The current money group stays as it is, and
// listeners get the same slot as for the full message.
void SFSResponse::onUpdateUserDataMeResponse(const SFSObject& p) {
    auto b = payload(p);
    UserData u;
    getUserDataFromSFSObject(b, u);
    u.activated = b.ReadByte() != 0;
    if (auto* s = state()) s->setUserDataMe(u);
    fireSlot(&EventHandler::onUserDataMeResponse);
}

// Three header bytes, then players up to a ten-byte trailer that stays unread. With a payload of
// 110 bytes another player is read at position 99 but not at 100. The revision is looked up once,
// so all players of a message are read in the same layout.
void SFSResponse::onRoomDataResponse(const SFSObject& p) {
    auto b = payload(p);
    const bool revision = hasRevisionText();
    RoomData r;
    r.countdown = b.ReadByte();
    r.roomByte1 = b.ReadByte();
    r.turnSeconds = b.ReadByte();
    // The last ten bytes are never a player.
    while (b.Position() + 10 < b.Length()) r.players.push_back(readSeatedPlayer(b, revision));
    fireSlot(&EventHandler::onRoomDataResponse, std::move(r));
}

void SFSResponse::onGameRoomGaResponse(const SFSObject& p) {
    auto b = payload(p);
    const bool hasGa = b.ReadBool();
    // The amount is on the wire only when the flag is set; reading it regardless would run past
    // the end and lose the "no" answer.
    const double amount = hasGa ? b.ReadDouble() : 0.0;
    fireSlot(&EventHandler::onRoomDataGaResponse, hasGa, amount);
}

void SFSResponse::onGameReadyResponse(const SFSObject& p) {
    auto b = payload(p);
    const int32_t userId = b.ReadInt();
    const bool ready = b.ReadBool();
    fireSlot(&EventHandler::onUserReadyResponse, userId, ready);
}

void SFSResponse::onStartGameResponse(const SFSObject& p) {
    auto b = payload(p);
    StartGameData s;
    s.firstCard = b.ReadByte();
    s.chooserSfsId = b.ReadInt();
    s.firstTurnSfsId = b.ReadInt();
    // The flag and the hand are an optional tail. A message that ends after the three values above
    // still fires, with both at their defaults.
    if (more(b)) {
        s.resumed = b.ReadBool();
        s.hand = readHand(b);
    }
    fireSlot(&EventHandler::onStartGameDataResponse, std::move(s));
}

void SFSResponse::onGameChooseStiltResponse(const SFSObject& p) {
    auto b = payload(p);
    fireSlot(&EventHandler::onChooseStilt, b.ReadByte());
}

void SFSResponse::onGameChooseHostResponse(const SFSObject& p) {
    auto b = payload(p);
    const uint8_t first = b.ReadByte();
    const uint8_t second = b.ReadByte();
    // The middle argument is a constant that this message doesn't carry; only the outer two come
    // from the server.
    fireSlot(&EventHandler::onChooseHost, first, uint8_t{1}, second);
}

void SFSResponse::onBashResponse(const SFSObject& p) {
    auto b = payload(p);
    BashData d;
    d.sfsId = b.ReadInt();
    d.card = b.ReadByte();
    d.nextSfsId = b.ReadInt();
    d.canPenet = b.ReadBool();
    d.canPenetWin = b.ReadBool();
    d.sound = b.ReadByte();
    readOptionalHand(b, d.hand);
    fireSlot(&EventHandler::onUserBash, std::move(d));
}

// Longer than the plain bash layout: a target id and a pass flag stand between the card and the
// next player's id. The three ids have the same type, so swapping two of these reads would go
// unnoticed.
void SFSResponse::onBashBackResponse(const SFSObject& p) {
    auto b = payload(p);
    BashBackData d;
    d.sfsId = b.ReadInt();
    d.card = b.ReadByte();
    d.targetSfsId = b.ReadInt();
    d.passAllowed = b.ReadBool();
    d.nextSfsId = b.ReadInt();
    d.canPenet = b.ReadBool();
    d.canPenetWin = b.ReadBool();
    d.sound = b.ReadByte();
    readOptionalHand(b, d.hand);
    fireSlot(&EventHandler::onUserBashBack, std::move(d));
}

// Two cards follow the id, first the one from the hand, then the one on the table. A single flag
// stands where the bash layouts have two.
void SFSResponse::onHoldResponse(const SFSObject& p) {
    auto b = payload(p);
    HoldData d;
    d.sfsId = b.ReadInt();
    d.handCard = b.ReadByte();
    d.tableCard = b.ReadByte();
    d.nextSfsId = b.ReadInt();
    d.holdFlag = b.ReadBool();
    d.sound = b.ReadByte();
    readOptionalHand(b, d.hand);
    fireSlot(&EventHandler::onUserHold, std::move(d));
}

// Has no optional hand, unlike bash, hold and penet; bytes after the sound are ignored.
void SFSResponse::onPickResponse(const SFSObject& p) {
    auto b = payload(p);
    PickData d;
    d.sfsId = b.ReadInt();
    d.card = b.ReadByte();
    d.nextSfsId = b.ReadInt();
    d.canPenet = b.ReadBool();
    d.canWin = b.ReadBool();
    d.stiltLeft = b.ReadByte();
    d.sound = b.ReadByte();
    fireSlot(&EventHandler::onUserPick, std::move(d));
}

void SFSResponse::onPenetResponse(const SFSObject& p) {
    auto b = payload(p);
    PenetData d;
    d.sfsId = b.ReadInt();
    d.card = b.ReadByte();
    d.penetFlag = b.ReadBool();
    d.sound = b.ReadByte();
    readOptionalHand(b, d.hand);
    fireSlot(&EventHandler::onUserPenet, std::move(d));
}

void SFSResponse::onForwardResponse(const SFSObject& p) {
    auto b = payload(p);
    ForwardData d;
    d.sfsId = b.ReadInt();
    d.nextSfsId = b.ReadInt();
    d.sound = b.ReadByte();
    fireSlot(&EventHandler::onUserForward, std::move(d));
}

void SFSResponse::onUserWinResponse(const SFSObject& p) {
    auto b = payload(p);
    const int32_t sfsId = b.ReadInt();
    const uint8_t value = b.ReadByte();
    fireSlot(&EventHandler::onUserWin, sfsId, value);
}

void SFSResponse::onCrestDataResponse(const SFSObject& p) {
    auto b = payload(p);
    CrestResponseData d;
    d.resultByte = b.ReadByte();
    d.winnerSfsId = b.ReadInt();
    d.ga = b.ReadShort();
    d.points = b.ReadShort();
    d.crestInt = b.ReadInt();
    d.declared = countedBytes(b);
    d.wrong = countedBytes(b);
    d.note = b.ReadUTF();
    d.text2 = b.ReadUTF();
    // The id list may be missing altogether, which gives the same empty ids as a count of 0.
    if (more(b)) {
        const uint8_t n = b.ReadByte();
        for (uint8_t i = 0; i < n; ++i) d.ids.push_back(b.ReadInt());
    }
    fireSlot(&EventHandler::onCrestResponse, std::move(d));
}

void SFSResponse::onEndMatchResponse(const SFSObject& p) {
    auto b = payload(p);
    EndMatchData d;
    d.winnerSfsId = b.ReadInt();
    // The winner's hand alone puts Que before the sound byte and Ca after it.
    d.winnerHand.thienKhai = countedCards(b);
    d.winnerHand.chan = countedCards(b);
    d.winnerHand.baDau = countedCards(b);
    d.winnerHand.que = countedCards(b);
    d.sound = b.ReadByte();
    d.winnerHand.ca = countedCards(b);
    // Each other player is an id and a full hand in the usual group order, without a length of its
    // own. One misread group would shift everyone after it and the seconds at the end.
    const uint8_t n = b.ReadByte();
    for (uint8_t i = 0; i < n; ++i) {
        PlayerCardHandData other;
        other.sfsId = b.ReadInt();
        other.hand = readHand(b);
        d.others.push_back(std::move(other));
    }
    // Optional tail: with fewer than two bytes left secondsLeft keeps its default, and a negative
    // value is raised to 0. The type is spelled out because std::max can't deduce one from an int
    // and an int16_t.
    if (b.BytesAvailable() >= 2) d.secondsLeft = std::max<int16_t>(0, b.ReadShort());
    fireSlot(&EventHandler::onEndMatch, std::move(d));
}

void SFSResponse::onEndMatchTieResponse(const SFSObject& p) {
    auto b = payload(p);
    fireSlot(&EventHandler::onEndMatchTie, countedBytes(b));
}

void SFSResponse::onEndMatchMoneyResponse(const SFSObject& p) {
    auto b = payload(p);
    EndMatchMoneyData d;
    const uint8_t n = b.ReadByte();
    for (uint8_t i = 0; i < n; ++i) {
        // The two vectors run in parallel: entry i of amounts belongs to entry i of sfsIds, so
        // both must grow together in each round.
        d.sfsIds.push_back(b.ReadInt());
        d.amounts.push_back(b.ReadDouble());
    }
    fireSlot(&EventHandler::onEndMatchMoney, std::move(d));
}

void SFSResponse::onGamePunishResponse(const SFSObject& p) {
    auto b = payload(p);
    std::string message = b.ReadUTF();
    const int32_t id = b.ReadInt();
    fireSlot(&EventHandler::onPunishResponse, id, std::move(message));
}

void SFSResponse::onGameTableResponse(const SFSObject& p) {
    auto b = payload(p);
    GameTableData d;
    d.bet = b.ReadInt();
    d.turnSeconds = b.ReadByte();
    d.option1 = b.ReadBool();
    d.rule411 = b.ReadBool();
    d.option3 = b.ReadBool();
    fireSlot(&EventHandler::onTableResponse, std::move(d));
}

// The players fill the rest of the payload, so the loop runs to the very end; there is no ten-byte
// trailer as in the room data.
void SFSResponse::onGamePlayingTableResponse(const SFSObject& p) {
    auto b = payload(p);
    const bool revision = hasRevisionText();
    PlayingTableData d;
    d.playingFlag = b.ReadBool();
    d.turnSfsId = b.ReadInt();
    d.tableByte = b.ReadByte();
    while (more(b)) d.players.push_back(readPlayingPlayer(b, revision));
    fireSlot(&EventHandler::onGamePlayingDataResponse, std::move(d));
}

// Uses the seated layout of the room data, but with neither header nor trailer: the payload is
// nothing but players, and an empty one gives an empty list.
void SFSResponse::onGameSpectatorResponse(const SFSObject& p) {
    auto b = payload(p);
    const bool revision = hasRevisionText();
    std::vector<PlayerData> players;
    while (more(b)) players.push_back(readSeatedPlayer(b, revision));
    fireSlot(&EventHandler::onGameSpectatorDataResponse, std::move(players));
}

void SFSResponse::onGameMyReconnectResponse(const SFSObject& p) {
    auto b = payload(p);
    GameReconnectData d;
    d.stiltChosen = b.ReadByte();
    d.hand = readHand(b);
    d.reconnectShort = b.ReadShort();
    // The moves byte may be absent and then keeps its default.
    if (more(b)) d.moves = b.ReadByte();
    fireSlot(&EventHandler::onGameMyReconnectDataResponse, std::move(d));
}

void SFSResponse::onGameUserReconnectResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<UserReconnectData> list;
    // These entries have no length in front, as in most of the lists below. A field added or
    // removed on the server shifts all later entries, so the reads must match the layout exactly.
    while (more(b)) {
        UserReconnectData u;
        u.sfsId = b.ReadInt();
        u.userName = b.ReadUTF();
        u.text2 = b.ReadUTF();
        u.userInt = b.ReadInt();
        list.push_back(std::move(u));
    }
    fireSlot(&EventHandler::onGameUserReconnectDataResponse, std::move(list));
}

void SFSResponse::onLobbyTableResponse(const SFSObject& p) {
    auto b = payload(p);
    LobbyListTable d;
    // Passed on as sent; it isn't recomputed when the list below is cut, so use tables.size() for
    // the number of tables really held.
    d.tableCount = b.ReadByte();
    d.bet = b.ReadInt();
    // A lobby lists tens of tables; a list far longer only costs frames and memory, so it is cut.
    while (more(b) && d.tables.size() < kMaxLobbyTables) {
        ByteReader t = block16(b);
        LobbyTableData table;
        table.tableInt = t.ReadInt();
        table.tableFlag = t.ReadBool();
        table.rule411 = t.ReadBool();
        table.hasGa = t.ReadByte();
        table.tableByte = t.ReadByte();
        table.tableNumber = t.ReadByte();
        // Further players are left unread in the table's own block, so the next table still starts
        // in the right place.
        while (more(t) && table.players.size() < 4) {  // four seats at a table
            LobbyPlayerData player;
            t.ReadShort();
            player.userId = t.ReadInt();
            player.money = t.ReadDouble();
            player.displayName = t.ReadUTF();
            table.players.push_back(std::move(player));
        }
        d.tables.push_back(std::move(table));
    }
    // LinkState has to be served before the fire, because std::move hands the contents away; the
    // same order holds wherever a value goes to both.
    if (auto* s = state()) s->setTableList(d);
    fireSlot(&EventHandler::onTableDataResponse, std::move(d));
}

void SFSResponse::onLobbyRoomTypeResponse(const SFSObject& p) {
    auto b = payload(p);
    LobbyListRoomType d;
    d.moneyType = b.ReadBool();
    while (more(b)) {
        LobbyRoomType t;
        t.code = b.ReadByte();
        t.prefix = b.ReadUTF();
        t.roomTypeName = b.ReadUTF();
        t.title = b.ReadUTF();
        d.roomTypes.push_back(std::move(t));
    }
    if (auto* s = state()) {
        s->setRoomTypeList(d);
        // The list decides the money group here, whatever was set before, whereas
        // onUserDataMeResponse only fills in a missing one.
        s->setCurrentMoneyGroup(d.moneyType ? 1 : 0);
    }
    fireSlot(&EventHandler::onRoomTypeDataResponse, std::move(d));
}

void SFSResponse::onLobbyUserResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<UserData> users;
    while (more(b)) {
        ByteReader u = block16(b);
        UserData d;
        // Close to getUserDataFromSFSObject but not the same: the display name comes at the end
        // and an sfsId is added, so the shared reader would misplace all fields after the first.
        d.userName = u.ReadUTF();
        d.silver = u.ReadDouble();
        d.gold = u.ReadDouble();
        d.userId = u.ReadInt();
        d.extraInt = u.ReadInt();
        d.level = u.ReadShort();
        d.totalMatches = u.ReadInt();
        d.wins = u.ReadInt();
        d.sfsId = u.ReadInt();
        d.displayName = u.ReadUTF();
        users.push_back(std::move(d));
    }
    fireSlot(&EventHandler::onLobbyUserResponse, std::move(users));
}

void SFSResponse::onLobbyInviteResponse(const SFSObject& p) {
    auto b = payload(p);
    InviteData d;
    // The leading text isn't used, but has to be consumed to reach the number behind it.
    b.ReadUTF();
    d.inviteInt = b.ReadInt();
    d.bet = b.ReadDouble();
    d.inviteByte = b.ReadByte();
    d.inviteText1 = b.ReadUTF();
    d.roomName = b.ReadUTF();
    d.inviteText2 = b.ReadUTF();
    d.inviterName = b.ReadUTF();
    fireSlot(&EventHandler::onInviteDataResponse, std::move(d));
}

void SFSResponse::onTableReconnectResponse(const SFSObject& p) {
    auto b = payload(p);
    TableReconnectData d;
    d.roomName = b.ReadUTF();
    d.reconnectText = b.ReadUTF();
    if (auto* s = state()) s->setTableReconnect(d);
    fireSlot(&EventHandler::onTableReconnectDataResponse, std::move(d));
}

void SFSResponse::onRankResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<std::vector<RankData>> lists;
    // Both lists must be there, even if empty. An empty one is just a length of 0, while a payload
    // that ends after the first list fails as a whole.
    for (int list = 0; list < 2; ++list) {
        ByteReader l = block16(b);
        std::vector<RankData> entries;
        while (more(l)) {
            // Entries have a one-byte length inside a block with a two-byte length, so one entry
            // holds at most 255 bytes.
            ByteReader e = block8(l);
            RankData r;
            r.name = e.ReadUTF();
            r.money = e.ReadDouble();
            r.rankInt1 = e.ReadInt();
            r.rankInt2 = e.ReadInt();
            entries.push_back(std::move(r));
        }
        lists.push_back(std::move(entries));
    }
    fireSlot(&EventHandler::onRankDataResponse, std::move(lists));
}

void SFSResponse::onRankWinResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<RankWinData> list;
    while (more(b)) {
        RankWinData r;
        r.rankWinInt1 = b.ReadInt();
        r.name = b.ReadUTF();
        r.rankWinInt2 = b.ReadInt();
        r.rankWinText1 = b.ReadUTF();
        r.rankWinText2 = b.ReadUTF();
        list.push_back(std::move(r));
    }
    fireSlot(&EventHandler::onRankWinDataResponse, std::move(list));
}

void SFSResponse::onPlayLogResponse(const SFSObject& p) {
    auto b = payload(p);
    // A five-byte header, an int and a byte, is skipped before the entries.
    b.ReadInt();
    b.ReadByte();
    std::vector<PlayLogData> list;
    while (more(b)) {
        PlayLogData l;
        l.logText1 = b.ReadUTF();
        l.logText2 = b.ReadUTF();
        l.logInt1 = b.ReadInt();
        l.money = b.ReadDouble();
        l.logInt2 = b.ReadInt();
        list.push_back(std::move(l));
    }
    fireSlot(&EventHandler::onPlayLogDataResponse, std::move(list));
}

void SFSResponse::onKeptMatchesResponse(const SFSObject& p) {
    auto b = payload(p);
    const int count = b.ReadShort();
    std::vector<KeptMatchData> list;
    // Stops at whichever comes first, the announced count or the end of the data. A negative count
    // gives an empty list, and bytes beyond the count are ignored.
    for (int i = 0; i < count && more(b); ++i) {
        KeptMatchData m;
        m.id = b.ReadLong();
        m.ended = b.ReadLong();
        m.zone = b.ReadUTF();
        m.room = b.ReadUTF();
        m.shareCode = b.ReadUTF();
        m.moved = b.ReadDouble();
        list.push_back(std::move(m));
    }
    fireSlot(&EventHandler::onKeptMatchesResponse, std::move(list));
}

void SFSResponse::onMatchRecordResponse(const SFSObject& p) {
    auto b = payload(p);
    MatchRecordReply reply;
    reply.found = b.ReadBool();
    if (reply.found) {
        const int32_t size = b.ReadInt();
        // The size is checked against what is really left before any buffer is made for it. The
        // sign is tested first, since a negative value would pass into the cast as a huge number.
        if (size < 0 || static_cast<std::size_t>(size) > b.BytesAvailable()) throw std::out_of_range("match record");
        const auto bytes = b.ReadBytes(static_cast<std::size_t>(size));
        reply.record.assign(bytes.begin(), bytes.end());
    } else {
        // Without a record the server sends a text in its place, so exactly one of record and
        // refusal is filled.
        reply.refusal = b.ReadUTF();
    }
    fireSlot(&EventHandler::onMatchRecordResponse, std::move(reply));
}

void SFSResponse::onShopHistoryResponse(const SFSObject& p) {
    std::vector<ShopHistoryData> list;
    // Two layouts fill the same structure. The one under "dd" has full ints and no header; the one
    // under "d" starts with an unused int and packs three of the numbers into single bytes. Apart
    // from its texts an entry takes 17 bytes in the first and 8 in the second, so they can't share
    // a loop.
    if (p.ContainsKey("dd")) {
        auto b = payload(p, "dd");
        while (more(b)) {
            ShopHistoryData h;
            h.orderId = b.ReadInt();
            h.historyInt1 = b.ReadInt();
            h.secondId = b.ReadInt();
            h.product = b.ReadUTF();
            h.historyInt2 = b.ReadInt();
            h.status = b.ReadByte();
            h.exchangeTime = b.ReadUTF();
            h.deliveryTime = b.ReadUTF();
            h.detail = b.ReadUTF();
            list.push_back(std::move(h));
        }
    } else {
        auto b = payload(p);
        b.ReadInt();
        while (more(b)) {
            ShopHistoryData h;
            h.orderId = b.ReadByte();
            h.historyInt1 = b.ReadByte();
            h.secondId = b.ReadInt();
            h.product = b.ReadUTF();
            h.historyInt2 = b.ReadByte();
            h.status = b.ReadByte();
            h.exchangeTime = b.ReadUTF();
            h.deliveryTime = b.ReadUTF();
            h.detail = b.ReadUTF();
            list.push_back(std::move(h));
        }
    }
    fireSlot(&EventHandler::onShopHistoryDataResponse, std::move(list));
}

void SFSResponse::onShopItemsResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<ShopItemData> list;
    while (more(b)) {
        ShopItemData s;
        // One byte, matching the itemId that RequestExchangeItem sends back.
        s.itemId = b.ReadByte();
        s.name = b.ReadUTF();
        s.price = b.ReadInt();
        s.secondPrice = b.ReadInt();
        s.itemType = b.ReadShort();
        s.imageUrl = b.ReadUTF();
        s.itemShort = b.ReadShort();
        list.push_back(std::move(s));
    }
    fireSlot(&EventHandler::onShopItemsDataResponse, std::move(list));
}

void SFSResponse::onExchangeItemResponse(const SFSObject& p) {
    auto b = payload(p);
    fireSlot(&EventHandler::onExchangeItemResponse, b.ReadUTF());
}

void SFSResponse::onNewMailResponse(const SFSObject& p) {
    auto b = payload(p);
    // The count is a single byte, so it can't exceed 255.
    fireSlot(&EventHandler::onNewMailResponse, b.ReadByte());
}

void SFSResponse::onListMailResponse(const SFSObject& p) {
    auto b = payload(p);
    b.ReadInt();
    std::vector<MailData> list;
    while (more(b)) {
        MailData m;
        m.mailId = b.ReadInt();
        m.mailSender = b.ReadUTF();
        // The third text comes before the read flag and the second after it; the numbering in the
        // names doesn't follow the wire.
        m.mailText3 = b.ReadUTF();
        m.isRead = b.ReadBool();
        m.mailText2 = b.ReadUTF();
        list.push_back(std::move(m));
    }
    fireSlot(&EventHandler::onListMailDataResponse, std::move(list));
}

void SFSResponse::onMailContentResponse(const SFSObject& p) {
    auto b = payload(p);
    std::string content;
    // An empty payload, or one with only the leading int, is a valid answer here: the slot still
    // fires, with an empty text.
    if (b.Length() > 0) {
        b.ReadInt();
        if (more(b)) content = b.ReadUTF();
    }
    fireSlot(&EventHandler::onMailContentResponse, std::move(content));
}

void SFSResponse::onNewsResponse(const SFSObject& p) {
    auto b = payload(p);
    b.ReadInt();
    std::vector<NewsData> list;
    while (more(b)) {
        NewsData n;
        n.newsKind = b.ReadByte();
        n.newsTitle = b.ReadUTF();
        n.newsText2 = b.ReadUTF();
        n.newsText3 = b.ReadUTF();
        n.newsByte = b.ReadByte();
        n.newsText4 = b.ReadUTF();
        list.push_back(std::move(n));
    }
    fireSlot(&EventHandler::onNewsDataResponse, std::move(list));
}

void SFSResponse::onListEventResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<EventData> list;
    while (more(b)) {
        EventData e;
        e.eventKind = b.ReadByte();
        e.eventText1 = b.ReadUTF();
        e.eventText2 = b.ReadUTF();
        list.push_back(std::move(e));
    }
    if (auto* s = state()) {
        s->setEventList(list);
        s->setEventTickerValue(1500);
    }
    fireSlot(&EventHandler::onListEventDataResponse, std::move(list));
}

void SFSResponse::onCofferMoneyResponse(const SFSObject& p) {
    auto b = payload(p);
    fireSlot(&EventHandler::onCofferMoneyResponse, b.ReadInt());
}

void SFSResponse::onCofferHistoryResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<CofferWinnerData> list;
    while (more(b)) {
        CofferWinnerData c;
        c.cofferInt1 = b.ReadInt();
        c.cofferName = b.ReadUTF();
        c.cofferInt2 = b.ReadInt();
        c.cofferText2 = b.ReadUTF();
        c.cofferText3 = b.ReadUTF();
        c.amount = b.ReadDouble();
        list.push_back(std::move(c));
    }
    fireSlot(&EventHandler::onCofferHistoryResponse, std::move(list));
}

// Only records the permission in LinkState; no slot fires, so code that depends on it has to ask
// there.
void SFSResponse::onPaymentEnableResponse(const SFSObject& p) {
    auto b = payload(p);
    const bool allowed = b.ReadBool();
    if (auto* s = state()) s->setPmEByLogin(allowed);
}

void SFSResponse::onPopupEventResponse(const SFSObject& p) {
    auto b = payload(p);
    const std::string json = b.ReadUTF();
    DynamicConfig config = DynamicConfig::parse(json, DynamicConfig::defaultLogUrl(defaultLogHost_));
    // The slot has no arguments, so listeners can reach the new configuration only if it is stored
    // first.
    if (auto* s = state()) s->setDynamicConfig(config);
    fireSlot(&EventHandler::onDynamicConfigReceived);
}

void SFSResponse::onTourInfoResponse(const SFSObject& p) {
    auto b = payload(p);
    // An empty payload ends here quietly: the stored tour stays as it was and no slot fires.
    if (b.Length() == 0) return;
    TourInfo t;
    b.ReadShort();
    t.tourByte1 = b.ReadByte();
    t.tourInt1 = b.ReadInt();
    t.tourInt2 = b.ReadInt();
    // The numbers in the names don't follow the wire: tourInt5 comes right after tourInt3, and
    // tourInt4 only near the end, after tourInt8. Sorting these lines by name would mix up the
    // values.
    t.tourInt3 = b.ReadInt();
    t.tourInt5 = b.ReadInt();
    t.tourInt6 = b.ReadInt();
    t.tourInt7 = b.ReadInt();
    t.tourByte2 = b.ReadByte();
    // The pointers are visited in the order listed, which is the order of the eight doubles on the
    // wire.
    for (double* time : {&t.time1, &t.time2, &t.time3, &t.time4, &t.time5, &t.time6, &t.time7, &t.time8})
        *time = b.ReadDouble();
    t.enabled = b.ReadBool();
    t.tourFlag2 = b.ReadBool();
    t.name = b.ReadUTF();
    t.tourInt8 = b.ReadInt();
    t.tourInt4 = b.ReadInt();
    t.tourFlag3 = b.ReadBool();
    // Travels at the end of this message but isn't part of TourInfo; it goes to LinkState on its
    // own, before listeners hear of the tour.
    const double serverTime = b.ReadDouble();
    if (auto* s = state()) {
        s->setTourInfo(t);
        s->setServerTime(serverTime);
    }
    fireSlot(&EventHandler::onTourInfoResponse, std::move(t));
}

void SFSResponse::onTopTourPlayersResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<TourRoom> rooms;
    while (more(b)) {
        // Frames are nested: each room is a block with a two-byte length, and inside it, after the
        // room name, each player has a one-byte length. A room without players is kept with an
        // empty list.
        ByteReader r = block16(b);
        TourRoom room;
        room.roomName = r.ReadUTF();
        while (more(r)) room.players.push_back(readTourPlayer(r, true));
        rooms.push_back(std::move(room));
    }
    fireSlot(&EventHandler::onTopTourPlayersResponse, std::move(rooms));
}

// A flat list without rooms, using the other variant of the player record, the one that ends with
// a text.
void SFSResponse::onListTourPlayersResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<TourPlayer> players;
    while (more(b)) players.push_back(readTourPlayer(b, false));
    fireSlot(&EventHandler::onListTourPlayersResponse, std::move(players));
}

void SFSResponse::onTourRoomToJoinResponse(const SFSObject& p) {
    auto b = payload(p);
    fireSlot(&EventHandler::onTourRoomToJoin, b.ReadUTF());
}

void SFSResponse::onTourWinnersResponse(const SFSObject& p) {
    auto b = payload(p);
    std::vector<TourAward> awards;
    while (more(b)) {
        ByteReader a = block16(b);
        TourAward award;
        award.awardId = a.ReadInt();
        award.awardTitle = a.ReadUTF();
        // Winners fill the rest of the award's own block, so the loop tests that block and not the
        // payload. An award with no winners yet is still delivered.
        while (more(a)) {
            ByteReader w = block8(a);
            TourWinner winner;
            winner.winnerInt1 = w.ReadInt();
            winner.winnerInt2 = w.ReadInt();
            winner.winnerInt3 = w.ReadInt();
            winner.winnerText1 = w.ReadUTF();
            winner.winnerText2 = w.ReadUTF();
            winner.winnerText3 = w.ReadUTF();
            winner.winnerInt4 = w.ReadInt();
            winner.winnerInt5 = w.ReadInt();
            winner.winnerInt6 = w.ReadInt();
            winner.winnerInt7 = w.ReadInt();
            winner.prize = w.ReadDouble();
            winner.winnerText4 = w.ReadUTF();
            award.winners.push_back(std::move(winner));
        }
        awards.push_back(std::move(award));
    }
    fireSlot(&EventHandler::onTourWinnersResponse, std::move(awards));
}

void SFSResponse::onTourRoomMatchResponse(const SFSObject& p) {
    auto b = payload(p);
    fireSlot(&EventHandler::onTourRoomMatch, b.ReadInt());
}

void SFSResponse::onTourTimeWaitPlayerResponse(const SFSObject& p) {
    auto b = payload(p);
    fireSlot(&EventHandler::onTourTimeWaitPlayer, b.ReadInt());
}

void SFSResponse::onRegisterTourResponse(const SFSObject& p) {
    auto b = payload(p);
    const bool registered = b.ReadBool();
    if (auto* s = state()) s->setTourRegistered(registered);
    fireSlot(&EventHandler::onRegisterTour, registered);
}

void SFSResponse::onTourNewRoundResponse(const SFSObject& p) {
    auto b = payload(p);
    fireSlot(&EventHandler::onTourNewRound, b.ReadUTF());
}
