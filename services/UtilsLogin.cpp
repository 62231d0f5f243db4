// Credentials, screen changes and zone switching.

#include "frame/BaseScene.h"
#include "net/Constants.h"
#include "net/SFSRequest.h"
#include "platform/engine/Director.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/UserDefault.h"
#include "services/PasswordVault.h"
#include "services/Utils.h"

namespace {

velmora::engine::UserDefault* store() { return velmora::engine::UserDefault::getInstance(); }

SFSRequest* requests() { return SFSRequest::getSingletonPtr(); }

}  // namespace

// ---- Credentials -------------------------------------------------------------------------------

std::string Utils::passwordKeyFile() const {
    // A path set in passwordKeyFile_ wins over the default. The default file name is appended as
    // is, so the writable path has to end in a separator.
    if (!passwordKeyFile_.empty()) return passwordKeyFile_;
    return velmora::engine::FileUtils::getInstance()->getWritablePath() + "password.key";
}

// The name and digest kept in memory are what loginZoneByIndex() and reloginZone() send later.
// They are set before the early return, so a login without a password changes the session but not
// the store.
void Utils::saveUsernameAndPassword(const std::string& name, const std::string& password) {
    userName_ = name;
    // An empty password gives an empty digest, not the MD5 of an empty text.
    passwordDigest_ = password.empty() ? std::string() : md5Hex(password);
    // A social login has no password: the stored pair stays as it was.
    if (password.empty()) return;
    store()->setStringForKey(constants::kKeyUsername, name);
    const std::string sealed = PasswordVault(passwordKeyFile()).seal(password);
    // Without a usable key nothing is kept rather than the password in clear.
    if (sealed.empty())
        store()->deleteValueForKey(constants::kKeyPassword);
    else
        store()->setStringForKey(constants::kKeyPassword, sealed);
}

std::string Utils::getSavedUsername() const { return store()->getStringForKey(constants::kKeyUsername); }

// Returns an empty string both when nothing is stored and when the sealed value cannot be opened,
// so callers cannot tell the two apart.
std::string Utils::getSavedPassword() {
    const std::string stored = store()->getStringForKey(constants::kKeyPassword);
    if (stored.empty()) return {};
    PasswordVault vault(passwordKeyFile());
    if (PasswordVault::isSealed(stored)) return vault.open(stored).value_or(std::string());
    // Left in clear by an older version: keep using it, but never in clear again.
    const std::string sealed = vault.seal(stored);
    // If sealing fails, the clear copy is deleted but still returned below: this call succeeds and
    // the next one finds nothing.
    if (sealed.empty())
        store()->deleteValueForKey(constants::kKeyPassword);
    else
        store()->setStringForKey(constants::kKeyPassword, sealed);
    return stored;
}

// ---- Resume after restart ------------------------------------------------------------------------

void Utils::saveResumePoint() {
    const std::string account = userDataMe_.userName;
    // Outside the zone table (-1) there is no zone to come back to; an old point would be wrong too.
    const int32_t code = getCurrentZoneIndex();
    // A deadline of 0 means "no resume point"; resumeZoneCode() then never reaches the stored
    // zone.
    if (code < 0 || account.empty()) {
        store()->setDoubleForKey(constants::kKeyReconnectTime + account, 0);
        return;
    }
    // The point lives for 300 seconds: saved at 1000, it holds while the clock reads below 1300
    // and is gone at 1300. The account name is part of both keys, so players sharing a device keep
    // separate points.
    store()->setDoubleForKey(std::string(constants::kKeyReconnectTime) + account, getCurrentSystemTimeInSecs() + 300);
    store()->setIntegerForKey(std::string(constants::kKeyReconnectZoneIndex) + account, code);
}

std::optional<int32_t> Utils::resumeZoneCode() const {
    const std::string account = userDataMe_.userName;
    if (account.empty()) return std::nullopt;
    const double deadline = store()->getDoubleForKey(std::string(constants::kKeyReconnectTime) + account, 0);
    // Written as a negated "less than" so that a NaN deadline also counts as expired. A deadline
    // that was never saved reads as 0 and ends here too.
    if (!(getCurrentSystemTimeInSecs() < deadline)) return std::nullopt;
    return store()->getIntegerForKey(std::string(constants::kKeyReconnectZoneIndex) + account, 0);
}

void Utils::endResume() {
    const std::string account = userDataMe_.userName;
    if (account.empty()) return;
    const std::string key = std::string(constants::kKeyReconnectTime) + account;
    // Clearing the deadline is enough, because the zone index is read only after the deadline has
    // passed its check. The store is written only if there is something to clear.
    if (store()->getDoubleForKey(key, 0) != 0) store()->setDoubleForKey(key, 0);
}

// Hands the table out once. The record is wiped even when it belongs to another zone or account,
// so a second call returns nothing.
std::optional<TableReconnectData> Utils::takeTableReconnect() {
    TableReconnectData kept = tableReconnect;
    // Must be worked out before the fields below are cleared.
    const bool ours = tableReconnectZone_ == currentZoneName_ && tableReconnectAccount_ == userDataMe_.userName;
    tableReconnect = {};
    tableReconnectZone_.clear();
    tableReconnectAccount_.clear();
    if (kept.roomName.empty() || !ours) return std::nullopt;
    return kept;
}

// ---- Screens ----------------------------------------------------------------------------------------

void Utils::replaceScene(BaseScene* scene) {
    // Pending picture callbacks belong to the screen that is leaving.
    waitingLists_.clear();
    // The leaving screen stops updating before the pointer moves on. A null scene only clears the
    // pointer; the Director is left alone.
    if (currentScene_) currentScene_->unscheduleUpdate();
    currentScene_ = scene;
    sceneInitialising_ = true;
    if (scene) velmora::engine::Director::getInstance()->replaceScene(scene);
}

void Utils::setSceneFactory(SceneTag tag, SceneFactory factory) { sceneFactories_[tag] = std::move(factory); }

// With no factory for the tag, or a factory that returns null, the present screen stays.
void Utils::goToScene(SceneTag tag) {
    const auto it = sceneFactories_.find(tag);
    if (it == sceneFactories_.end() || !it->second) return;
    if (BaseScene* scene = it->second()) replaceScene(scene);
}

void Utils::goToLoginScene() {
    // Logs out before the screen is built, and does so even if no Login factory is registered.
    logoutGame();
    goToScene(SceneTag::Login);
}

void Utils::goToMainScene() { goToScene(SceneTag::Main); }
void Utils::goToLobbyScene() { goToScene(SceneTag::Lobby); }
void Utils::goToGameScene() { goToScene(SceneTag::Game); }

void Utils::onCurrentSceneDestroyed(BaseScene* scene) {
    // By the time the old screen is destroyed, replaceScene() may already have stored its
    // successor, and that pointer must survive.
    if (currentScene_ == scene) currentScene_ = nullptr;
}

// ---- Zones -----------------------------------------------------------------------------------------------

void Utils::connectZoneByIndex(int32_t group, int32_t index) {
    if (zoneTable_.empty()) return;
    // An index outside the table falls back to the first entry, where loginZoneByIndex() would do
    // nothing. The group is settled first because the zone index is checked against that group's
    // size.
    if (group < 0 || static_cast<std::size_t>(group) >= zoneTable_.size()) group = 0;
    const auto& zones = zoneTable_[group];
    if (zones.empty()) return;
    if (index < 0 || static_cast<std::size_t>(index) >= zones.size()) index = 0;
    if (requests()) requests()->Connect(zones[index].host, zones[index].port);
}

void Utils::loginZoneByIndex(int32_t group, int32_t index) {
    const ZoneData zone = getZoneByIndex(group, index);
    // Callers pass indices from the table; an entry that is not there is not logged into.
    if (zone.name.empty()) return;
    // Recorded before the request goes out: reconnect() and reloginZone() find their way back by
    // this name.
    currentZonePort_ = zone.port;
    currentZoneHost_ = zone.host;
    currentZoneName_ = zone.name;
    if (requests()) requests()->LoginZone(userName_, passwordDigest_, currentZoneName_);
}

// Looks the current zone up by name in all groups and takes the first match; a name not in the
// table leads to the configured default host. This only opens the connection, while reloginZone()
// sends the credentials.
void Utils::reconnect() {
    if (!requests()) return;
    for (const auto& group : zoneTable_)
        for (const auto& zone : group)
            if (zone.name == currentZoneName_) {
                requests()->Connect(zone.host, zone.port);
                return;
            }
    requests()->Connect(gameConfig.host, gameConfig.port);
}

void Utils::reloginZone() {
    if (requests()) requests()->LoginZone(userName_, passwordDigest_, currentZoneName_);
}
