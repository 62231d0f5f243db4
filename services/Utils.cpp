// Construction, the login state and logging out.

#include "services/Utils.h"

#include "platform/engine/FileUtils.h"
#include "services/Tracker.h"

Utils::Utils() {
    LinkState::install(this);
    loadLanguage();
    bindRequestCallbacks();
    createAppellations();
}

Utils::~Utils() {
    unbindRequestCallbacks();
    if (LinkState::current() == this) LinkState::install(nullptr);
}

std::unordered_map<std::string, std::string> Utils::readTextTable(const std::string& file) {
    bool ok = false;
    const std::string data = velmora::engine::FileUtils::getInstance()->getStringFromFile(file, &ok);
    if (!ok) return {};
    return parseTextTable(data);
}

void Utils::setUserDataMe(const UserData& user) {
    if (!userDataMe_.activated && user.activated && Tracker::getSingletonPtr())
        Tracker::getSingleton().trackActiveAccount();
    userDataMe_ = user;
}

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
    webPageShown = false;
    dynamicConfig.ads = false;
}
