/*
 * Turns game actions into numbered extension commands and hands them to the connector, and runs
 * HTTP downloads beside them. A command's parameters are either values under short keys or a byte
 * array under "d", and some commands mix both; the helpers at the top build the common shapes.
 * Nothing here returns the server's answer: extension replies come back through the event pump,
 * HTTP answers through callbacks that end in the bound listeners. Without a connector, or without
 * an HTTP sender, a request is silently dropped.
 */
#include "net/SFSRequest.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "platform/sfs2x/codec/ByteArray.h"

namespace {

using velmora::sfs2x::ByteArray;
using velmora::sfs2x::SFSObject;
using velmora::sfs2x::SFSObjectPtr;

constexpr const char* kPlatform = "android";

// Empty when there is no link state, so the requests that carry a version still go out, with an
// empty text in its place.
std::string versionName() {
    const auto* s = LinkState::current();
    return s ? s->getVersionName() : std::string();
}

// The bytes carry no field names, so the order and types of the writes into d are the message
// format. Reordering two writes in a caller changes what the server reads.
SFSObjectPtr withPayload(const ByteArray& d) {
    auto p = SFSObject::NewInstance();
    p->PutByteArray("d", d);
    return p;
}

SFSObjectPtr payloadUtf(const std::string& text) {
    ByteArray d;
    d.WriteUTF(text);
    return withPayload(d);
}

SFSObjectPtr payloadInt(int32_t value) {
    ByteArray d;
    d.WriteInt(value);
    return withPayload(d);
}

// Card 5 of group 1 becomes "1" = 5 and "2" = 1, both as single bytes. The card commands share
// this shape and differ only in their command number.
SFSObjectPtr keyedCard(uint8_t card, uint8_t group) {
    auto p = SFSObject::NewInstance();
    p->PutByte("1", card);
    p->PutByte("2", group);
    return p;
}

// Not interchangeable with payloadInt: this puts the number directly under "1", while payloadInt
// wraps it in the byte array under "d". Which one fits depends on the command.
SFSObjectPtr keyedInt(int32_t value) {
    auto p = SFSObject::NewInstance();
    p->PutInt("1", value);
    return p;
}

SFSObjectPtr empty() { return SFSObject::NewInstance(); }

}  // namespace

SFSRequest::SFSRequest() = default;

// Names no room, so the connector's default of a null room applies to every extension request made
// here.
void SFSRequest::send(const std::string& command, SFSObjectPtr parameters) {
    if (auto* connector = SFSConnector::getSingletonPtr()) connector->SendExtensionRequest(command, std::move(parameters));
}

// Connection forwards.

void SFSRequest::Connect() {
    const auto* s = LinkState::current();
    if (!s) return;
    const GameConfig& config = s->getGameConfig();
    // This must come before Connect, because the connector reads the encryption settings while it
    // builds the new client there. Set later, they would count only for the next attempt.
    if (auto* c = SFSConnector::getSingletonPtr()) c->UseRemoteEncryption(config.encryption, config.httpsPort);
    Connect(config.host, config.port);
}

// Leaves the encryption choice as it was last set; only the overload without arguments takes it
// from the game configuration.
void SFSRequest::Connect(const std::string& host, int32_t port) {
    if (auto* c = SFSConnector::getSingletonPtr()) c->Connect(host, port);
}

void SFSRequest::Disconnect() {
    if (auto* c = SFSConnector::getSingletonPtr()) c->Disconnect();
}

bool SFSRequest::IsConnected() const {
    const auto* c = SFSConnector::getSingletonPtr();
    return c && c->IsConnected();
}

void SFSRequest::InitSmartFox() {
    if (auto* c = SFSConnector::getSingletonPtr()) c->InitializeSmartFox();
}

void SFSRequest::LoginZone(const std::string& userName, const std::string& password, const std::string& zoneName) {
    if (auto* c = SFSConnector::getSingletonPtr()) c->LoginZone(userName, password, zoneName);
}

void SFSRequest::ForceIPv6(bool flag) {
    // Only stored by the connector: a client that already exists keeps its mode until the next one
    // is built.
    if (auto* c = SFSConnector::getSingletonPtr()) c->ForceIPv6(flag);
}

void SFSRequest::EnableLagMonitor() {
    if (auto* c = SFSConnector::getSingletonPtr()) c->EnableLagMonitor();
}

void SFSRequest::SendPublicMessage(const std::string& text) {
    // Passes an empty parameter object, not null, and leaves the room at its null default.
    if (auto* c = SFSConnector::getSingletonPtr()) c->SendPublicMessage(text, SFSObject::NewInstance());
}

// Extension requests.

void SFSRequest::RequestLogin(const std::string& userName, const std::string& password) {
    auto p = SFSObject::NewInstance();
    p->PutUtfString("1", userName);
    p->PutUtfString("2", password);
    p->PutUtfString("3", kPlatform);
    p->PutUtfString("4", versionName());
    send("710", p);
}

void SFSRequest::RequestRegister(const std::string& userName, const std::string& password, const std::string& retyped) {
    const auto* s = LinkState::current();
    ByteArray d;
    d.WriteUTF(userName);
    d.WriteUTF(password);
    d.WriteUTF(retyped);
    // The fallback text keeps the fourth field present when there is no link state, so the payload
    // has the same four texts either way. The two passwords are not compared here.
    d.WriteUTF(s ? s->getDeviceId() : std::string("unknown"));
    send("711", withPayload(d));
}

void SFSRequest::RequestLoginFacebook(const std::string& token) {
    // A mixed shape: the token goes into the byte array, while platform and version sit beside it
    // under "3" and "4", the same keys RequestLogin uses.
    auto p = payloadUtf(token);
    p->PutUtfString("3", kPlatform);
    p->PutUtfString("4", versionName());
    send("712", p);
}

void SFSRequest::RequestJoinRoom(const std::string& roomName, bool fresh) {
    auto p = SFSObject::NewInstance();
    p->PutBool("p", true);
    p->PutUtfString("1", roomName);
    p->PutBool("2", fresh);
    send("7", p);
}

void SFSRequest::Ping(int64_t value) {
    auto p = SFSObject::NewInstance();
    p->PutLong("s", value);
    send("85", p);
}

void SFSRequest::RequestKeepConnection() { send("55", empty()); }
void SFSRequest::RequestUserInfo(const std::string& userName) { send("92", payloadUtf(userName)); }
void SFSRequest::RequestUpdateDisplayName(const std::string& name) { send("119", payloadUtf(name)); }
void SFSRequest::RequestRank() { send("44", empty()); }

void SFSRequest::RequestRankWin() {
    ByteArray d;
    d.WriteBool(false);
    send("715", withPayload(d));
}

void SFSRequest::RequestPlayHistory(int32_t tab, int32_t page) {
    ByteArray d;
    // Only tab 0 is told apart: 0 is sent as true, while 1, 2 or any other number is sent as
    // false.
    d.WriteBool(tab == 0);
    d.WriteInt(page);
    send("714", withPayload(d));
}

void SFSRequest::RequestKeptMatches(int32_t tab, int32_t page) {
    ByteArray d;
    d.WriteBool(tab == 0);
    d.WriteInt(page);
    send("730", withPayload(d));
}

void SFSRequest::RequestMatchRecord(int64_t id) {
    ByteArray d;
    // RequestMatchRecord and RequestSharedMatch share command 731, and this first byte tells them
    // apart: 0 is followed by a numeric id, 1 by a share code as text.
    d.WriteByte(0);
    d.WriteLong(id);
    send("731", withPayload(d));
}

void SFSRequest::RequestSharedMatch(const std::string& shareCode) {
    ByteArray d;
    d.WriteByte(1);
    // Cuts by bytes, not characters: a code of 70 bytes loses its last 6, and a shorter or empty
    // one goes out unchanged.
    d.WriteUTF(shareCode.substr(0, 64));
    send("731", withPayload(d));
}

void SFSRequest::RequestShopItems() { send("120", empty()); }
void SFSRequest::RequestShopHistory(int32_t page) { send("122", payloadInt(page)); }

void SFSRequest::RequestExchangeItem(uint8_t itemId) {
    ByteArray d;
    d.WriteByte(itemId);
    send("121", withPayload(d));
}

void SFSRequest::RequestCancelItemShop(int32_t id) { send("802", keyedInt(id)); }

void SFSRequest::RequestChargeCard(const std::string& code, const std::string& serial, const std::string& provider,
                                   int32_t moneyType, int32_t value) {
    ByteArray d;
    d.WriteUTF(code);
    d.WriteUTF(serial);
    d.WriteUTF(provider);
    d.WriteInt(moneyType);
    d.WriteInt(value);
    send("80", withPayload(d));
}

// Expects three fields separated by whitespace. "A B C" fills keys "1", "3" and "4", with the
// platform between them under "2"; further fields are ignored. True means the fields were there
// and the request was handed on, not that the server received or accepted it.
bool SFSRequest::RequestPayment(const std::string& purchase, bool flag) {
    std::vector<std::string> fields;
    std::istringstream in(purchase);
    // Extraction skips runs of whitespace, so doubled spaces never produce an empty field.
    for (std::string field; in >> field;) fields.push_back(field);
    // Without all three fields the server cannot check the purchase: send nothing.
    if (fields.size() < 3) return false;
    auto p = SFSObject::NewInstance();
    p->PutUtfString("1", fields[0]);
    p->PutUtfString("2", kPlatform);
    p->PutUtfString("3", fields[1]);
    p->PutUtfString("4", fields[2]);
    p->PutBool("5", flag);
    send("716", p);
    return true;
}

void SFSRequest::RequestGiftcode(const std::string& code) { send("81", payloadUtf(code)); }
void SFSRequest::RequestListMail(int32_t page) { send("719", payloadInt(page)); }
void SFSRequest::RequestMailContent(int32_t mailId) { send("720", payloadInt(mailId)); }
void SFSRequest::RequestNewMail() { send("718", empty()); }
void SFSRequest::RequestNews(int32_t page) { send("124", payloadInt(page)); }
void SFSRequest::RequestCofferHistory() { send("717", empty()); }

void SFSRequest::RequestVerifyFBInvite(const std::string& result) {
    auto p = SFSObject::NewInstance();
    p->PutUtfString("1", result);
    send("800", p);
}

void SFSRequest::RequestActiveAccountKit(const std::string& result) {
    auto p = SFSObject::NewInstance();
    p->PutInt("1", 1);
    p->PutUtfString("2", result);
    send("805", p);
}

void SFSRequest::RequestRegisterTour() {
    auto p = SFSObject::NewInstance();
    p->PutInt("1", 1);
    // The phone number is sent as it stands, so it has to be stored before this call.
    p->PutUtfString("2", registerTourPhone_);
    send("88", p);
}

void SFSRequest::RequestTopTourPlayers() { send("46", empty()); }
void SFSRequest::RequestListTourPlayers() { send("461", empty()); }
void SFSRequest::RequestTourWinners() { send("462", empty()); }
void SFSRequest::RequestTourLeaveTable() { send("42", empty()); }
void SFSRequest::RequestGameReady() { send("16", empty()); }
void SFSRequest::RequestGameChooseStilt(int32_t index) { send("70", keyedInt(index)); }
void SFSRequest::RequestGameChooseHost(int32_t index) { send("72", keyedInt(index)); }
void SFSRequest::RequestGameBash(uint8_t card, uint8_t group) { send("132", keyedCard(card, group)); }
void SFSRequest::RequestGameBashBack(uint8_t card, uint8_t group) { send("17", keyedCard(card, group)); }
void SFSRequest::RequestGameHold(uint8_t card, uint8_t group) { send("11", keyedCard(card, group)); }
void SFSRequest::RequestGamePick() { send("9", empty()); }
void SFSRequest::RequestGameForward() { send("5", empty()); }
void SFSRequest::RequestGamePenet() { send("14", empty()); }
void SFSRequest::RequestGameDropPenet() { send("113", empty()); }
void SFSRequest::RequestGameWin() { send("19", empty()); }
void SFSRequest::RequestGameDropWin() { send("74", empty()); }

void SFSRequest::RequestGameWinCrest(const std::vector<uint8_t>& crests) {
    // The count is one byte: more than 255 crests cannot be said, so the list is cut there.
    const std::size_t n = std::min<std::size_t>(crests.size(), 255);
    ByteArray d;
    // The count goes first so the reader knows how many bytes follow. With 300 crests this writes
    // 255 and then the first 255 of them; an empty list becomes a single 0.
    d.WriteByte(static_cast<uint8_t>(n));
    d.WriteBytes(std::span<const uint8_t>(crests.data(), n));
    send("23", withPayload(d));
}

void SFSRequest::RequestGameLobbyUser() { send("27", empty()); }
// The player id travels in the byte array here, but under key "1" in RequestGameKickPlayer.
void SFSRequest::RequestGameInvitePlayer(int32_t sfsId) { send("39", payloadInt(sfsId)); }

void SFSRequest::RequestGameTableInfo(uint8_t first, uint8_t second) {
    ByteArray d;
    d.WriteByte(first);
    d.WriteByte(second);
    send("31", withPayload(d));
}

void SFSRequest::RequestGameGa() { send("78", empty()); }
void SFSRequest::RequestGameKickPlayer(int32_t sfsId) { send("35", keyedInt(sfsId)); }

// HTTP.

void SFSRequest::RequestHttpGet(const std::string& url, int32_t tag) {
    HttpGet request;
    request.url = url;
    request.headers = {"Content-Type: application/json; charset=utf-8"};
    // The tag field is text because picture downloads put their key in it; onHttpCompleted turns
    // this one back into a number.
    request.tag = std::to_string(tag);
    request.done = [](const HttpAnswer* response) {
        // Looked up when the answer arrives, so an answer that outlives this object is ignored.
        if (auto* self = SFSRequest::getSingletonPtr()) self->onHttpCompleted(response);
    };
    if (httpSender_) httpSender_(std::move(request));
}

void SFSRequest::onHttpCompleted(const HttpAnswer* response) {
    // With no answer object there is no tag to report, so neither kind of listener is called.
    if (!response) return;
    // Text that does not start with a number gives tag 0.
    const int32_t tag = static_cast<int32_t>(std::strtol(response->tag.c_str(), nullptr, 10));
    // A listener may unbind listeners (a screen leaving): walk the names as they were and call
    // only those still bound, so no callback reaches a screen that is gone.
    auto broadcast = [](auto& listeners, auto&&... args) {
        // A listener bound during the round is not in this copy of the names, so it is first
        // called for the next answer.
        std::vector<std::string> names;
        for (const auto& entry : listeners) names.push_back(entry.first);
        for (const auto& name : names) {
            const auto it = listeners.find(name);
            if (it == listeners.end() || !it->second) continue;
            auto listener = it->second;  // the call may erase its own entry
            listener(args...);
        }
    };
    // Only status 200 counts as success; 204 or 404 goes to the failure listeners even though the
    // transfer itself worked.
    if (!response->succeeded || response->responseCode != 200) {
        // Stored before the broadcast so that failure listeners can read it: 404 stays 404, while
        // a transfer that never completed gives 0.
        lastHttpFailureStatus_ = response->succeeded ? response->responseCode : 0;
        broadcast(httpFailureListeners, tag);
    }
    else
        broadcast(httpListeners, tag, response->body);
}

void SFSRequest::LoadTextureFromURL(const std::string& url, const std::string& key) {
    HttpGet request;
    request.url = url;
    request.tag = key;
    // Caps the download at the picture limit; RequestHttpGet leaves the request's default.
    request.maxBodyBytes = HttpGet::kMaxPictureBytes;
    // The address and key are captured by value, because the caller's strings may be gone when the
    // answer comes.
    request.done = [url, key](const HttpAnswer* response) {
        if (auto* self = SFSRequest::getSingletonPtr()) self->onTextureDownloaded(response, url, key);
    };
    if (httpSender_) httpSender_(std::move(request));
}

void SFSRequest::onTextureDownloaded(const HttpAnswer* response, const std::string& url, const std::string& key) {
    velmora::engine::Texture2D* texture = nullptr;
    // Unlike in onHttpCompleted, a null answer counts as a failure here and is reported, since the
    // address is known without it.
    if (response && response->succeeded && response->responseCode == 200 && textureMaker_) {
        // Without a key the name is the part after the last slash, so "pics/a.png" gives "a.png".
        // With no slash, rfind returns npos, adding 1 wraps to 0, and the whole address is used.
        const std::string name = key.empty() ? url.substr(url.rfind('/') + 1) : key;
        texture = textureMaker_(response->body, name);
    }
    // A null texture covers a failed download, a missing texture maker and a body the maker could
    // not use; all end in onTextureFailed if it is set.
    if (texture) {
        if (onTextureLoaded) onTextureLoaded(url, texture);
    } else if (onTextureFailed) {
        onTextureFailed(url);
    }
}
