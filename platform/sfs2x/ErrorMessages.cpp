/*
 * Turns a numeric error code and its parameters into a readable line. The code is the index into a
 * table of templates, so the order of the table carries the meaning: inserting or removing an
 * entry shifts the text of the codes after it.
 */
#include "platform/sfs2x/ErrorMessages.h"

#include <array>
#include <string_view>

namespace velmora::sfs2x {
namespace {

// Our own wording of what each code means; 0 and 2 read as the server's clients show them.
constexpr std::array<std::string_view, 43> kTemplates = {
    "Client API version is obsolete: {0}; required version: {1}",
    "Zone {0} does not exist",
    "User name {0} is not recognized",
    "Wrong password for user {0}",
    "User {0} is banned",
    "Zone {0} is full",
    "User {0} is already logged in to zone {1}",
    "The server is full",
    "Zone {0} is not active",
    "User name {0} contains forbidden words (filtered: {1})",
    "Zone {0} does not allow guests",
    "IP address {0} is banned",
    "A room named {0} already exists",
    "Room {0}: group {1} is not available",
    "Room name length must be between {0} and {1}, not {2}",
    "Room name {0} contains forbidden words",
    "The zone cannot take more rooms",
    "Room creation limit reached ({0} per user)",
    "Room creation: bad parameter {0}",
    "Already joined room {0}",
    "Room {0} is full",
    "Wrong password for room {0}",
    "The room does not exist",
    "Room {0} is locked",
    "Group {0} is already subscribed",
    "Group {0} does not exist",
    "Group {0} is not subscribed",
    "Group {0} does not exist",
    "{0}",
    "Room {0} cannot be renamed",
    "Room {0} cannot change its password state",
    "Room {0} cannot change its capacity",
    "No player slot free in room {0}",
    "No spectator slot free in room {0}",
    "Room {0} is not a game room",
    "Not joined in room {0}",
    "The buddy list could not be loaded ({0})",
    "The buddy list is full ({0})",
    "Buddy {0} is offline",
    "Too many buddy variables (limit {0})",
    "Access to game {0} denied",
    "No game room found to join",
    "The invitation reply was invalid or too late",
};

}  // namespace

std::string ErrorMessage(std::int16_t code, const std::vector<std::string>& parameters) {
  // Valid codes are 0 to 42; the sign is checked before the cast to an unsigned index.
  if (code < 0 || static_cast<std::size_t>(code) >= kTemplates.size()) return {};
  const std::string_view text = kTemplates[static_cast<std::size_t>(code)];
  std::string out;
  // Code 14 with "3", "10" and "12" gives "Room name length must be between 3 and 10, not 12".
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Placeholders have one digit. The length check keeps the look-ahead inside the text, and a
    // brace that starts no placeholder is copied as it is.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
      const auto index = static_cast<std::size_t>(text[i + 1] - '0');
      // A missing parameter leaves nothing in its place. Inserted text is not scanned again, so
      // "{1}" inside a parameter stays as written.
      if (index < parameters.size()) out += parameters[index];
      // Together with the loop's own step this passes the three characters of the placeholder.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace velmora::sfs2x
