/*
 * Fills in the settings a caller left empty, builds the host from them, registers it for activity
 * and analytics, and withdraws it on destruction.
 */
#include "services/HostBridge.h"

#include "platform/engine/Director.h"
#include "services/Utils.h"

HostBridge::HostBridge() : HostBridge(velmora::host::DesktopHost::settingsFromEnvironment()) {}

HostBridge::HostBridge(velmora::host::DesktopHost::Settings settings) {
    if (!settings.postToMain)
        settings.postToMain = [](velmora::host::DesktopHost::Task task) {
            velmora::engine::Director::getInstance()->runOnMainThread(std::move(task));
        };
    // The desktop store sells the packs at the prices the game server's content gives them.
    if (!settings.priceOf)
        settings.priceOf = [](const std::string& productId) -> std::optional<double> {
            // Looked up on each call, so a price asked for while Utils does not exist is simply
            // nullopt.
            const Utils* u = Utils::getSingletonPtr();
            return u ? u->storePriceOf(productId) : std::nullopt;
        };
    host_ = std::make_unique<velmora::host::DesktopHost>(std::move(settings), Utils::hostCallbacks());
    velmora::host::setActivity(host_.get());
    velmora::host::setAnalytics(host_.get());
}

HostBridge::~HostBridge() {
    // Each slot is cleared only while it still points at this host, so a bridge installed later
    // keeps its registration.
    if (&velmora::host::activity() == host_.get()) velmora::host::setActivity(nullptr);
    if (&velmora::host::analytics() == host_.get()) velmora::host::setAnalytics(nullptr);
}
