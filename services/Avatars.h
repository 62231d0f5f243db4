#pragma once
// The generated portraits: "avatar_1.png" to "avatar_<kAvatarCount>.png" in the table's sheet.
// Until the server names a player's portrait, the user id picks one: accounts made one after
// another (bots, a table's players) get different ones; an unknown player keeps the silhouette.

#include <cstdint>
#include <string>

inline constexpr int32_t kAvatarCount = 24;

inline std::string avatarFrameFor(int32_t userId) {
    if (userId <= 0) return "avatar_default.png";
    return "avatar_" + std::to_string(1 + userId % kAvatarCount) + ".png";
}
