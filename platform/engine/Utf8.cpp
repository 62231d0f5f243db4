/*
 * Walks UTF-8 text character by character, with charBytes giving every step its size. Invalid or
 * cut-off sequences count as single bytes, so the loops advance on any non-empty input.
 */
#include "platform/engine/Utf8.h"

namespace velmora::engine::utf8 {

namespace {
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t charBytes(std::string_view t) {
    if (t.empty()) return 0;
    auto c = static_cast<unsigned char>(t[0]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (n > t.size()) return 1;
    for (std::size_t i = 1; i < n; ++i)
        if (!continuation(static_cast<unsigned char>(t[i]))) return 1;
    return n;
}

std::size_t length(std::string_view t) {
    std::size_t count = 0;
    while (!t.empty()) {
        t.remove_prefix(charBytes(t));
        ++count;
    }
    return count;
}

std::string prefix(std::string_view t, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count && bytes < t.size(); ++i) bytes += charBytes(t.substr(bytes));
    return std::string(t.substr(0, bytes));
}

bool popBack(std::string& t) {
    if (t.empty()) return false;
    std::size_t i = t.size() - 1;
    // Step back over continuation bytes, at most three, to the start of the character.
    for (int k = 0; k < 3 && i > 0 && continuation(static_cast<unsigned char>(t[i])); ++k) --i;
    // If no whole character ends here, drop just the last byte: "a" followed by a stray 0xA9 loses
    // only the 0xA9.
    if (charBytes(std::string_view(t).substr(i)) != t.size() - i) i = t.size() - 1;
    t.erase(i);
    return true;
}

}  // namespace velmora::engine::utf8
