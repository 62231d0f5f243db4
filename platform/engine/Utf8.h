#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::engine::utf8 {

// Code points in UTF-8 text (a stray continuation byte counts as one).
std::size_t length(std::string_view text);
// The first count characters, never cutting one in half.
std::string prefix(std::string_view text, std::size_t count);
// Removes the last whole character; false when the text was empty.
bool popBack(std::string& text);
// Byte length of the character starting at text[0] (1 for invalid bytes).
std::size_t charBytes(std::string_view text);

}  // namespace velmora::engine::utf8
