#pragma once

#include <string_view>

namespace velmora::server {

// One line per event on stderr, prefixed with the UTC time. Never pass secrets.
void logLine(std::string_view text);

// Turns logging off for tests that open many connections.
void setLogQuiet(bool quiet);

}  // namespace velmora::server
