#pragma once
// Every outgoing request of the client: extension requests with their parameter layouts, the
// connection forwards, and plain HTTP (text fetches broadcast to listeners, texture downloads).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/SingLeton.h"
#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::engine {
class Texture2D;
}  // namespace velmora::engine

// An HTTP answer as the link reads it.
struct HttpAnswer {
    std::string tag;
    long responseCode = 0;  // 0 when no answer came
    std::string body;
    bool succeeded = false;  // an answer came, whatever its status
};

// A GET handed to the engine's HTTP client; done runs on the main thread (null: no response).
struct HttpGet {
    // Texts the client fetches are small; pictures may be larger.
    static constexpr std::size_t kMaxTextBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;

    std::string url;
    std::vector<std::string> headers;
    std::string tag;
    std::size_t maxBodyBytes = kMaxTextBytes;
    std::function<void(const HttpAnswer* answer)> done;
};

class SFSRequest : public SingLeton<SFSRequest> {
public:
    using SFSObjectPtr = velmora::sfs2x::SFSObjectPtr;
    using HttpListener = std::function<void(int32_t tag, const std::string& body)>;
    using HttpFailureListener = std::function<void(int32_t tag)>;
    using TextureListener = std::function<void(const std::string& url, velmora::engine::Texture2D* texture)>;
    using HttpSender = std::function<void(HttpGet request)>;
    // Decodes downloaded bytes and files the picture under key; null when they are no picture.
    using TextureMaker = std::function<velmora::engine::Texture2D*(const std::string& bytes, const std::string& key)>;

    static constexpr const char* kDefaultRegisterTourPhone = "19001010";

    SFSRequest();

    // Connection forwards.
    void Connect();
    void Connect(const std::string& host, int32_t port);
    void Disconnect();
    bool IsConnected() const;
    void InitSmartFox();
    void LoginZone(const std::string& userName, const std::string& password, const std::string& zoneName);
    void ForceIPv6(bool flag);
    void EnableLagMonitor();
    void SendPublicMessage(const std::string& text);

    // Extension requests.
    void RequestLogin(const std::string& userName, const std::string& password);
    void RequestRegister(const std::string& userName, const std::string& password, const std::string& retyped);
    void RequestLoginFacebook(const std::string& token);
    void RequestJoinRoom(const std::string& roomName, bool fresh);
    void Ping(int64_t value);
    void RequestKeepConnection();
    void RequestUserInfo(const std::string& userName);
    void RequestUpdateDisplayName(const std::string& name);
    void RequestRank();
    void RequestRankWin();
    void RequestPlayHistory(int32_t tab, int32_t page);
    // Only where the remote configuration offers match records.
    void RequestKeptMatches(int32_t tab, int32_t page);
    void RequestMatchRecord(int64_t id);
    void RequestSharedMatch(const std::string& shareCode);
    void RequestShopItems();
    void RequestShopHistory(int32_t page);
    void RequestExchangeItem(uint8_t itemId);
    void RequestCancelItemShop(int32_t id);
    void RequestChargeCard(const std::string& code, const std::string& serial, const std::string& provider,
                           int32_t moneyType, int32_t value);
    // Refused (nothing sent, false) when the purchase has fewer than three space-separated fields.
    bool RequestPayment(const std::string& purchase, bool flag);
    void RequestGiftcode(const std::string& code);
    void RequestListMail(int32_t page);
    // The number of unread mails, answered as on login.
    void RequestNewMail();
    void RequestMailContent(int32_t mailId);
    void RequestNews(int32_t page);
    void RequestCofferHistory();
    void RequestVerifyFBInvite(const std::string& result);
    void RequestActiveAccountKit(const std::string& result);
    void RequestRegisterTour();
    void RequestTopTourPlayers();
    void RequestListTourPlayers();
    void RequestTourWinners();
    void RequestTourLeaveTable();
    void RequestGameReady();
    void RequestGameChooseStilt(int32_t index);
    void RequestGameChooseHost(int32_t index);
    void RequestGameBash(uint8_t card, uint8_t group);
    void RequestGameBashBack(uint8_t card, uint8_t group);
    void RequestGameHold(uint8_t card, uint8_t group);
    void RequestGamePick();
    void RequestGameForward();
    void RequestGamePenet();
    void RequestGameDropPenet();
    void RequestGameWin();
    void RequestGameDropWin();
    void RequestGameWinCrest(const std::vector<uint8_t>& crests);
    void RequestGameLobbyUser();
    void RequestGameInvitePlayer(int32_t sfsId);
    void RequestGameTableInfo(uint8_t first, uint8_t second);
    void RequestGameGa();
    void RequestGameKickPlayer(int32_t sfsId);

    // HTTP.
    void RequestHttpGet(const std::string& url, int32_t tag);
    void LoadTextureFromURL(const std::string& url, const std::string& key);
    void onHttpCompleted(const HttpAnswer* response);
    void onTextureDownloaded(const HttpAnswer* response, const std::string& url, const std::string& key);

    std::map<std::string, HttpListener> httpListeners;
    std::map<std::string, HttpFailureListener> httpFailureListeners;
    // The HTTP status behind the failure being reported (0: no answer came), for messages that
    // tell an unreachable server from a missing document.
    long lastHttpFailureStatus() const { return lastHttpFailureStatus_; }
    TextureListener onTextureLoaded;
    // A download that brought no picture (no answer, an error status, or bytes that are none).
    std::function<void(const std::string& url)> onTextureFailed;

    // Settings.
    void setRegisterTourPhone(std::string phone) { registerTourPhone_ = std::move(phone); }
    const std::string& registerTourPhone() const { return registerTourPhone_; }
    // The engine's HTTP client and texture cache, wired at start-up; without them HTTP is dropped.
    void setHttpSender(HttpSender sender) { httpSender_ = std::move(sender); }
    void setTextureMaker(TextureMaker maker) { textureMaker_ = std::move(maker); }

private:
    long lastHttpFailureStatus_ = 0;
    void send(const std::string& command, SFSObjectPtr parameters);

    std::string registerTourPhone_ = kDefaultRegisterTourPhone;
    HttpSender httpSender_;
    TextureMaker textureMaker_;
};
