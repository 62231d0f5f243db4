#pragma once
// The application object: sets up the drawing surface, creates the client's singletons in their
// order, registers the screens and runs the login screen; passes background and foreground on
// to the showing screen through the hub.

#include <string>

#include "app/Singletons.h"
#include "net/Constants.h"
#include "platform/engine/Application.h"


class AppDelegate : public velmora::engine::Application {
public:
    struct Options {
        // The configuration document; its server also serves the resources.
        std::string configUrl = "http://127.0.0.1:8899/qmv.txt";
    };

    AppDelegate() = default;
    explicit AppDelegate(Options options) : options_(std::move(options)) {}

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The content server's resource folder for a configuration address:
    // "http://h:p/qmv.txt" gives "http://h:p/Resources/".
    static std::string resourceBaseFor(const std::string& configUrl);
    // The login, main menu and lobby screens, as Utils builds them on a screen change.
    static void registerScreens();
    // The link's deployment settings: built-in defaults unless the settings store names others.
    static LinkSettings linkSettingsFromStore();

private:
    Options options_;
};
