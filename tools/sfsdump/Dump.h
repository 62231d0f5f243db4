#pragma once

// The conversions behind velmora-sfsdump: bytes to readable JSON and back, exactly.
//
// An object or array (first byte 0x12 / 0x11) becomes its typed JSON form. Anything else is read
// as a packet stream and becomes {"packets": [{"header": "80", "object": {...}}, ...]}; a
// compressed packet also keeps its zlib bytes under "deflated" so that encoding reproduces them
// (deflate output differs between zlib builds).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::sfs2x::json {

std::string DumpDecode(std::span<const std::uint8_t> bytes, bool pretty = true);
std::vector<std::uint8_t> DumpEncode(std::string_view jsonText);

// Input as given to the tool: hex digits (with optional whitespace) or raw bytes.
std::vector<std::uint8_t> BytesFromInput(std::string_view input);

}  // namespace velmora::sfs2x::json
