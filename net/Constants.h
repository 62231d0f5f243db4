#pragma once
// The one set of constants every part of the client reads. It sits in the link, the bottom of
// the client, so that the screens, the services and the start-up all reach it.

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
// The account on the local server, made on first use; the password is kept sealed.
inline constexpr const char* kKeyOfflineUsername = "KEY_OFFLINE_USERNAME";
inline constexpr const char* kKeyOfflinePassword = "KEY_OFFLINE_PASSWORD";
// Card faces with their small names (true, the default) or without.
inline constexpr const char* kKeyCardNames = "KEY_CARD_NAMES";
// The window's opening size in percent of the design (100, 125 or 150).
inline constexpr const char* kKeyInterfaceScale = "KEY_INTERFACE_SCALE";
// The text size in percent of the designed one (100, 115 or 130).
inline constexpr const char* kKeyTextSize = "KEY_TEXT_SIZE";
// Deployment settings that the settings store may override.
inline constexpr const char* kKeyRegisterTourPhone = "KEY_REGISTER_TOUR_PHONE";
inline constexpr const char* kKeyLogHost = "KEY_LOG_HOST";
// Store purchases the server has not answered for yet, one a line.
inline constexpr const char* kKeyPendingPurchases = "KEY_PENDING_PURCHASES";
inline constexpr const char* kRegistrationNormal = "Normal";
inline constexpr const char* kRegistrationFacebook = "Facebook";
inline constexpr float kDesignWidth = 1120;
inline constexpr float kDesignHeight = 700;
}  // namespace constants
