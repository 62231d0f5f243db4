#pragma once
// The application object: sets up the drawing surface, creates the client's singletons in their
// order, registers the screens and runs the login screen; passes background and foreground on
// to the showing screen through the hub.

#include <string>

#include "app/Singletons.h"
#include "platform/engine/Application.h"

// The one set of constants every part of the client reads.
namespace constants {
inline constexpr const char* kStoreLinkPrefix = "market://details?id=";
inline constexpr const char* kReasonIdle = "idle";
inline constexpr const char* kReasonUnknown = "unknown";
inline constexpr const char* kReasonSync = "sync";
inline constexpr const char* kKeyUsername = "KEY_USERNAME";
inline constexpr const char* kKeyPassword = "KEY_PASSWORD";
inline constexpr const char* kKeySound = "KEY_SOUND";
inline constexpr const char* kKeyInvitation = "KEY_INVITATION";
inline constexpr const char* kKeyReconnectTime = "KEY_RECONNECT_TIME_";
inline constexpr const char* kKeyReconnectZoneIndex = "KEY_RECONNECT_ZONE_INDEX_";
// Deployment settings that the settings store may override.
inline constexpr const char* kKeyRegisterTourPhone = "KEY_REGISTER_TOUR_PHONE";
inline constexpr const char* kKeyLogHost = "KEY_LOG_HOST";
inline constexpr const char* kRegistrationNormal = "Normal";
inline constexpr const char* kRegistrationFacebook = "Facebook";
inline constexpr float kDesignWidth = 1120;
inline constexpr float kDesignHeight = 700;
}  // namespace constants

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
