#pragma once
// The services singleton: texts, formatting, validation, the login state that survives screen
// changes, zone switching, the bridge to the host and the remote-texture cache.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/AccountRecords.h"

struct MatchRecord;
#include "net/EconomyRecords.h"
#include "net/LinkState.h"
#include "net/SingLeton.h"
#include "platform/host/Activity.h"
#include "screens/GameConfig.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Texture2D.h"
#include "services/UtilsTypes.h"

class BaseScene;

// Reads an XML property-list dictionary into key/text pairs; malformed data gives what was read.
std::unordered_map<std::string, std::string> parseTextTable(std::string_view data);

// Not polymorphic itself: the link sees it through a LinkState forwarder it owns, so the
// singleton base may point at it while it is being built.
class Utils : public SingLeton<Utils> {
public:
    Utils();
    ~Utils();

    // ---- Language table and text tables -------------------------------------------------
    // A key the table does not hold gives an empty text (and is remembered as empty).
    std::string getStringForKey(const std::string& key);
    // Merges a property-list dictionary text; existing keys take the new text.
    void addViLangFromData(const std::string& data);
    // Reads a dictionary file ("lang/level.xml", "lang/chat.xml", ...) through the resource
    // search path; an unreadable file gives an empty table.
    static std::unordered_map<std::string, std::string> readTextTable(const std::string& file);
    // Looks a key up in a dictionary file, cached per file for the run.
    std::string getStringFromTable(const std::string& file, const std::string& key);

    // ---- Appellations ---------------------------------------------------------------------
    void createAppellations();
    AppellationData getAppellationByLevel(int32_t level) const;
    const std::vector<AppellationData>& getAppellations() const { return appellations_; }

    // ---- Formatting and time ----------------------------------------------------------------
    static std::string formatMoneyWithComma(double amount);
    static std::string getCountTimeStringBySecs(double seconds, const std::string& format = "%H:%M:%S");
    static std::string getSystemTimeStringBySecs(double seconds, const std::string& format);
    // A time of the server's clock as the server's own zone reads it, when the remote
    // configuration names that zone; else as the device's zone reads the same moment.
    std::string getServerTimeStringBySecs(double serverSeconds, const std::string& format) const;
    // "UTC+07:00" for the server's zone; empty when the configuration does not name it.
    std::string serverZoneName() const;
    static double getCurrentSystemTimeInSecs();
    static std::string getCurrentSystemTimeString();
    // Every wall-clock read goes through here so that tests can move time. Null restores the
    // system clock. The function returns seconds since 1970 with a fraction.
    static void setClockForTesting(std::function<double()> clock);

    void setServerTime(double serverSeconds);
    double getServerTime() const { return serverTime_; }
    // Local clock minus server clock; the server's present is local now minus this.
    double getServerTimeOffset() const { return serverTimeOffset_; }

    // ---- Strings ------------------------------------------------------------------------------
    static std::string replaceString(std::string text, const std::string& pattern,
                                     const std::string& replacement);
    static void split(const std::string& text, char delimiter, std::vector<std::string>& out);
    static std::string trim(const std::string& text);

    // ---- Validation ---------------------------------------------------------------------------
    static bool isUsernameValid(const std::string& text);
    static bool isPasswordValid(const std::string& text);
    static bool isDisplayNameValid(const std::string& text);
    static bool isEmailValid(const std::string& text);

    // ---- Platform and game ---------------------------------------------------------------------
    static std::string getPlatformOS() { return "android"; }
    bool ispmE() const { return gameConfig.pmE; }
    void setPmEByLogin(bool allowed);
    std::string getCurrentZoneName() const { return currentZoneName_; }
    bool isSoloGame() const;
    bool isTourGame() const;
    ZoneData getZoneByIndex(int32_t group, int32_t index) const;
    ZoneData getCurrentZone() const;
    int32_t getCurrentZoneIndex() const;
    const ZoneTable& getZoneTable() const { return zoneTable_; }

    // ---- Credentials ----------------------------------------------------------------------------
    // Lowercase hexadecimal MD5, the digest the server expects for passwords.
    static std::string md5Hex(const std::string& text);
    void saveUsernameAndPassword(const std::string& name, const std::string& password);
    // The stored user name and password, decrypted; a clear-text password left by an older
    // version is read and stored again protected.
    std::string getSavedUsername() const;
    std::string getSavedPassword();
    const std::string& getUserName() const { return userName_; }
    const std::string& getPasswordDigest() const { return passwordDigest_; }
    // The login screen's first login sets these directly.
    void setLoginCredentials(const std::string& name, const std::string& digest) {
        userName_ = name;
        passwordDigest_ = digest;
    }

    // ---- Resume after restart ---------------------------------------------------------------------
    // The home key during a match: a restart within 300 s goes back to this zone.
    void saveResumePoint();
    // The zone code (group * 10 + index) when the game restarts before the deadline; none after
    // it. The deadline stays until the way back ends (`endResume`), so a restart while it is on
    // its way comes back too.
    std::optional<int32_t> resumeZoneCode() const;
    // The way back reached the table, or found its match gone: a later start goes to the menu.
    void endResume();

    // ---- Login state, screens and zones -----------------------------------------------------------
    void setUserDataMe(const UserData& user);
    const UserData& getUserDataMe() const { return userDataMe_; }

    BaseScene* getCurrentScene() const { return currentScene_; }
    void replaceScene(BaseScene* scene);
    // Builds the next screen; the screens register theirs at start-up, tests fill their own.
    using SceneFactory = std::function<BaseScene*()>;
    void setSceneFactory(SceneTag tag, SceneFactory factory);
    void goToLoginScene();
    void goToMainScene();
    void goToLobbyScene();
    void goToGameScene();
    // The table screen playing a kept match; back calls onBack. The screens register the opener.
    using ReplayOpener = std::function<void(std::shared_ptr<const MatchRecord>, std::function<void()> onBack)>;
    void setReplayOpener(ReplayOpener opener) { replayOpener_ = std::move(opener); }
    void openReplay(std::shared_ptr<const MatchRecord> record, std::function<void()> onBack) {
        if (replayOpener_) replayOpener_(std::move(record), std::move(onBack));
    }
    void onInitSceneCompleted() { sceneInitialising_ = false; }
    // A screen being destroyed makes sure no stale pointer to it stays here.
    void onCurrentSceneDestroyed(BaseScene* scene);
    bool isCachingResponses() const { return sceneInitialising_; }

    void logoutZone();
    void logoutGame();
    void connectZoneByIndex(int32_t group, int32_t index);
    void loginZoneByIndex(int32_t group, int32_t index);
    void reconnect();
    void reloginZone();

    // ---- Host bridge ----------------------------------------------------------------------------------
    void loginFacebook();
    void logoutFacebook();
    void inviteFacebookFriends();
    void activeAccountKit();
    // `toGold`: the money the purchase is to be credited in, kept with it until the server
    // answers, so that a purchase sent again later is credited as it was bought.
    void purchaseItem(const std::string& productId, std::optional<bool> toGold = std::nullopt);
    void queryIAPProduct();
    void openSMS(const std::string& number, const std::string& body);
    void openTel(const std::string& number);
    bool hostSupports(velmora::host::Activity::Feature feature) const;
    std::string getDeviceId() const;
    std::string getVersionName() const { return versionName; }
    // Native callbacks; the host delivers them on the main thread.
    static void callbackLoginFacebook(const std::string& token);
    static void callbackFacebookInvite(const std::string& result);
    static void callbackActiveAccountKit(const std::string& result);
    static void callbackPurchaseSuccess(const std::string& purchase);
    static void callbackQueryIAPProduct(const std::vector<std::string>& productJson);
    // The callbacks above, for the host to call.
    static velmora::host::Callbacks hostCallbacks();
    // Sends the pending purchases again from the start (the main menu's entry, after a login).
    void solveCachedPurchases();
    // Sends the pending purchases not sent on this link yet.
    void sendPendingPurchases(bool toGold);
    // The server gave its verdict on the purchase with this order id: it is done with. Other
    // answers of the payment kind (a card top-up, a shop order) say nothing of a purchase.
    void onPaymentAnswered(const std::string& orderId);
    const std::vector<ProductData>& getProducts() const { return products; }
    // What the server's content says a store pack costs (VNĐ); none when it does not say.
    std::optional<double> storePriceOf(const std::string& productId) const;
    // What buying the pack credits, in Quan (gold) or in Xu.
    double storeCreditOf(const ProductData& product, bool gold) const;

    // ---- Remote textures and the menu sheets --------------------------------------------------------
    using TextureCallback = std::function<void(velmora::engine::Texture2D*)>;
    // One download per address however many ask; a cached picture is handed over at once.
    void LoadTextureFromURL(const std::string& url, TextureCallback callback, const std::string& unused = "");
    void onLoadTextureResponse(const std::string& url, velmora::engine::Texture2D* texture);
    // Its waiting callbacks are dropped uncalled; the next request for the address downloads again.
    void onLoadTextureFailed(const std::string& url);
    bool isTextureCached(const std::string& url) const;
    std::size_t waitingCallbackCount(const std::string& url) const;
    // Fetches "menu1" then "menu2" (picture and frame file) from the content base URL, the
    // packaged copies when the server has none or sends what is not a sheet; fires
    // onDownloadedPlistTexture with 1 then 2. After a failure of both, a later call tries again.
    // A server slower than kSheetPatienceSeconds gets the packaged sheet shown meanwhile; its own
    // frames replace those when they arrive.
    void downloadPlistTextures();
    // 0 none, 1 "menu1" ready, 2 both ready.
    int32_t getPlistState() const { return sheetState_; }
    static constexpr float kSheetPatienceSeconds = 4;
    void onHttpResponse(int32_t tag, const std::string& body);
    void onHttpResponseFailed(int32_t tag);

    // Where the password key lives; the user's data folder unless set.
    void setPasswordKeyFile(std::string path) { passwordKeyFile_ = std::move(path); }
    std::string passwordKeyFile() const;

    // ---- LinkState (what the link writes) --------------------------------------------------------------
    void setCurrentZoneName(const std::string& zone) { currentZoneName_ = zone; }
    void setCurrentRoom(int32_t id, const std::string& name) {
        currentRoomId = id;
        currentRoomName = name;
    }
    void setLobbyRoomName(const std::string& name) { lobbyRoomName = name; }
    const GameConfig& getGameConfig() const { return gameConfig; }
    int32_t getCurrentMoneyGroup() const { return currentMoneyGroup_; }
    void setCurrentMoneyGroup(int32_t group) { currentMoneyGroup_ = group; }
    void setZoneTable(const ZoneTable& table) { zoneTable_ = table; }
    void setRoomTypeList(const LobbyListRoomType& list) { roomTypes = list; }
    void setTableList(const LobbyListTable& list) { tableList = list; }
    // A resume record ("61") belongs to the account and the zone it arrived in.
    void setTableReconnect(const TableReconnectData& data) {
        tableReconnect = data;
        tableReconnectZone_ = currentZoneName_;
        tableReconnectAccount_ = userDataMe_.userName;
    }
    // The kept record when it is this account's in this zone; kept or not, it is gone after.
    std::optional<TableReconnectData> takeTableReconnect();
    void setEventList(const std::vector<EventData>& list) { events = list; }
    void setEventTickerValue(int32_t value) { eventTickerPosition = static_cast<float>(value); }
    void setTourInfo(const TourInfo& info) {
        // Another tournament: registered for it only once the server says so.
        if (info.tourInt7 != tourInfo.tourInt7) tourRegistered = false;
        tourInfo = info;
    }
    void setTourRegistered(bool registered) {
        tourRegistered = registered;
        if (registered) tourRegistrationOpen = false;
    }
    void setDynamicConfig(const DynamicConfig& config) { dynamicConfig = config; }

    // ---- Shared state read and written by the screens ----------------------------------------------------
    GameConfig gameConfig;
    DynamicConfig dynamicConfig;
    std::string versionName;  // the application's, from the engine on construction
    // Content server's resource folder; files are fetched as this base plus the file name.
    std::string contentBaseUrl = "http://127.0.0.1:8899/Resources/";
    int32_t loginKind = -1;  // -1 none, 0 name and password, 1 Facebook
    double lastReconnectAttempt = 0;
    bool soundOn = true;
    bool rejectInvitations = false;

    int32_t currentRoomId = -1;
    std::string currentRoomName;
    std::string lobbyRoomName;  // the last waiting room ("cho…")
    LobbyListRoomType roomTypes;
    LobbyListTable tableList;
    std::string currentRoomTypeName;
    std::string selectedRoomTypeName;
    TableReconnectData tableReconnect;

    std::vector<EventData> events;
    float eventTickerPosition = 1500;
    bool eventTickerRunning = false;
    int32_t cofferMoney = 0;
    std::string cofferGuideText;
    std::string tourGuideText;
    TourInfo tourInfo;
    bool tourRegistrationOpen = false;
    bool tourPlayOpen = false;
    // Registered for the kept tournament, as the server last said (never assumed by the client).
    bool tourRegistered = false;
    bool webPageShown = false;

    // A notice for the next screen to show once it is built (the table sends the player to the
    // lobby with one when its match is gone).
    std::string noticeOnEntry;
    // A tournament prompt (code 34 or 37) that reached the login screen, asked on the next one.
    uint8_t promptOnEntryCode = 0;
    std::string promptOnEntry;

    std::vector<ProductData> products;
    // Purchases the host reported that the server has not answered for yet, oldest first. The
    // settings store keeps them too, so quitting loses none; the server credits an order once,
    // so one sent again after a restart costs nothing.
    std::vector<std::string> pendingPurchases;
    // Adds a purchase text to the pending ones (once; refused with a log line when it is too long
    // or holds control characters), with the money its purchase was started for as a fourth
    // word ("quan" or "xu") when it is known.
    void keepPurchase(const std::string& purchase);

private:
    void savePendingPurchases();
    void loadPendingPurchases();
    std::string pendingPurchasesKey() const;
    // The logged-in account changed: its own pending purchases replace the list.
    void switchPurchasesAccount(const std::string& account);
    void loadLanguage();
    void bindRequestCallbacks();
    void unbindRequestCallbacks();
    void goToScene(SceneTag tag);
    std::string sheetUrl(int32_t sheet) const;
    void startSheet(int32_t sheet);
    void finishSheetIfComplete(int32_t sheet);
    void sheetDownloadFailed(int32_t sheet);
    void loadPackagedSheet(int32_t sheet);
    void sheetReady(int32_t sheet);

    std::map<std::string, velmora::engine::RefPtr<velmora::engine::Texture2D>> textureCache_;
    std::map<std::string, std::vector<TextureCallback>> waitingLists_;
    // How many of the oldest pending purchases went out on this link and await their answer.
    std::size_t purchasesInFlight_ = 0;
    // The money each product's last purchase was started for (true: Quan).
    std::map<std::string, bool> purchaseCredits_;
    // Whose pending purchases the list holds: empty before any login (and for older data).
    std::string purchasesAccount_;
    int32_t sheetState_ = 0;
    int32_t sheetLoading_ = 0;
    // A menu sheet's picture and frames on their way from the content server.
    struct SheetDownload {
        bool active = false;
        bool standIn = false;  // the packaged sheet was put up meanwhile
        velmora::engine::RefPtr<velmora::engine::Texture2D> texture;
        std::string frames;
        bool framesArrived = false;
    };
    SheetDownload downloads_[2];
    std::string passwordKeyFile_;

    std::unordered_map<std::string, std::string> language_;
    std::map<std::string, std::unordered_map<std::string, std::string>> textTables_;
    std::vector<AppellationData> appellations_;
    double serverTime_ = 0;
    double serverTimeOffset_ = 0;
    ZoneTable zoneTable_;
    std::string currentZoneName_;
    std::string tableReconnectZone_;
    std::string tableReconnectAccount_;
    std::string currentZoneHost_;
    int32_t currentZonePort_ = 0;
    int32_t currentMoneyGroup_ = -1;

    UserData userDataMe_;
    std::string userName_;
    std::string passwordDigest_;
    BaseScene* currentScene_ = nullptr;
    bool sceneInitialising_ = false;
    std::map<SceneTag, SceneFactory> sceneFactories_;
    ReplayOpener replayOpener_;

    class Link;
    std::unique_ptr<Link> link_;
};
