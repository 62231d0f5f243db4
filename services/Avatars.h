#pragma once
// The generated portraits: "avatar_1.png" to "avatar_<kAvatarCount>.png" in the table's sheet.
// A table record may name a player's portrait (its extraByte, as the server gives bots theirs);
// the number is kept for the user-info popup, which has no such field. Anyone else gets one picked
// by user id, so accounts made one after another differ; an unknown player keeps the silhouette.

#include <cstdint>
#include <string>
#include <unordered_map>

inline constexpr int32_t kAvatarCount = 24;

namespace avatars_detail {
inline std::unordered_map<int32_t, int>& named() {
    static std::unordered_map<int32_t, int> numbers;
    return numbers;
}
}  // namespace avatars_detail

// Keeps the portrait a table record names; 0 or a number past the set names none.
inline void noteAvatarNumber(int32_t userId, int number) {
    if (userId <= 0) return;
    if (number >= 1 && number <= kAvatarCount)
        avatars_detail::named()[userId] = number;
    else
        avatars_detail::named().erase(userId);
}

inline std::string avatarFrameNumbered(int number) { return "avatar_" + std::to_string(number) + ".png"; }

inline std::string avatarFrameFor(int32_t userId) {
    if (userId <= 0) return "avatar_default.png";
    const auto it = avatars_detail::named().find(userId);
    return avatarFrameNumbered(it != avatars_detail::named().end() ? it->second : 1 + userId % kAvatarCount);
}

// The portrait a record names wins whoever it is for (a kept match knows no bot's user id).
inline std::string avatarFrameFor(int32_t userId, int number) {
    return number >= 1 && number <= kAvatarCount ? avatarFrameNumbered(number) : avatarFrameFor(userId);
}
