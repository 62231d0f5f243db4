// Construction, the login state and logging out.

#include "services/Utils.h"

#include "platform/engine/Application.h"
#include "platform/engine/Director.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/FileUtils.h"
#include "services/Tracker.h"

// What the link reads and writes, forwarded to Utils.
class Utils::Link final : public LinkState {
public:
    // The reference stays valid because Utils owns this object through link_, so the forwarder
    // goes when its Utils goes.
    explicit Link(Utils& u) : u_(u) {}
    bool isCachingResponses() const override { return u_.isCachingResponses(); }
    void setCurrentZoneName(const std::string& zone) override { u_.setCurrentZoneName(zone); }
    void setCurrentRoom(int32_t id, const std::string& name) override { u_.setCurrentRoom(id, name); }
    void setLobbyRoomName(const std::string& name) override { u_.setLobbyRoomName(name); }
    void logoutZone() override { u_.logoutZone(); }
    const GameConfig& getGameConfig() const override { return u_.getGameConfig(); }
    bool ispmE() const override { return u_.ispmE(); }
    void setPmEByLogin(bool allowed) override { u_.setPmEByLogin(allowed); }
    void setUserDataMe(const UserData& user) override { u_.setUserDataMe(user); }
    int32_t getCurrentMoneyGroup() const override { return u_.getCurrentMoneyGroup(); }
    void setCurrentMoneyGroup(int32_t group) override { u_.setCurrentMoneyGroup(group); }
    void setZoneTable(const ZoneTable& table) override { u_.setZoneTable(table); }
    void setRoomTypeList(const LobbyListRoomType& list) override { u_.setRoomTypeList(list); }
    void setTableList(const LobbyListTable& list) override { u_.setTableList(list); }
    void setTableReconnect(const TableReconnectData& data) override { u_.setTableReconnect(data); }
    void setEventList(const std::vector<EventData>& events) override { u_.setEventList(events); }
    void setEventTickerValue(int32_t value) override { u_.setEventTickerValue(value); }
    void setTourInfo(const TourInfo& info) override { u_.setTourInfo(info); }
    void setTourRegistered(bool registered) override { u_.setTourRegistered(registered); }
    void setServerTime(double serverSeconds) override { u_.setServerTime(serverSeconds); }
    void setDynamicConfig(const DynamicConfig& config) override { u_.setDynamicConfig(config); }
    std::string getVersionName() const override { return u_.getVersionName(); }
    std::string getDeviceId() const override { return u_.getDeviceId(); }
    void onPaymentAnswered(const std::string& orderId) override { u_.onPaymentAnswered(orderId); }

private:
    Utils& u_;
};

// link_ is the last member declared, so the others are already built when Link takes its reference
// to this object. Link only stores the reference during construction.
Utils::Utils() : versionName(velmora::engine::Application::getVersion()), link_(std::make_unique<Link>(*this)) {
    LinkState::install(link_.get());
    loadLanguage();
    // No account is known yet, so this reads the purchases stored under the bare key, those kept
    // while nobody was logged in. The first login takes them over in switchPurchasesAccount.
    loadPendingPurchases();
    bindRequestCallbacks();
    createAppellations();
}

Utils::~Utils() {
    unbindRequestCallbacks();
    // The menu sheets' patience timers.
    velmora::engine::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    // Another state may have been installed since, and that one must stay. If ours is still
    // current it has to be withdrawn here, as link_ is destroyed right after this body and
    // LinkState would keep a dangling pointer.
    if (LinkState::current() == link_.get()) LinkState::install(nullptr);
}

std::unordered_map<std::string, std::string> Utils::readTextTable(const std::string& file) {
    bool ok = false;
    const std::string data = velmora::engine::FileUtils::getInstance()->getStringFromFile(file, &ok);
    if (!ok) return {};
    return parseTextTable(data);
}

// Compares the old record with the new one before overwriting it, so only the change from not
// activated to activated is tracked. A repeated record of an activated account reports nothing.
void Utils::setUserDataMe(const UserData& user) {
    if (!userDataMe_.activated && user.activated && Tracker::getSingletonPtr())
        Tracker::getSingleton().trackActiveAccount();
    userDataMe_ = user;
    // A record without a name leaves the purchase list with the account it already belongs to.
    if (!user.userName.empty()) switchPurchasesAccount(user.userName);
}

// Forgets the zone, the room and their lists but keeps the user, the money group and the
// purchases, so the player is still logged in to the game.
void Utils::logoutZone() {
    currentZoneName_.clear();
    currentRoomId = -1;
    currentRoomName.clear();
    lobbyRoomName.clear();
    tableList = {};
    roomTypes = {};
}

void Utils::logoutGame() {
    userDataMe_.userId = 0;
    userDataMe_.userName.clear();
    currentMoneyGroup_ = -1;
    logoutZone();
    tourInfo.name.clear();
    tourRegistered = false;
    takeTableReconnect();  // a resume record never outlives its account's login
    // The account's purchases stay stored under its name for its next login.
    pendingPurchases.clear();
    // This counts entries at the front of pendingPurchases, so it must go to zero whenever that
    // list is emptied.
    purchasesInFlight_ = 0;
    // With no name kept, the next login counts as a change of account even for the same player,
    // which makes switchPurchasesAccount read the stored list back.
    purchasesAccount_.clear();
    promptOnEntryCode = 0;
    promptOnEntry.clear();
    webPageShown = false;
    dynamicConfig.ads = false;
}
