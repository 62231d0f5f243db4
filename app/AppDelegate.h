#pragma once
// The application object: sets up the drawing surface, creates the client's singletons in their
// order, registers the screens and runs the login screen; passes background and foreground on
// to the showing screen through the hub.

#include <memory>
#include <string>

#include "app/Singletons.h"
#include "net/Constants.h"
#include "platform/engine/Application.h"
#include "services/HostBridge.h"


class AppDelegate : public velmora::engine::Application {
public:
    struct Options {
        // The configuration document; its server also serves the resources.
        std::string configUrl = "http://127.0.0.1:8899/qmv.txt";
        // The host's own files (device id, analytics); VELMORA_DATA_DIR or the XDG data
        // folder when empty.
        std::string hostDataDir;
    };

    AppDelegate() = default;
    explicit AppDelegate(Options options) : options_(std::move(options)) {}
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The content server's resource folder for a configuration address:
    // "http://h:p/qmv.txt" gives "http://h:p/Resources/".
    static std::string resourceBaseFor(const std::string& configUrl);
    // Where the same server gives a kept match by its share code: "http://h:p/match-records/CODE".
    static std::string sharedRecordUrlFor(const std::string& configUrl, const std::string& shareCode);
    // The login, main menu and lobby screens, as Utils builds them on a screen change.
    static void registerScreens();
    // The link's deployment settings: built-in defaults unless the settings store names others.
    static LinkSettings linkSettingsFromStore();

    // The desktop host installed at launch (social login, store, SMS and dialler, device id,
    // analytics); null before.
    HostBridge* hostBridge() const { return host_.get(); }

private:
    Options options_;
    std::unique_ptr<HostBridge> host_;
};
