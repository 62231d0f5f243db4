#pragma once

// Fuzz entry points for the documents and payloads the client reads from outside. libFuzzer
// calls them through the thin mains in this folder; the regular test run replays the seeds in
// fuzz/corpus/<name>/ through them.

#include <cstddef>
#include <cstdint>

namespace velmora::fuzz {

// The remote configuration document ("/qmv.txt").
int FuzzRemoteConfig(const std::uint8_t* data, std::size_t size);
// The dynamic configuration text of the popup event.
int FuzzDynamicConfig(const std::uint8_t* data, std::size_t size);
// The property-list reader (sprite sheets, text tables).
int FuzzPlist(const std::uint8_t* data, std::size_t size);
// One extension response through the dispatcher: the first byte picks the command of the
// response table; the rest is the payload byte array "d", or (when the second byte is odd) a
// whole serialized parameter object.
int FuzzResponse(const std::uint8_t* data, std::size_t size);
// A match record to watch again, from the server or a shared file, and every step of its replay.
int FuzzMatchRecord(const std::uint8_t* data, std::size_t size);

}  // namespace velmora::fuzz
