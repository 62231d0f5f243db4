#pragma once

#include "platform/engine/Value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::engine {

// The outcome of reading an XML property list: the root dictionary, or an error that says what
// and where (line) went wrong.
struct PlistResult {
    ValueMap dictionary;
    std::string error;

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// Property lists come from the package and from the content server; these bound what one may
// cost. The largest real one (a sprite sheet's frames) is a few tens of kilobytes, four deep.
inline constexpr std::size_t kMaxPlistBytes = 4 * 1024 * 1024;
inline constexpr int kMaxPlistDepth = 32;

// Reads <plist><dict>…</dict></plist> (a bare root <dict> is accepted too). A text over
// kMaxPlistBytes, or with containers nested deeper than kMaxPlistDepth, is an error.
PlistResult readPlist(std::string_view xml);
// Resolves the name through the search paths first.
PlistResult readPlistFile(const std::string& filename);

}  // namespace velmora::engine
