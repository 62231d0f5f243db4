/*
 * Builds the desktop host and installs the one object as both the process's activity and its
 * analytics. The bridge owns the host, so it has to live as long as others call through those two
 * slots.
 */
#include "services/HostBridge.h"

#include "platform/engine/Director.h"
#include "services/Utils.h"

HostBridge::HostBridge() : HostBridge(velmora::host::DesktopHost::settingsFromEnvironment()) {}

HostBridge::HostBridge(velmora::host::DesktopHost::Settings settings) {
    // Filled in before the settings are moved into the host; a postToMain the caller supplied is
    // kept.
    if (!settings.postToMain)
        settings.postToMain = [](velmora::host::DesktopHost::Task task) {
            velmora::engine::Director::getInstance()->runOnMainThread(std::move(task));
        };
    host_ = std::make_unique<velmora::host::DesktopHost>(std::move(settings), Utils::hostCallbacks());
    velmora::host::setActivity(host_.get());
    velmora::host::setAnalytics(host_.get());
}

HostBridge::~HostBridge() {
    // Each slot is cleared only while it still holds this host, so a host installed later stays in
    // place.
    if (&velmora::host::activity() == host_.get()) velmora::host::setActivity(nullptr);
    if (&velmora::host::analytics() == host_.get()) velmora::host::setAnalytics(nullptr);
}
