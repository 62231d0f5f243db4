#pragma once
// Entry points shared by the server's libFuzzer targets and the test that replays their seeds.

#include <cstddef>
#include <cstdint>

namespace velmora::fuzz {

// A client's session on the game server: the first byte picks the zone logged into, then
// requests follow, each a command and a few typed parameters (see the .cpp). With the first
// byte's high bit set the rest goes to the session's packet reader as raw bytes instead.
int FuzzServerRequests(const std::uint8_t* data, std::size_t size);

// One HTTP request to the content server: the bytes are parsed as a request as the server's
// sessions parse them, and a complete one is answered.
int FuzzContentRequest(const std::uint8_t* data, std::size_t size);

// A stored match record: read, replayed on the rules engine, re-scored and written again.
int FuzzMatchLog(const std::uint8_t* data, std::size_t size);

}  // namespace velmora::fuzz
